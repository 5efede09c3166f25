// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The properties of a JACK entry (dialog 101): the server's report in a
// read-only box, the two input and two output channels chosen among the
// server's capture and playback ports, and a button that starts the user's
// JACK control program. The four choices become the device's channel
// assignment when the dialog closes, however it is closed.

#include <QDialog>
#include <QString>

class QComboBox;
class QPushButton;
class QTextEdit;

namespace tsaa {

class AudioDeviceManager;
class CJackDevice;
struct JackServerInfo;

inline constexpr int kIdJackPropertiesDialog = 101;
inline constexpr int kIdJackInput1 = 1161;
inline constexpr int kIdJackInput2 = 1162;
inline constexpr int kIdJackOutput1 = 1163;
inline constexpr int kIdJackOutput2 = 1164;
inline constexpr int kIdJackControl = 1166;
inline constexpr int kIdJackReport = 1168;

class CJackPropertiesDlg : public QDialog {
  Q_OBJECT

 public:
  // Reads the server's report and ports now.
  CJackPropertiesDlg(CJackDevice& device, QWidget* parent = nullptr);
  // The same from what a server told (tests give their own).
  CJackPropertiesDlg(CJackDevice& device, const JackServerInfo& server, QWidget* parent = nullptr);

  // The control with that number, or null.
  QWidget* control(int id) const;
  // The installed JACK control program, empty when there is none.
  const QString& controlProgram() const { return controlProgram_; }

  void done(int result) override;

 private:
  void Build(const JackServerInfo& server);
  void StartControlProgram();

  CJackDevice& device_;
  QTextEdit* report_ = nullptr;
  QComboBox* inputs_[2] = {};
  QComboBox* outputs_[2] = {};
  QPushButton* control_ = nullptr;
  QString controlProgram_;
};

// The first JACK control program found on PATH ("qjackctl", ...), or empty.
QString FindJackControlProgram();

// The main window's one call for JACK entries, whenever the device selection
// changes: makes the dialog above the JACK device's properties command and,
// when either selected entry is a JACK one, resets that device's channels to
// inputs 0 and 1 and outputs 0 and 1.
void JackSelectionChanged(AudioDeviceManager& devices, int outputEntry, int inputEntry);

}  // namespace tsaa
