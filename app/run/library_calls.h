#pragma once
// How the catalogue calls each export of libtests.so: the result records it
// allocates and the exact argument list it passes. The program never links
// the library: every call goes through a pointer found by name.

#include <cstdint>

#include "tsaa_tests.h"

namespace tsaa::calls {

// ---- Result records: the library's, shared by layout ----

// Same layout as the library's FRResult.
struct FRRecord {
  float minFull, maxFull, minRange, maxRange;
  ResponseCurves* curves;
};
using NoiseRecord = NoiseResult;
using DRRecord = DRResult;
using THDRecord = THDResult;
using IMDRecord = IMDResult;
using CTRecord = CTResult;
using ImdSweptRecord = ImdSweptResult;
using FRSRecord = FRSResult;
using ThdAcRecord = ThdAcResult;

// ---- Export signatures, as the catalogue calls them ----

#define TSAA_COMMON float* left, float* right, int32_t count, float sampleRate, int32_t reserved

using FRGenerate = void (*)(TSAA_COMMON, int32_t absoluteFreqs);
using FRAnalyze = void (*)(TSAA_COMMON, FRRecord* result, int32_t fftSize, float rangeLow, float rangeHigh);
using NsGenerate = void (*)(TSAA_COMMON);
using NsAnalyze = void (*)(TSAA_COMMON, NoiseRecord* result, int32_t fftSize, int32_t range2020);
using DRGenerate = void (*)(TSAA_COMMON, float toneFrequency, float toneLevel);
using DRAnalyze = void (*)(TSAA_COMMON, DRRecord* result, int32_t fftSize, int32_t range2020);
using THDGenerate = void (*)(TSAA_COMMON, float toneFrequency, float attenuation);
using THDAnalyze = void (*)(TSAA_COMMON, THDRecord* result, float toneFrequency, float attenuation, int32_t fftSize,
                            int32_t range2020);
using IMDGenerate = void (*)(TSAA_COMMON, float f1, float f2, float attenuation1, float attenuation2);
using IMDAnalyze = void (*)(TSAA_COMMON, IMDRecord* result, float f1, float f2, float attenuation1,
                            float attenuation2, int32_t fftSize, int32_t range2020);
// The crosstalk generator is handed five unused values after the common ones.
using CTGenerate = void (*)(TSAA_COMMON, int32_t, int32_t, int32_t, float, int32_t);
using CTAnalyze = void (*)(TSAA_COMMON, CTRecord* result, void* unused, float* scratch, float reportFrequency1,
                           float reportFrequency2, float reportFrequency3);
using ImdSweptGenerate = void (*)(TSAA_COMMON, float pairLevel);
using ImdSweptAnalyze = void (*)(TSAA_COMMON, ImdSweptRecord* result, int32_t range2020, float reportFrequency1,
                                 float reportFrequency2, float reportFrequency3);
using FRSGenerate = void (*)(TSAA_COMMON);
using FRSAnalyze = void (*)(TSAA_COMMON, FRSRecord* result, void* work, float* spectrum, float* unused,
                            int32_t lowBandNormalization, int32_t distortionMode);
using ThdAcTellSize = int32_t (*)(float sampleRate, float fStart, float fEnd, int32_t steps, float startLevel);
// The fifth argument is the output format code, not the reserved word.
using ThdAcGenerate = void (*)(float* left, float* right, int32_t count, float sampleRate, int32_t formatCode,
                               float fStart, float fEnd, int32_t steps, float startLevel);
using ThdAcAnalyze = void (*)(TSAA_COMMON, ThdAcRecord* result, float levelA, float levelB, int32_t distortionMode,
                              int32_t measuredReference);
using IRGenerate = void (*)(TSAA_COMMON);
using IRAnalyze = void (*)(TSAA_COMMON, FRSRecord* result, int32_t flag);

#undef TSAA_COMMON

}  // namespace tsaa::calls
