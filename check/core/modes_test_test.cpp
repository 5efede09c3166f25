// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/audio/modes_test.h"

#include <gtest/gtest.h>

#include "app/audio/device_manager.h"
#include "app/audio/device_texts.h"
#include "app/base/language.h"
#include "core/fake_device.h"
#include "support/check_paths.h"
#include "support/recording_interaction.h"

namespace tsaa {
namespace {

using check::FakeDevice;

// Puts one fake device into a manager built with a null argument. The manager owns the device, and
// the raw pointer is valid only while the manager lives; tests use it to set what the device
// accepts and to see what it opened.
struct Rig {
  AudioDeviceManager manager{nullptr};
  FakeDevice* device = nullptr;
  check::RecordingInteraction ui;
  Rig() {
    auto d = std::make_unique<FakeDevice>();
    device = d.get();
    std::vector<std::unique_ptr<CAbstractDevice>> kinds;
    kinds.push_back(std::move(d));
    manager.BuildDeviceLists(std::move(kinds));
  }
};

// Joins, with single spaces, the verdicts of the four rate rows (44.1, 48, 96 and 192 kHz) for one
// format column.
std::string Row(const ModesTable& t, int format) {
  std::string out;
  for (int r = 0; r < 4; ++r) out += std::string(r ? " " : "") + ModeVerdictText(t.at(r, format));
  return out;
}

struct ModesCase {
  const char* name;
  // Decides whether the fake device opens, from the direction ('O' output, 'I' input), the format
  // and whether the other direction is already open; a null function accepts everything.
  std::function<bool(char, const StreamFormat&, bool)> accepts;
  bool test192k;
  const char* row;  // every format's row
};

TEST(ModesTest, VerdictTableForEachKindOfDevice) {
  // Verdicts: D for both directions together, P for playback only, R for recording only, 'P,R' for
  // each alone but not both at once, and '-' for unsupported or untested.
  const ModesCase cases[] = {
      {"everything", nullptr, true, "D D D D"},
      {"playback only", [](char d, const StreamFormat&, bool) { return d == 'O'; }, true, "P P P P"},
      {"recording only", [](char d, const StreamFormat&, bool) { return d == 'I'; }, true, "R R R R"},
      {"not both at once", [](char d, const StreamFormat&, bool other) { return !(d == 'O' && other); }, true,
       "P,R P,R P,R P,R"},
      {"192 kHz unchecked", nullptr, false, "D D D -"},
      {"nothing above 48 kHz",
       [](char, const StreamFormat& f, bool) { return f.sampleRate <= 48000; }, true, "D D - -"},
  };
  for (const ModesCase& c : cases) {
    Rig rig;
    rig.device->accepts = c.accepts;
    const ModesTable table = RunModesTest(rig.manager, rig.ui, c.test192k);
    for (int f = 0; f < 5; ++f) EXPECT_EQ(Row(table, f), c.row) << c.name << ", format " << kModeFormats[f];
    EXPECT_TRUE(rig.ui.messages.empty()) << c.name;  // failures are verdicts
    // Both directions are closed again once the test ends.
    EXPECT_FALSE(rig.device->outputOpen || rig.device->inputOpen) << c.name;
  }
}

TEST(ModesTest, OpensEveryCombinationAndNo192kWhenUnchecked) {
  Rig rig;
  const ModesTable table = RunModesTest(rig.manager, rig.ui, false);
  // Cell 15 lies in the 192 kHz row whichever way the 4 x 5 table is laid out, and it stays
  // untested.
  EXPECT_EQ(table.cells[15], kModeNone);
  // Input then output for each of 3 rates x 5 formats.
  ASSERT_EQ(rig.device->opened.size(), 30u);
  for (const StreamFormat& f : rig.device->opened) EXPECT_NE(f.sampleRate, 192000);
  EXPECT_EQ(rig.device->opened[0].sampleRate, 44100);
  EXPECT_EQ(rig.device->opened[0].bits, 8);
  // The last combination tried is 96 kHz with the fifth format, which the manager records as 33
  // bits in 4 bytes per sample.
  EXPECT_EQ(rig.device->opened.back().sampleRate, 96000);
  EXPECT_EQ(rig.device->opened.back().bits, 33);
  // The manager is left at the last combination tried.
  EXPECT_EQ(rig.manager.output.sampleRate, 96000);
  EXPECT_EQ(rig.manager.output.bits, 33);
  EXPECT_EQ(rig.manager.output.bytesPerSample, 4);
  // Progress: 5 %, then (format + 4 rate + 2) x 5 %, then 100 %.
  ASSERT_EQ(rig.ui.progress.size(), 1u);
  const auto& p = rig.ui.progress[0]->percents;
  EXPECT_EQ(p.front(), 5);
  EXPECT_EQ(p[1], 10);
  EXPECT_EQ(p.back(), 100);
  EXPECT_EQ(rig.ui.progress[0]->statuses.front(), "Testing supported sound card modes...");
  EXPECT_TRUE(rig.ui.progress[0]->closed);
}

TEST(ModesTest, PingTextsAndQuietChecks) {
  struct PingCase {
    std::function<bool(char, const StreamFormat&, bool)> accepts;
    const char* text;
    int outputOpens;  // output opens tried over the three checks
  };
  // The count of output opens shows how far each check gets. The duplex check opens input first
  // and stops when that fails, so when only playback is accepted, only the playback check opens
  // output.
  const PingCase cases[] = {
      {nullptr, "Playback:     OK\nRecording:    OK\nPlay+rec:     OK", 2},
      {[](char d, const StreamFormat&, bool) { return d == 'O'; },
       "Playback:     OK\nRecording:    FAILED\nPlay+rec:     FAILED", 1},  // duplex never tries playback
      {[](char d, const StreamFormat&, bool) { return d == 'I'; },
       "Playback:     FAILED\nRecording:    OK\nPlay+rec:     FAILED", 2},
  };
  for (const PingCase& c : cases) {
    Rig rig;
    rig.device->accepts = c.accepts;
    const PingResult r = Ping(rig.manager, rig.ui);
    EXPECT_EQ(PingText(r), c.text);
    EXPECT_EQ(rig.device->Count("OpenOutput"), c.outputOpens) << c.text;
    EXPECT_TRUE(rig.ui.messages.empty());
    ASSERT_EQ(rig.ui.progress.size(), 3u);
    EXPECT_EQ(rig.ui.progress[0]->statuses[0], "Testing sound card support of the specified mode...");
    // Each of the three checks has its own progress dialog, and the third steps through 10, 50 and
    // 90 percent.
    EXPECT_EQ(rig.ui.progress[2]->percents, (std::vector<int>{10, 50, 90}));
    EXPECT_FALSE(rig.device->outputOpen || rig.device->inputOpen);
  }
  // One check gives the device's own words for its failure, and says nothing itself.
  Rig rig;
  // A failure set under a method's name makes the fake refuse that call with that text.
  rig.device->failures["OpenOutput"] = "Cannot open specified audio device for playback";
  const ModeCheck check = CheckMode(rig.manager, rig.ui, kCheckPlayback);
  EXPECT_FALSE(check.works);
  // The failure reads as the device's text, a space and a line break, then 'DRIVER REPORTED:' and
  // the fake's driver text.
  EXPECT_EQ(check.failure, "Cannot open specified audio device for playback \nDRIVER REPORTED: fake driver text");
  EXPECT_TRUE(rig.ui.messages.empty());
  Rig fine;
  const ModeCheck works = CheckMode(fine.manager, fine.ui, kCheckRecording);
  EXPECT_TRUE(works.works);
  // A working check carries an empty failure.
  EXPECT_EQ(works.failure, "");
}

// The check's progress line and the device's failure in the listener's
// language; the driver's own words as they came; tsaa-cli's English as ever.
TEST(ModesTest, ACheckSpeaksTheListenersLanguage) {
  ASSERT_TRUE(ListLanguages(check::binDir() + "/Language"));
  struct Case {
    const char* language;
    const char* status;
    const char* failure;
  };
  const Case cases[] = {
      {"English", "Testing sound card support of the specified mode...",
       "Cannot open specified audio device for playback \nDRIVER REPORTED: Device or resource busy"},
      {"Russian", "Проверка поддержки указанного режима звуковой картой...",
       "Не удалось открыть указанное звуковое устройство для воспроизведения \nДРАЙВЕР СООБЩИЛ: Device or resource "
       "busy"},
  };
  for (const Case& c : cases) {
    // The language is loaded before the rig and its interaction exist.
    ASSERT_TRUE(LoadLanguage(FindLanguage(c.language)));
    Rig rig;
    rig.ui.speaksLoadedLanguage = true;
    // FaultOf pairs a translatable message key with the driver's text, which passes through
    // untranslated in every language.
    rig.device->saidFailures["OpenOutput"] = FaultOf(said::kCannotOpenForPlayback, "Device or resource busy");
    const ModeCheck check = CheckMode(rig.manager, rig.ui, kCheckPlayback);
    // English is restored before any assertion, so a failing one cannot leave the global language
    // switched. The failure string and progress text were already captured.
    ASSERT_TRUE(LoadLanguage(FindLanguage("English")));
    EXPECT_FALSE(check.works);
    EXPECT_EQ(check.failure, c.failure);
    ASSERT_EQ(rig.ui.progress.size(), 1u);
    EXPECT_EQ(rig.ui.progress[0]->statuses.front(), c.status);
  }
}

}  // namespace
}  // namespace tsaa
