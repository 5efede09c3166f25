// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/audio/modes_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTimer>

#include <functional>
#include <set>

#include "app/audio/abstract_device.h"
#include "app/audio/device_manager.h"
#include "gui/gui_app.h"
#include "support/recording_interaction.h"

namespace tsaa {
namespace {

// A sound card that opens a direction unless the rule for that direction says
// no, and remembers every rate it was asked to open.
class FakeCard : public CAbstractDevice {
 public:
  using Rule = std::function<bool(int rate, int code)>;
  // Each rule is kept for the life of the card and asked on every open in its direction; a rule
  // returning true lets that open succeed.
  FakeCard(Rule output, Rule input) : CAbstractDevice(nullptr), output_(std::move(output)), input_(std::move(input)) {}

  // Holds the rate of every open attempt in either direction, refused or not, so a test can tell
  // whether a rate was tried at all; a rate tried twice counts once.
  std::set<int> ratesOpened;
  // True only while the last input open succeeded and no CloseInput has followed it.
  bool inputOpen = false;

  int GetOutputCount() override { return 1; }
  // Only index 0 exists; any other index yields 0. The entry points back at this card.
  int GetOutputInfo(int index, DeviceInfo& entry) override {
    if (index != 0) return 0;
    FillDeviceInfo(entry, "[Fake] ", "card");
    entry.device = this;
    return 1;
  }
  // Only the rate and format code of the first argument reach the rule; the other arguments are
  // ignored.
  int OpenOutput(const WaveFormatEx& p, const WaveFormatExtensible&, int, int) override {
    return Open(output_, p, "Cannot open output");
  }
  int CloseOutput() override { return 1; }
  int Play(const Waveform&, const StreamFormat&) override { return 1; }
  int StopPlayback() override { return 1; }
  int ReleasePlayback() override { return 1; }
  int GetInputCount() override { return 1; }
  int GetInputInfo(int index, DeviceInfo& entry) override {
    if (index != 0) return 0;
    FillDeviceInfo(entry, "[Fake] ", "card");
    entry.device = this;
    return 1;
  }
  int OpenInput(const WaveFormatEx& p, const WaveFormatExtensible&, int, int, const StreamFormat&) override {
    const int ok = Open(input_, p, "Cannot open input");
    inputOpen = ok != 0;
    return ok;
  }
  int CloseInput() override {
    inputOpen = false;
    return 1;
  }
  int StartRecording(int) override { return 1; }
  int StopRecording() override { return 1; }
  std::unique_ptr<Waveform> GetRecording() override { return nullptr; }

