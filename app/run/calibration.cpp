// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run/calibration.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/base/language.h"
#include "app/graphs/spectrum_engine.h"
#include "app/run/test_calibrat.h"

namespace tsaa {

namespace {

// The tone searches step in blocks of 1000 samples and take -30 dB as the line between pause and
// tone.
constexpr int32_t kSearchBlock = 1000;
constexpr float kSearchThresholdDb = -30.0f;
constexpr float kSpectrumWindowParameter = 15.0f;
// A tone whose spectrum holds more than -45 dB in 1900 .. 5500 Hz is flagged as distorted.
constexpr float kDistortionLowHz = 1900.0f;
constexpr float kDistortionHighHz = 5500.0f;
constexpr float kDistortionLimitDb = -45.0f;

// Rounds halves up for non-negative x: p = 48005 gives 0.1 * p = 4800.5, which becomes 4801.
int32_t Rounded(double x) { return int32_t(x + 0.5); }

// `n` samples of one channel from `start`, silence where the recording has none.
std::vector<float> Stretch(const float* channel, int32_t count, int64_t start, int32_t n) {
  // Example: start -100, n 4096, count 10000 gives from 0 and to 3996, so 3996 samples land at
  // out[100] and the first 100 stay zero.
  std::vector<float> out(size_t(n), 0.0f);
  const int64_t from = std::max<int64_t>(start, 0);
  const int64_t to = std::min<int64_t>(start + n, count);
  if (to > from) std::memcpy(out.data() + (from - start), channel + from, size_t(to - from) * sizeof(float));
  return out;
}

float ChannelPeakDb(Waveform& w, int channel, int64_t start, int32_t count) {
  // A window past the end reads -400 dB, the same floor the reading's fields start with.
  if (start >= w.count()) return -400.0f;
  if (start < 0) {
    // A negative start drops the part before sample 0: start -300 with count 1000 reads 700
    // samples from 0.
    count = int32_t(std::max<int64_t>(0, count + start));
    start = 0;
  }
  w.SelectTarget(channel);
  const float db = w.PeakDb(int32_t(start), std::min<int32_t>(count, w.count() - int32_t(start)));
  // Channel 0 is selected again so that later calls on the waveform find it as before.
  w.SelectTarget(0);
  return db;
}

std::string LevelText(float db) {
  char text[32];
  // The sign is always shown: 0.0 prints "+0.0" and -12.0 prints "-12.0".
  std::snprintf(text, sizeof text, "%+1.1f", double(db));
  return text;
}

}  // namespace

// Example: 96000 Hz gives 8192 and 192000 Hz gives 16384.
int32_t CalibrationFftSize(float sampleRate) {
  int32_t n = 4096;
  if (sampleRate > 60000.0f) n *= 2;
  if (sampleRate > 120000.0f) n *= 2;
  return n;
}

int32_t FindCalibrationTone(Waveform& recording, int32_t p, int32_t mode) {
  recording.SelectTarget(0);
  const int32_t count = recording.count();
  if (mode == 2) {
    // The last 0.8 p samples are left out. The pause is searched from sample 2000 (0 when none is
    // found), then the tone is searched from the pause to the end of that range.
    const int32_t range = count - int32_t(0.8 * p);
    int32_t pause = recording.FindQuieter(2000, range, kSearchThresholdDb, kSearchBlock);
    if (pause < 0) pause = 0;
    const int32_t b = recording.FindLouder(pause, range - pause, kSearchThresholdDb, kSearchBlock);
    return b < 0 ? 0 : b;
  }
  // A tone that is not found falls back to the start of the search itself.
  const int32_t from = Rounded(0.1 * p);
  const int32_t b = recording.FindLouder(from, count - Rounded(0.9 * p), kSearchThresholdDb, kSearchBlock);
  return b < 0 ? from : b;
}

int CalibrationVerdict(const CalibrationReading& r, bool mono) {
  // The mono verdict ignores the distortion and leakage flags.
  if (mono) {
    if (r.leftLevel < -4.0f || r.rightLevel < -4.0f) return kSlotMonoTooLow;
    if (r.leftLevel > -0.1f || r.rightLevel > -0.1f) return kSlotMonoTooHigh;
    return kSlotMonoGood;
  }
  // The first test that fails wins: level before distortion, and distortion before crosstalk.
  if (r.leftLevel < -4.0f || r.rightLevel < -4.0f) return kSlotTooLow;
  if (r.leftLevel > -0.1f || r.rightLevel > -0.1f) return kSlotTooHigh;
  if (r.distortionLeft || r.distortionRight) return kSlotDistortion;
  if (r.leakLeft || r.leakRight) return kSlotCrosstalk;
  return kSlotGood;
}

CalibrationReading MeasureCalibration(Waveform& w, int32_t p, int32_t b, bool mono) {
  CalibrationReading r;
  r.toneStart = b;
  // Example: p 48000 and b 10000 give span 9600. Left is read over [14800, 24400) and right over
  // [34800, 44400).
  const int32_t span = Rounded(0.2 * p);
  const int64_t leftAt = int64_t(b) + Rounded(0.1 * p);
  const int64_t rightAt = int64_t(b) + Rounded(0.5 * p);
  r.leftLevel = ChannelPeakDb(w, 0, leftAt, span);
  // Each channel is also read during the other tone; the leak flags compare against these
  // readings.
  r.leftDuringRight = ChannelPeakDb(w, 0, rightAt, span);
  r.rightDuringLeft = ChannelPeakDb(w, 1, leftAt, span);
  r.rightLevel = ChannelPeakDb(w, 1, rightAt, span);
  if (mono) {
    r.rightLevel = r.leftLevel;
    // With the cross readings at -400, the leak tests below come out 0.
    r.leftDuringRight = r.rightDuringLeft = -400.0f;
  }

  const float rate = w.sampleRate();
  const int32_t n = CalibrationFftSize(rate);
  // The transform block is centred on b + span, the middle of the left tone's window. The right
  // block is 0.4 p later, the middle of the right window.
  const int64_t s = int64_t(b) + span - n / 2;
  const int64_t sRight = mono ? s : s + Rounded(0.4 * p);
  const std::vector<float> left = Stretch(w.left(), w.count(), s, n);
  const std::vector<float> right = Stretch(w.right(), w.count(), sRight, n);
  r.spectra = SpectrumData(2, n, rate);
  SpectrumEngine engine;
  TwoChannelSpectrum(engine, left, right, r.spectra.channel(0), r.spectra.channel(1), n, kSpectrumWindowParameter,
                     false);

  r.leftText = LevelText(r.leftLevel);
  r.rightText = LevelText(r.rightLevel);
  // A leak is flagged when a tone of at least -20 dB is less than 20 dB above the other channel's
  // reading at the same time. Example: left -6 and rightDuringLeft -24 flag a leak, since -6 < -4.
  r.leakLeft = (r.leftLevel < r.rightDuringLeft + 20.0f && r.leftLevel >= -20.0f) ? 1 : 0;
  r.leakRight = (r.rightLevel < r.leftDuringRight + 20.0f && r.rightLevel >= -20.0f) ? 1 : 0;
  // The band levels are taken before SpectrumToDb converts the spectra in place.
  r.distortionDbLeft = BandLevelDb(r.spectra.channel(0), n, kDistortionLowHz, kDistortionHighHz, rate);
  r.distortionDbRight = BandLevelDb(r.spectra.channel(1), n, kDistortionLowHz, kDistortionHighHz, rate);
  r.distortionLeft = r.distortionDbLeft > kDistortionLimitDb ? 1 : 0;
  r.distortionRight = r.distortionDbRight > kDistortionLimitDb ? 1 : 0;
  SpectrumToDb(engine, r.spectra.channel(0));
  SpectrumToDb(engine, r.spectra.channel(1));

  r.verdictSlot = CalibrationVerdict(r, mono);
  r.levelsOk = (r.verdictSlot == kSlotGood || r.verdictSlot == kSlotMonoGood) ? 1 : 0;
  r.summaryText = Lng(r.verdictSlot);
  return r;
}

void LevelCalibration::Begin() {
  cal_.done = 0;
  cal_.keepRunning = 1;
  cal_.dialogResult = 1;
  cal_.cancelled = 0;
  passes_ = 0;
  dialogOpen_ = false;
  spectrumOpen_ = false;
}

void LevelCalibration::DialogClosed(int button) {
  // With keepRunning at 0, the next Analyze ends the adjustment.
  cal_.keepRunning = 0;
  cal_.dialogResult = button;
  dialogOpen_ = false;
}

void LevelCalibration::Analyze(Waveform& recording, bool mono) {
  const int32_t p = cal_.length;
  // Only button 2 counts as cancelled. keepRunning is set back to 1 for the next adjustment.
  if (cal_.keepRunning == 0 || recording.count() < p - 5000) {
    if (spectrumOpen_ && display_) display_->EndAdjustment();
    spectrumOpen_ = false;
    dialogOpen_ = false;
    cal_.done = 1;
    cal_.cancelled = cal_.dialogResult == 2 ? 1 : 0;
    cal_.keepRunning = 1;
    return;
  }
  const int32_t b = FindCalibrationTone(recording, p, cal_.mode);
  // The dialog opens once per adjustment; its close callback calls DialogClosed on this object.
  if (!dialogOpen_) {
    dialogOpen_ = true;
    if (display_) display_->OpenLevelDialog([this](int button) { DialogClosed(button); });
  }
  last_ = MeasureCalibration(recording, p, b, mono);
  ++passes_;
  cal_.leftLevel = last_.leftLevel;
  cal_.rightLevel = last_.rightLevel;
  if (display_) {
    display_->ShowLevels(last_);
    display_->ShowCalibrationSpectrum(last_.spectra, Lng(kSlotCalibrationSpectrum));
  }
  // This is set even without a display; the ending branch calls EndAdjustment only when a display
  // exists.
  spectrumOpen_ = true;
}

}  // namespace tsaa
