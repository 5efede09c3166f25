// SPDX-License-Identifier: GPL-3.0-or-later
// The built libtests.so as a program loads it: by path, each function by name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/check_paths.h"
#include "tsaa_tests.h"

namespace {

// Every defined text symbol that nm reports must appear in this set, and any other symbol fails
// the test.
const std::set<std::string> kExportTable = {
    "FRGenerateOutput",       "FRAnalyzeInput",       "NsGenerateOutput",  "NsAnalyzeInput",
    "DRGenerateOutput",       "DRAnalyzeInput",       "THDGenerateOutput", "THDAnalyzeInput",
    "ThdAcTellSize",          "ThdAcGenerateOutput",  "ThdAcAnalyzeInput", "IMDGenerateOutput",
    "IMDAnalyzeInput",        "ImdSweptGenerateOutput", "ImdSweptAnalyzeInput", "CTGenerateOutput",
    "CTAnalyzeInput",         "FRSGenerateOutput",    "FRSAnalyzeInput",   "MLSGenerateOutput",
    "MLSAnalyzeInput",        "IRGenerateOutput",     "IRAnalyzeInput",    "SetOutputWindows",
    "SetOutputWindowsNear"};

using FRGenerate = void (*)(float*, float*, int32_t, float, int32_t, int32_t);
using FRAnalyze = void (*)(float*, float*, int32_t, float, int32_t, FRResult*, int32_t, float, float);

// Loads the library separately for each test and closes it on destruction. Get casts whatever
// dlsym returns, null included, so callers check each pointer.
struct Library {
  void* handle = nullptr;
  Library() { handle = dlopen(tsaa::check::libraryPath().c_str(), RTLD_NOW | RTLD_LOCAL); }
  ~Library() {
    if (handle) dlclose(handle);
  }
  template <typename F>
  F Get(const char* name) const {
    return reinterpret_cast<F>(dlsym(handle, name));
  }
};

TEST(Exports, OnlyTheExportTableIsExported) {
  // nm -D --defined-only lists only the dynamic symbols the library itself defines. The path is
  // single-quoted for the shell, and stderr is merged so nm's error text reaches the pclose
  // assertion.
  const std::string cmd = "nm -D --defined-only '" + tsaa::check::libraryPath() + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  // pclose returns nm's exit status; a nonzero value means the listing cannot be trusted.
  ASSERT_EQ(pclose(p), 0) << out;
  std::istringstream lines(out);
  std::string line;
  std::set<std::string> text;
  while (std::getline(lines, line)) {
    std::istringstream f(line);
    std::string addr, type, name;
    // Each line is "address type name"; a line with fewer fields leaves the later strings empty.
    f >> addr >> type >> name;
    // Counts text (T, t), weak (W) and indirect-function (i) symbols; data and other symbol types
    // are ignored.
    if (type == "T" || type == "W" || type == "i" || type == "t") text.insert(name);
  }
  for (const auto& name : text) EXPECT_TRUE(kExportTable.count(name)) << "unexpected export " << name;
  // Requires two known exports, so an empty listing cannot pass vacuously.
  EXPECT_TRUE(text.count("FRGenerateOutput"));
  EXPECT_TRUE(text.count("FRAnalyzeInput"));
}

// Pins the layout that callers of the library depend on: four floats and then the curves pointer
// at byte 16; count right after three pointers, with selected 8 bytes later (count plus the float
// rate); and 12-byte tone entries.
TEST(Exports, RecordLayouts) {
  EXPECT_EQ(offsetof(FRResult, minFull), 0u);
  EXPECT_EQ(offsetof(FRResult, maxFull), 4u);
  EXPECT_EQ(offsetof(FRResult, minRange), 8u);
  EXPECT_EQ(offsetof(FRResult, maxRange), 12u);
  EXPECT_EQ(offsetof(FRResult, curves), 16u);
  EXPECT_EQ(offsetof(ResponseCurves, count), 3 * sizeof(float*));
  EXPECT_EQ(offsetof(ResponseCurves, selected), 3 * sizeof(float*) + 8);
  EXPECT_EQ(offsetof(SpectrumPair, sampleRate), 2 * sizeof(float*));
  EXPECT_EQ(sizeof(ToneEntry), 12u);
}

struct Curves {
  // 136 points, one per table row.
  std::vector<float> f = std::vector<float>(136), a = std::vector<float>(136), b = std::vector<float>(136);
  ResponseCurves rc{f.data(), a.data(), b.data(), 136, 0.0f, a.data(), 0};
  FRResult result{0, 0, 0, 0, &rc};
};

// A fresh load of the library has an empty table; the analyzer then uses the
// table of the default (rate-relative) mode, so a signal generated elsewhere
// with that mode measures flat. After its own generation it reads that table.
TEST(Exports, FrequencyResponseThroughTheLoadedLibrary) {
  Library lib;
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  auto generate = lib.Get<FRGenerate>("FRGenerateOutput");
  auto analyze = lib.Get<FRAnalyze>("FRAnalyzeInput");
  ASSERT_NE(generate, nullptr);
  ASSERT_NE(analyze, nullptr);
  const int count = 80000;
  std::vector<float> l(count), r(count);
  // The unsuffixed call uses the copy linked into this binary, so the loaded library's own table
  // stays untouched by this generation; the final 0 selects the default mode.
  FRGenerateOutput(l.data(), r.data(), count, 44100.0f, 0, 0);  // the statically linked copy
  Curves c;
  // The arguments are an FFT size of 65536 and the 40 Hz to 15 kHz range.
  analyze(l.data(), r.data(), count, 44100.0f, 0, &c.result, 65536, 40.0f, 15000.0f);
  EXPECT_NEAR(c.result.minFull, 0.0f, 0.05f);
  EXPECT_NEAR(c.result.maxFull, 0.0f, 0.05f);
  // Row 41 of the 44100 Hz default-mode table is 1072.96 Hz.
  EXPECT_NEAR(c.f[41], 1072.96f, 0.01f);

  // The final 1 selects absolute frequencies, and this generation builds the loaded library's own
  // table.
  generate(l.data(), r.data(), count, 48000.0f, 0, 1);
  Curves d;
  analyze(l.data(), r.data(), count, 48000.0f, 0, &d.result, 65536, 40.0f, 15000.0f);
  EXPECT_NEAR(d.result.minRange, 0.0f, 0.05f);
  EXPECT_NEAR(d.result.maxRange, 0.0f, 0.05f);
  EXPECT_EQ(d.f[41], c.f[41]);  // absolute frequencies: the 44100 Hz rows
  // The analyzer records the rate it was given in the curves header.
  EXPECT_EQ(d.rc.sampleRate, 48000.0f);
}

}  // namespace
