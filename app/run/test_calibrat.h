// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Entry 0 of the catalogue: the level calibration. Its signal is made here
// (no library call): a tone on the left channel, then on the right.

#include "app/run/test_catalogue.h"

namespace tsaa {

// Samples of one calibration signal: 20000; 40000 above 60000 Hz; 80000 above 120000 Hz.
int32_t CalibrationLength(float sampleRate);

// The calibration signal at `sampleRate`, once or ten times in a row, with
// dither for `formatCode` on both channels.
Waveform MakeCalibrationWaveform(float sampleRate, int32_t formatCode, float calFreq, bool tenfold);

class TestCalibrat : public Test {
 public:
  explicit TestCalibrat(const TestEnvironment& env) : Test(env, 20000) {}
  // The single calibration signal at the output rate; sets length and resets both levels.
  std::optional<Waveform> Generate() override;
  // Generate's signal, cut or padded with silence to the stretch.
  bool GenerateInto(Waveform& stretch) override;
  bool GenerateWindowsInto(Waveform& stretch, std::span<const SampleWindow>) override { return GenerateInto(stretch); }
  bool WritesWindows() const override { return false; }
  // What Generate sets, without the signal: the library has nothing to prepare.
  bool PrepareAnalyzer() override;
  // The calibration's measurement belongs to the level-adjustment loop; the
  // catalogue entry itself yields no result.
  std::unique_ptr<TestData> Analyze(Waveform& piece) override;

  int32_t keepRunning = 1;
  int32_t done = 0;
  uint8_t cancelled = 0;
  int32_t mode = 0;  // testing mode: 0 loopback, 1 playback only, 2 recording only
  float leftLevel = -400.0f;
  float rightLevel = -400.0f;
  int32_t dialogResult = 1;

 protected:
  bool CallGenerator(Waveform&) override { return false; }
};

}  // namespace tsaa
