// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The options every operation reads (one process-wide object) and the values of
// the options tree they are copied from. The tree holds what the user typed
// (levels as negative dB); GlobalOptions holds what the code needs (attenuations
// as positive numbers).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/base/said_texts.h"

namespace tsaa {

constexpr int kEnabledTestCount = 9;  // catalogue entries 1..9, tree rows 4..12
constexpr int kRecentFolderCount = 8;

struct GlobalOptions {
  int32_t specWindowWidth = 544;
  int32_t specWindowHeight = 406;
  int32_t thdMethod = 0;
  bool saveWav = false;
  int32_t range2020 = 1;
  int32_t legacyAWeighting = 0;  // the old 17-point table instead of the IEC 61672-1 curve
  int32_t normalize = 1;
  bool useWdm = true;
  bool mono = false;
  float calFreq = 1000.0f;
  bool smallSpectrum = false;
  int32_t fullFrequencies = 1;
  int32_t spectrumTops = 1;
  int32_t invertColors = 0;
  int32_t lineWidth = 1;
  std::array<uint32_t, 4> graphColors{0xFFFFFF, 0x00FF00, 0xFFFF00, 0xFF00FF};
  float frLow = 40.0f;
  float frHigh = 15000.0f;
  bool noiseDither = true;
  float drAmplitude = -60.0f;
  float drFrequency = 997.0f;
  float thdFrequency = 1000.0f;
  float thdAttenuation = 3.0f;
  float imdF1 = 60.0f;
  float imdF2 = 7000.0f;
  float imdAtt1 = 5.0f;
  float imdAtt2 = 17.0f;
  std::array<float, 3> ctFreq{100.0f, 1000.0f, 10000.0f};
  std::array<float, 3> simdFreq{5000.0f, 10000.0f, 15000.0f};
  bool frsThorough = true;
  bool frsSubwoofer = false;
  bool frsPlotThd = true;
  int32_t relativeThd = 1;
  float thdF1 = 100.0f;
  float thdF2 = 10000.0f;
  int32_t thdTones = 20;
  float thdLowAmp = -30.0f;
  float thdAmpThresh1 = -15.0f;
  float thdAmpThresh2 = -6.0f;
};

// The one object the whole program reads.
GlobalOptions& Options();

// The flags argument of the weighted analyzers: bit 0 the 20 Hz - 20 kHz band,
// bit 1 the legacy A-weighting table.
int32_t WeightedAnalysisFlags(const GlobalOptions& o);

// Parameters of the nine tests as the tree shows them (amplitudes as negative
// dB). They always start at these defaults: stored values are written, never read.
struct TestParameters {
  float frLow = 40.0f;           // FR_LF
  float frHigh = 15000.0f;       // FR_HF
  bool noiseDither = true;       // NL_DS
  float drAmplitude = -60.0f;    // DR_AMP
  float drFrequency = 997.0f;    // DR_FREQ
  float thdAmplitude = -3.0f;    // THDA
  float thdFrequency = 1000.0f;  // THDF
  float imdF1 = 60.0f;           // IMDF1
  float imdF2 = 7000.0f;         // IMDF2
  float imdA1 = -5.0f;           // IMDA1
  float imdA2 = -17.0f;          // IMDA2
  std::array<float, 3> ctFreq{100.0f, 1000.0f, 10000.0f};        // CT_FREQ1..3
  std::array<float, 3> simdFreq{5000.0f, 10000.0f, 15000.0f};    // SIMD_FREQ1..3
  bool frsThorough = true;       // FRS_Thorough
  bool frsSubwoofer = false;     // FRS_Subwoofer
  bool frsPlotThd = true;        // FRS_PlotTHD
  bool relativeThd = true;       // RelativeTHD
  float thdF1 = 100.0f;          // ThdF1
  float thdF2 = 10000.0f;        // ThdF2
  int32_t thdTones = 20;         // ThdNFreqz
  float thdLowAmp = -30.0f;      // ThdLowAmp
  float thdAmpThresh1 = -15.0f;  // ThdAmpThresh1
  float thdAmpThresh2 = -6.0f;   // ThdAmpThresh2
};

// One direction's stored device choice: format code, rate / 10, device index
// and the device's name, which is chosen first when the index has moved.
struct StoredFormat {
  int32_t res = 16;
  int32_t samp = 4410;
  int32_t dev = 0;
  std::string devName;
};

// Everything the settings file holds: the options tree's cells and the main
// window's remembered values. Defaults are the first-start values.
struct Settings {
  // Tree row 0 "General"
  bool saveWav = false;
  bool range2020 = true;
  bool normalize = true;
  bool legacyAWeighting = false;  // "Legacy A-weighting table"
  // Row 1 "Sound card"
  bool useWdm = true;
  bool mono = false;
  bool allAlsaDevices = false;  // experts: list ALSA's converters and mixers too
  // Row 2 "Signals"
  float calFreq = 1000.0f;
  // Row 3 "Display"
  bool smallSpectrum = false;
  bool fullFrequencies = true;
  bool spectrumTops = true;
  bool invertColors = false;
  int32_t lineWidth = 1;
  std::array<uint32_t, 4> graphColors{0xFFFFFF, 0x00FF00, 0xFFFF00, 0xFF00FF};
  int32_t skinNum = 0;               // 0 "Tsaa", 1 "XP"
  std::string language = "English";  // name of the language file without ".lng"
  // Rows 4..12: enable check boxes and parameters
  std::array<bool, kEnabledTestCount> enabledTests{true, true, true, true, true, true, true, true, true};
  TestParameters params;
  // Not in the tree
  int32_t testType = 0;  // "Type": 0 switches adaptToRate on
  int32_t testingMode = 0;
  int32_t thdMethod = 0;
  int32_t specWindowWidth = 544;
  int32_t specWindowHeight = 406;
  int32_t adjustLevels = 1;
  StoredFormat output;
  StoredFormat input;
  std::string lastDir;
  int32_t lastFilter = 1;
  int32_t windowWidth = 800;
  int32_t windowHeight = 600;
  std::array<std::string, kRecentFolderCount> recentFolders;  // "Dir1" (most recent) .. "Dir8"
};

// Copies the tree into `options` in field order; when FR_HF is below FR_LF the
// two are exchanged in both. Returns true when they were exchanged.
bool ApplyOptions(Settings& tree, GlobalOptions& options);

// "Reset to defaults": every cell of the General, Sound card, Signals and
// Display rows except Skin and Language, and every test parameter, back to its
// built-in default; the test selection stays. Then ApplyOptions.
void ResetOptions(Settings& tree, GlobalOptions& options);

// Why the options cannot serve the tests: option keys and figures are the
// arguments, never translated.
inline constexpr SaidText kNoSamplingRate{760, "no sampling rate"};
inline constexpr SaidText kOptionNotAboveZero{761, "option %1 must be above 0 Hz"};
inline constexpr SaidText kOptionAboveRate{
    762, "option %1 (%2 Hz) is above 0.45 x the sampling rate: at most %3 Hz at %4 Hz"};
inline constexpr SaidText kOptionNotBelow{763, "option %1 (%2 Hz) must be below %3 (%4 Hz)"};
inline constexpr SaidText kToneCountRange{764, "option %1 must be 1 to 500"};
inline constexpr SaidText kThdAtTonesTooLong{
    765, "the THD test at a set of tones would last %1 s (at most 600 s): raise %2 or use fewer tones (%3)"};

// Why the options cannot serve the selected tests (catalogue indices 1..9)
// at `sampleRate`, nothing when they can: a tone above 0.45 x the rate, a
// THD-at-tones range that is empty or whose signal would last over 10 minutes.
std::optional<SaidLine> CheckTestOptions(const GlobalOptions& options, int32_t sampleRate,
                                         const std::vector<int32_t>& selection);

// Sets all nine enable check boxes ("Check/uncheck all").
void SetAllTestsEnabled(Settings& tree, bool enabled);

}  // namespace tsaa
