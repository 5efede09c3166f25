// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run/calibration.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/base/global_options.h"
#include "app/base/language.h"
#include "app/run/test_calibrat.h"
#include "support/check_paths.h"
#include "support/recording_interaction.h"

namespace tsaa {
namespace {

constexpr float kRate = 44100.0f;
constexpr int32_t kP = 20000;
const float kToneAmplitude = std::pow(10.0f, -1.0f / 20.0f);

// A recording of one calibration signal: what was played, `delay` samples
// late, with each channel scaled, leakage of the other channel's tone, and a
// third harmonic of the tone at `harmonicDb` (relative to full scale).
struct Path {
  int delay = 2500;
  float leftGainDb = 0.0f;
  float rightGainDb = 0.0f;
  float leakDb = -400.0f;  // other channel's tone leaking in
  float harmonicDb = -400.0f;
  int tail = 4 * 44100;
};

Waveform Record(const Path& path, float rate = kRate, bool tenfold = false, int lead = -1) {
  const Waveform played = MakeCalibrationWaveform(rate, 16, 1000.0f, tenfold);
  const int start = lead >= 0 ? lead : path.delay;
  Waveform w(start + played.count() + path.tail, rate);
  const float gl = std::pow(10.0f, path.leftGainDb / 20), gr = std::pow(10.0f, path.rightGainDb / 20);
  const float leak = std::pow(10.0f, path.leakDb / 20);
  const float h = std::pow(10.0f, path.harmonicDb / 20);
  for (int i = 0; i < played.count(); ++i) {
    const float l = played.left()[i], r = played.right()[i];
    // sin 3x = 3 sin x - 4 sin^3 x on the unit tone: the third harmonic at h.
    const float ul = l / kToneAmplitude, ur = r / kToneAmplitude;
    w.left()[start + i] = gl * (l + leak * r) + h * (3 * ul - 4 * ul * ul * ul);
    w.right()[start + i] = gr * (r + leak * l) + h * (3 * ur - 4 * ur * ur * ur);
  }
  return w;
}

class Calibration : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(ListLanguages(check::binDir() + "/Language"));
    ASSERT_TRUE(LoadLanguage(FindLanguage("English")));
  }
};

struct VerdictCase {
  const char* name;
  Path path;
  bool mono;
  int slot;
  bool leakLeft, leakRight, distLeft, distRight;
};

TEST_F(Calibration, EveryVerdictSlot) {
  const VerdictCase cases[] = {
      {"good", {}, false, kSlotGood, false, false, false, false},
      {"too low left", {.leftGainDb = -4.0f}, false, kSlotTooLow, false, false, false, false},
      {"too low right", {.rightGainDb = -3.5f}, false, kSlotTooLow, false, false, false, false},
      {"too high", {.rightGainDb = +0.95f}, false, kSlotTooHigh, false, false, false, false},
      {"distortion", {.harmonicDb = -35.0f}, false, kSlotDistortion, false, false, true, true},
      {"harmonic below the limit", {.harmonicDb = -55.0f}, false, kSlotGood, false, false, false, false},
      {"crosstalk", {.leakDb = -12.0f}, false, kSlotCrosstalk, true, true, false, false},
      {"leakage below the limit", {.leakDb = -30.0f}, false, kSlotGood, false, false, false, false},
      {"too low beats distortion", {.leftGainDb = -6.0f, .harmonicDb = -30.0f}, false, kSlotTooLow, false, false,
       true, true},
      {"mono good", {.leakDb = -12.0f, .harmonicDb = -35.0f}, true, kSlotMonoGood, false, false, true, true},
      {"mono too low", {.leftGainDb = -5.0f}, true, kSlotMonoTooLow, false, false, false, false},
      {"mono too high", {.leftGainDb = +0.95f}, true, kSlotMonoTooHigh, false, false, false,
       false},
  };
  for (const VerdictCase& c : cases) {
    Waveform w = Record(c.path);
    if (c.mono) w.CopyLeftToRight();  // what the manager hands over in mono mode
    const int32_t b = FindCalibrationTone(w, kP, 0);
    // The tone starts at 0.1 p after the delay; the search steps by 1000-sample blocks.
    EXPECT_GE(b, 2000 + c.path.delay - 1000) << c.name;
    EXPECT_LE(b, 2000 + c.path.delay + 1000) << c.name;
    const CalibrationReading r = MeasureCalibration(w, kP, b, c.mono);
    EXPECT_EQ(r.verdictSlot, c.slot) << c.name;
    EXPECT_EQ(r.levelsOk, c.slot == kSlotGood || c.slot == kSlotMonoGood) << c.name;
    EXPECT_EQ(bool(r.leakLeft), c.leakLeft) << c.name;
    EXPECT_EQ(bool(r.leakRight), c.leakRight) << c.name;
    EXPECT_EQ(bool(r.distortionLeft), c.distLeft) << c.name << " " << r.distortionDbLeft;
    EXPECT_EQ(bool(r.distortionRight), c.distRight) << c.name << " " << r.distortionDbRight;
    EXPECT_EQ(r.summaryText, Lng(c.slot)) << c.name;
    EXPECT_FALSE(r.summaryText.empty());
    if (c.mono) {
      EXPECT_EQ(r.rightLevel, r.leftLevel);
      EXPECT_EQ(r.leftDuringRight, -400.0f);
      EXPECT_EQ(r.rightDuringLeft, -400.0f);
    }
  }
}