 private:
  // The rate is recorded before the rule is asked, so refused rates are counted too; a refusal
  // sets the error text and returns 0, otherwise 1.
  int Open(const Rule& rule, const WaveFormatEx& p, const char* text) {
    ratesOpened.insert(int(p.nSamplesPerSec));
    if (rule(int(p.nSamplesPerSec), FormatCodeOf(p))) return 1;
    SetError(text, "refused");
    return 0;
  }
  Rule output_, input_;
};

// Gives the manager exactly one device, a FakeCard, and keeps a raw pointer to it for inspection.
struct Rig {
  AudioDeviceManager manager{nullptr};
  FakeCard* card = nullptr;
  Rig(FakeCard::Rule output, FakeCard::Rule input) {
    auto c = std::make_unique<FakeCard>(std::move(output), std::move(input));
    // Taken before the unique_ptr is moved away below, after which c is empty.
    card = c.get();
    std::vector<std::unique_ptr<CAbstractDevice>> kinds;
    kinds.push_back(std::move(c));
    manager.BuildDeviceLists(std::move(kinds));
  }
};

TEST(ModesDialogs, TableShowsTheVerdictOfEveryRateAndFormat) {
  check::GuiApp();
  check::RecordingInteraction ui;
  // Recording refuses 96 kHz; playback refuses 48 kHz float; 8-bit opens nowhere.
  Rig rig([](int rate, int code) { return code != 8 && !(rate == 48000 && code == 33); },
          [](int rate, int code) { return code != 8 && rate != 96000; });
  // With false as the last argument 192 kHz is not tried, as the next check confirms.
  const ModesTable table = RunModesTest(rig.manager, ui, false);
  EXPECT_EQ(rig.card->ratesOpened.count(192000), 0u);
  CAvailModesDlg dialog(table);
  EXPECT_EQ(dialog.windowTitle(), "Supported soundcard modes (STEREO)");
  // The cells show the rows to be rates: row 0 is 44.1 kHz and row 3 is 192 kHz (checked in the
  // next test), row 2 is 96 kHz (recording refuses it, so only P), leaving row 1 as 48 kHz, where
  // the last column, refused by playback, shows R. Column 0 is refused by both rules, so every row
  // shows "-".
  const char* expected[4][5] = {
      {"-", "D", "D", "D", "D"},
      {"-", "D", "D", "D", "R"},
      {"-", "P", "P", "P", "P"},
      {"-", "-", "-", "-", "-"},
  };
  for (int r = 0; r < 4; ++r)
    for (int f = 0; f < 5; ++f) EXPECT_EQ(dialog.cellText(r, f).toStdString(), expected[r][f]) << r << " " << f;
  // As tsaa-cli's legend: the converted rate's line under the full-duplex line.
  EXPECT_TRUE(dialog.legendText().startsWith(
      "    LEGEND:\nD - full duplex mode,\nD~ - full duplex, but the sound server converts the rate,\nP - playback,"));
}

TEST(ModesDialogs, ModesCommandAsksAboutHighRatesThenShowsTheTable) {
  check::GuiApp();
  check::RecordingInteraction ui;
  Rig rig([](int, int) { return true; }, [](int rate, int) { return rate != 192000; });
  std::vector<std::string> seen;
  // Polls the active modal widget every 10 ms: it accepts the high-rate question, records two
  // cells of the table and accepts it, then stops. When neither dialog is up yet it only
  // reschedules itself. It captures itself by reference, which holds because RunModesDialog blocks
  // until the dialogs close.
  std::function<void()> answer = [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* ask = qobject_cast<CTestHiResDlg*>(modal)) {
      seen.push_back(ask->windowTitle().toStdString());
      // The high-rate box must start checked, which is why 192 kHz gets tried below.
      EXPECT_TRUE(ask->hiResBox()->isChecked());
      ask->accept();
    } else if (auto* table = qobject_cast<CAvailModesDlg*>(modal)) {
      seen.push_back(table->cellText(3, 1).toStdString() + " " + table->cellText(0, 1).toStdString());
      table->accept();
      return;
    }
    QTimer::singleShot(10, answer);
  };
  QTimer::singleShot(10, answer);
  EXPECT_TRUE(RunModesDialog(nullptr, rig.manager, ui));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], "Test supported sound card modes");
  EXPECT_EQ(seen[1], "P D");  // 192 kHz plays only; 44.1 kHz full duplex
  // With the box checked, 192 kHz is tried, where RunModesTest with false never tried it.
  EXPECT_EQ(rig.card->ratesOpened.count(192000), 1u);

  // Cancel: no device is touched.
  Rig untouched([](int, int) { return true; }, [](int, int) { return true; });
  // Rejecting the question makes RunModesDialog return false before any open is attempted.
  QTimer::singleShot(10, [] {
    if (auto* ask = qobject_cast<CTestHiResDlg*>(QApplication::activeModalWidget())) ask->reject();
  });
  EXPECT_FALSE(RunModesDialog(nullptr, untouched.manager, ui));
  EXPECT_TRUE(untouched.card->ratesOpened.empty());
}

TEST(ModesDialogs, PingShowsEachDirectionInAnInformationBox) {
  check::GuiApp();
  struct Case {
    bool out, in;
    const char* text;
  };
  const Case cases[] = {
      {true, true, "Playback:     OK\nRecording:    OK\nPlay+rec:     OK"},
      {true, false, "Playback:     OK\nRecording:    FAILED\nPlay+rec:     FAILED"},
      {false, true, "Playback:     FAILED\nRecording:    OK\nPlay+rec:     FAILED"},
  };
  for (const Case& c : cases) {
    check::RecordingInteraction ui;
    // The rules capture c by reference; this holds because the rig and its card live only for one
    // pass of the loop.
    Rig rig([&](int, int) { return c.out; }, [&](int, int) { return c.in; });
    const PingResult r = ShowPing(rig.manager, ui);
    EXPECT_EQ(r.playback, c.out);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, c.text);
    EXPECT_EQ(ui.messages[0].caption, "Sound card ping results");
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::Information);
    // The ping must leave the input closed, whatever the input rule answered.
    EXPECT_FALSE(rig.card->inputOpen);
  }
}

}  // namespace
}  // namespace tsaa
