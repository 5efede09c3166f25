// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/audio/jack_properties_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/audio/device_manager.h"
#include "app/audio/jack_device.h"
#include "app/base/slot_text.h"
#include "app/windows/base/window_texts.h"

namespace tsaa {

namespace {

// control() finds widgets by this "c<id>" object name, and the property keeps the number for other
// readers.
void Tag(QWidget* w, int id) {
  w->setObjectName(QStringLiteral("c%1").arg(id));
  w->setProperty("controlId", id);
}

// Fills a channel list with the ports and selects `current` (the first port
// when the assignment points past the list).
void FillChannels(QComboBox* box, const std::vector<std::string>& ports, int current) {
  for (const std::string& p : ports) box->addItem(QString::fromStdString(p));
  // Example: current 5 with three ports selects port 0. An empty list stays at index -1, which
  // done() reads as "keep the old channel".
  if (!ports.empty()) box->setCurrentIndex(current >= 0 && current < int(ports.size()) ? current : 0);
}

// JackSelectionChanged installs this function as the device's properties hook, and the hook
// ignores the entry number.
void ShowJackProperties(CJackDevice& device, int deviceId) {
  (void)deviceId;  // one entry per server
  CJackPropertiesDlg dialog(device, QApplication::activeWindow());
  dialog.exec();
}

}  // namespace

QString FindJackControlProgram() {
  // The names are tried in order, and the first one found on PATH wins.
  for (const char* name : {"qjackctl", "cadence"}) {
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (!path.isEmpty()) return path;
  }
  return {};
}

CJackPropertiesDlg::CJackPropertiesDlg(CJackDevice& device, QWidget* parent)
    : CJackPropertiesDlg(device, ProbeJackServer(device.server().serverName), parent) {}

CJackPropertiesDlg::CJackPropertiesDlg(CJackDevice& device, const JackServerInfo& server, QWidget* parent)
    : QDialog(parent),
      device_(device) {
  setObjectName(QStringLiteral("d%1").arg(kIdJackPropertiesDialog));
  setSizeGripEnabled(true);
  Build(server);
}

void CJackPropertiesDlg::Build(const JackServerInfo& server) {
  setWindowTitle(SlotText(172, "JACK Properties"));

  report_ = new QTextEdit(this);
  Tag(report_, kIdJackReport);
  report_->setReadOnly(true);
  report_->setLineWrapMode(QTextEdit::NoWrap);
  report_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  report_->setPlainText(QString::fromStdString(JackDriverReport(server, ui::SaidStd)));

  // The lambda builds one group of two labelled lists. It writes the lists into inputs_ or
  // outputs_ by reference, so done() can read the choices later.
  auto group = [&](int captionSlot, const char* caption, int firstSlot, const int(&ids)[2], QComboBox*(&boxes)[2],
                   const std::vector<std::string>& ports, const int(&current)[2]) {
    auto* box = new QGroupBox(SlotText(captionSlot, caption), this);
    auto* grid = new QGridLayout(box);
    for (int i = 0; i < 2; ++i) {
      boxes[i] = new QComboBox(box);
      Tag(boxes[i], ids[i]);
      FillChannels(boxes[i], ports, current[i]);
      grid->addWidget(new QLabel(SlotText(firstSlot + i, i == 0 ? "Channel 1" : "Channel 2"), box), i, 0);
      grid->addWidget(boxes[i], i, 1);
    }
    grid->setColumnStretch(1, 1);
    return box;
  };
  // The input labels use slots 175 and 176. The output group below uses 177 and 178.
  QGroupBox* input = group(173, "Input", 175, {kIdJackInput1, kIdJackInput2}, inputs_, server.capturePorts,
                           {device_.inputLeft, device_.inputRight});
  QGroupBox* output = group(174, "Output", 177, {kIdJackOutput1, kIdJackOutput2}, outputs_, server.playbackPorts,
                            {device_.outputLeft, device_.outputRight});

  control_ = new QPushButton(SlotText(179, "JACK Properties"), this);
  Tag(control_, kIdJackControl);
  controlProgram_ = FindJackControlProgram();
  // With no control program found, the button stays disabled. StartControlProgram also checks for
  // an empty path.
  control_->setEnabled(!controlProgram_.isEmpty());
  connect(control_, &QPushButton::clicked, this, &CJackPropertiesDlg::StartControlProgram);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* groups = new QHBoxLayout;
  groups->addWidget(input);
  groups->addWidget(output);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(control_);
  bottom->addStretch(1);
  bottom->addWidget(buttons);
  auto* v = new QVBoxLayout(this);
  v->addWidget(report_, 1);
  v->addLayout(groups);
  v->addLayout(bottom);
  resize(560, 520);
}

QWidget* CJackPropertiesDlg::control(int id) const { return findChild<QWidget*>(QStringLiteral("c%1").arg(id)); }

void CJackPropertiesDlg::StartControlProgram() {
  // The program is started detached, so it keeps running after the dialog closes. A failed start
  // is ignored.
  if (!controlProgram_.isEmpty()) QProcess::startDetached(controlProgram_, {});
}

// OK, Escape and the close button all end in done, so the choices are applied however the dialog
// closes.
void CJackPropertiesDlg::done(int result) {
  // A list without ports keeps its channel as it was.
  auto take = [](QComboBox* box, int& channel) {
    if (box->currentIndex() >= 0) channel = box->currentIndex();
  };
  take(inputs_[0], device_.inputLeft);
  take(inputs_[1], device_.inputRight);
  take(outputs_[0], device_.outputLeft);
  take(outputs_[1], device_.outputRight);
  // ApplyChannels runs once, after all four channels are set.
  device_.ApplyChannels();
  QDialog::done(result);
}

void JackSelectionChanged(AudioDeviceManager& devices, int outputEntry, int inputEntry) {
  // The hook is installed again on every selection change.
  CJackDevice::SetPropertiesHook(&ShowJackProperties);
  auto reset = [](const std::vector<DeviceInfo>& list, int index) {
    // Only an in-range entry flagged isAsio whose device is a CJackDevice gets reset. Any other
    // entry is skipped.
    if (index < 0 || index >= int(list.size()) || !list[size_t(index)].isAsio) return;
    if (auto* jack = dynamic_cast<CJackDevice*>(list[size_t(index)].device)) jack->ResetChannels();
  };
  reset(devices.Outputs(), outputEntry);
  reset(devices.Inputs(), inputEntry);
}

}  // namespace tsaa