TEST_F(Calibration, PeakLevelsSpectraAndTexts) {
  Path path;
  path.leftGainDb = -2.0f;
  path.rightGainDb = -0.5f;
  path.leakDb = -40.0f;
  Waveform w = Record(path);
  const int32_t b = FindCalibrationTone(w, kP, 0);
  const CalibrationReading r = MeasureCalibration(w, kP, b, false);
  // The tone is played at -1 dB; dither moves its peak by far less than 0.01 dB.
  EXPECT_NEAR(r.leftLevel, -3.0f, 0.01f);
  EXPECT_NEAR(r.rightLevel, -1.5f, 0.01f);
  EXPECT_NEAR(r.rightDuringLeft, -1.0f - 40.0f - 0.5f, 0.05f);
  EXPECT_NEAR(r.leftDuringRight, -1.0f - 40.0f - 2.0f, 0.05f);
  EXPECT_EQ(r.leftText, "-3.0");
  EXPECT_EQ(r.rightText, "-1.5");
  // 4096-point spectra at 44100 Hz in dB; the tone's bin stands far above the distortion band.
  ASSERT_EQ(r.spectra.channels, 2);
  EXPECT_EQ(r.spectra.fftSize, 4096);
  const int toneBin = int(std::lround(1000.0 * 4096 / 44100));
  for (int c = 0; c < 2; ++c) {
    const auto s = r.spectra.channel(c);
    const int peak = int(std::max_element(s.begin() + 1, s.end()) - s.begin());
    EXPECT_NEAR(peak, toneBin, 1) << c;
    EXPECT_LT(c == 0 ? r.distortionDbLeft : r.distortionDbRight, -60.0f);
  }
  EXPECT_EQ(CalibrationFftSize(44100), 4096);
  EXPECT_EQ(CalibrationFftSize(96000), 8192);
  EXPECT_EQ(CalibrationFftSize(120000), 8192);
  EXPECT_EQ(CalibrationFftSize(192000), 16384);
}

TEST_F(Calibration, HighRateAndRecordingOnlySearch) {
  // 96000 Hz: p = 40000, N = 8192.
  {
    Path path;
    path.delay = 7000;
    path.tail = 4 * 96000;
    Waveform w = Record(path, 96000.0f);
    const int32_t p = CalibrationLength(96000.0f);
    ASSERT_EQ(p, 40000);
    const CalibrationReading r = MeasureCalibration(w, p, FindCalibrationTone(w, p, 0), false);
    EXPECT_EQ(r.spectra.fftSize, 8192);
    EXPECT_EQ(r.verdictSlot, kSlotGood);
    EXPECT_NEAR(r.leftLevel, -1.0f, 0.01f);
  }
  // Mode 2: the other machine plays the tenfold signal; the recording of 2.4 p
  // starts somewhere inside it. The search finds a pause, then the next left tone.
  for (int lead : {0, 2000}) {
    Waveform tenfold = Record({.tail = 0}, kRate, true, 0);
    const int offset = 3 * kP + 7300 - lead;  // 7300 into the fourth signal
    Waveform w(int32_t(kP * 2.4), kRate);
    for (int i = 0; i < w.count(); ++i) {
      const int k = offset + i;
      if (k < 0 || k >= tenfold.count()) continue;
      w.left()[i] = tenfold.left()[k];
      w.right()[i] = tenfold.right()[k];
    }
    const int32_t b = FindCalibrationTone(w, kP, 2);
    // The next left tone starts at 4 p + 0.1 p in the tenfold signal.
    const int expected = 4 * kP + 2000 - offset;
    EXPECT_GE(b, expected - 1000) << lead;
    EXPECT_LE(b, expected + 1000) << lead;
    const CalibrationReading r = MeasureCalibration(w, kP, b, false);
    EXPECT_EQ(r.verdictSlot, kSlotGood) << lead;
    EXPECT_NEAR(r.rightLevel, -1.0f, 0.01f);
  }
}

// Records what reaches the level dialog and closes it when told.
struct FakeLevelDisplay : LevelAdjustmentDisplay {
  int opened = 0, shown = 0, spectra = 0, ended = 0;
  std::string title;
  std::function<void(int)> onClose;
  void OpenLevelDialog(std::function<void(int)> close) override {
    ++opened;
    onClose = std::move(close);
  }
  void ShowLevels(const CalibrationReading&) override { ++shown; }
  void ShowCalibrationSpectrum(const SpectrumData&, const std::string& t) override {
    ++spectra;
    title = t;
  }
  void EndAdjustment() override { ++ended; }
  void OpenPlaybackLevelWindow(std::function<void()>) override {}
  void ClosePlaybackLevelWindow() override {}
};

TEST_F(Calibration, LoopEndsWhenTheDialogClosesOrTheRecordingIsShort) {
  const GlobalOptions* options = &Options();
  TestEnvironment env{nullptr, {}, &options};
  TestCalibrat cal(env);
  cal.length = kP;
  FakeLevelDisplay display;
  LevelCalibration loop(cal, &display);

  for (int button : {1, 2}) {
    loop.Begin();
    Waveform w = Record({});
    loop.Analyze(w, false);
    loop.Analyze(w, false);
    EXPECT_EQ(cal.done, 0);
    EXPECT_NEAR(cal.leftLevel, -1.0f, 0.01f);
    display.onClose(button);  // "Start test" or "Cancel"
    loop.Analyze(w, false);
    EXPECT_EQ(cal.done, 1) << button;
    EXPECT_EQ(cal.cancelled, button == 2 ? 1 : 0);
    EXPECT_EQ(cal.keepRunning, 1);
  }
  EXPECT_EQ(display.opened, 2);
  EXPECT_EQ(display.shown, 4);
  EXPECT_EQ(display.spectra, 4);
  EXPECT_EQ(display.ended, 2);
  EXPECT_EQ(display.title, Lng(kSlotCalibrationSpectrum));

  // A recording shorter than p - 5000 ends it without touching the dialog.
  FakeLevelDisplay fresh;
  loop.setDisplay(&fresh);
  loop.Begin();
  Waveform shortOne(kP - 5001, kRate);
  loop.Analyze(shortOne, false);
  EXPECT_EQ(cal.done, 1);
  EXPECT_EQ(cal.cancelled, 0);
  EXPECT_EQ(fresh.opened + fresh.shown + fresh.spectra + fresh.ended, 0);
  // Exactly p - 5000 is long enough.
  loop.Begin();
  Waveform justEnough(kP - 5000, kRate);
  loop.Analyze(justEnough, false);
  EXPECT_EQ(cal.done, 0);
  EXPECT_EQ(fresh.shown, 1);
  EXPECT_EQ(loop.lastReading().verdictSlot, kSlotTooLow);  // silence
}

}  // namespace
}  // namespace tsaa
