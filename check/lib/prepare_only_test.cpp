// SPDX-License-Identifier: GPL-3.0-or-later
// Generators called without arrays: the tests whose analyzers read what their
// generator left behind (the crosstalk analyzer rebuilds its own table) analyse a recording exactly as after a generation
// with arrays, even when another generation left different state between.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tsaa_tests.h"

namespace {

struct Stereo {
  std::vector<float> left, right;
  explicit Stereo(int32_t n) : left(size_t(n)), right(size_t(n)) {}
};

struct Curves {
  std::vector<float> freq, a, b;
  ResponseCurves rc{};
  explicit Curves(int32_t n) : freq(size_t(n)), a(size_t(n)), b(size_t(n)) {
    rc = {freq.data(), a.data(), b.data(), n, 0.0f, a.data(), 0};
  }
};

// The figures and curves of one analysis, compared bit for bit.
struct Outcome {
  std::vector<float> values;
  bool operator==(const Outcome& o) const {
    return values.size() == o.values.size() &&
           std::memcmp(values.data(), o.values.data(), values.size() * sizeof(float)) == 0;
  }
};

void Append(Outcome& o, const Curves& c) {
  o.values.insert(o.values.end(), c.freq.begin(), c.freq.end());
  o.values.insert(o.values.end(), c.a.begin(), c.a.end());
  o.values.insert(o.values.end(), c.b.begin(), c.b.end());
}

// The generated signal as a device would return it: a little louder, with noise.
Stereo Recorded(const Stereo& generated) {
  Stereo r = generated;
  std::mt19937 rng(7);
  std::normal_distribution<float> noise(0.0f, 1e-4f);
  for (size_t i = 0; i < r.left.size(); ++i) {
    r.left[i] = 1.05f * r.left[i] + noise(rng);
    r.right[i] = 0.98f * r.right[i] + noise(rng);
  }
  return r;
}

struct Case {
  std::string name;
  int32_t count;
  float rate;
  // Generates with the given arrays (null for the state only) at the case's
  // parameters (`other` selects a different set, to leave other state).
  std::function<void(float*, float*, int32_t, float, bool other)> generate;
  std::function<Outcome(Stereo)> analyze;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.push_back({"MultitoneFR", 80000, 48000.0f,
                   [](float* l, float* r, int32_t n, float fs, bool other) {
                     FRGenerateOutput(l, r, n, fs, 0, other ? 0 : 1);
                   },
                   [](Stereo s) {
                     Curves c(136);
                     FRResult r{};
                     r.curves = &c.rc;
                     FRAnalyzeInput(s.left.data(), s.right.data(), int32_t(s.left.size()), 48000.0f, 0, &r, 65536,
                                    20.0f, 20000.0f);
                     Outcome o{{r.minFull, r.maxFull, r.minRange, r.maxRange}};
                     Append(o, c);
                     return o;
                   }});
  cases.push_back({"SweptIMD", 160000, 44100.0f,
                   [](float* l, float* r, int32_t n, float fs, bool other) {
                     ImdSweptGenerateOutput(l, r, other ? n / 2 : n, other ? 96000.0f : fs, 0, -3.0f);
                   },
                   [](Stereo s) {
                     Curves c(600);
                     ImdSweptResult r{};
                     r.curves = &c.rc;
                     ImdSweptAnalyzeInput(s.left.data(), s.right.data(), int32_t(s.left.size()), 44100.0f, 0, &r, 0,
                                          1000.0f, 5000.0f, 10000.0f);
                     Outcome o{{r.imdLeftAt1, r.imdRightAt1, r.imdLeftAt2, r.imdRightAt2, r.imdLeftAt3,
                                r.imdRightAt3}};
                     Append(o, c);
                     return o;
                   }});
  // The reference level of the ramp comes from the generated signal's RMS.
  const int32_t thdLength = ThdAcTellSize(44100.0f, 200.0f, 5000.0f, 4, -40.0f);
  cases.push_back({"ThdAtTones", thdLength, 44100.0f,
                   [](float* l, float* r, int32_t n, float fs, bool other) {
                     if (other)
                       ThdAcGenerateOutput(l, r, n / 3, fs, 16, 300.0f, 2000.0f, 3, -20.0f);
                     else
                       ThdAcGenerateOutput(l, r, n, fs, 16, 200.0f, 5000.0f, 4, -40.0f);
                   },
                   [](Stereo s) {
                     Curves c(4);
                     ThdAcResult r{};
                     r.curves = &c.rc;
                     ThdAcAnalyzeInput(s.left.data(), s.right.data(), int32_t(s.left.size()), 44100.0f, 0, &r,
                                       -30.0f, -10.0f, 0, 0);
                     Outcome o;
                     Append(o, c);
                     return o;
                   }});
  return cases;
}

TEST(PrepareOnly, AnalysisAfterAGeneratorWithoutArraysIsBitIdentical) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.count, 0);
    Stereo generated(c.count);
    c.generate(generated.left.data(), generated.right.data(), c.count, c.rate, false);
    const Stereo recording = Recorded(generated);
    const Outcome afterGeneration = c.analyze(recording);
    ASSERT_FALSE(afterGeneration.values.empty());

    // Other state first, then the state alone of the case's parameters.
    Stereo scrap(c.count);
    c.generate(scrap.left.data(), scrap.right.data(), c.count, c.rate, true);
    const Outcome afterOther = c.analyze(recording);
    c.generate(nullptr, nullptr, c.count, c.rate, false);
    const Outcome afterStateOnly = c.analyze(recording);

    EXPECT_FALSE(afterOther == afterGeneration) << "the other parameters should have left different state";
    EXPECT_TRUE(afterStateOnly == afterGeneration);
  }
}

// With arrays the generators still write every sample, as before.
TEST(PrepareOnly, GeneratorsWithArraysStillWriteThem) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    Stereo a(c.count), b(c.count);
    std::fill(b.left.begin(), b.left.end(), 123.0f);
    std::fill(b.right.begin(), b.right.end(), -5.0f);
    c.generate(a.left.data(), a.right.data(), c.count, c.rate, false);
    c.generate(b.left.data(), b.right.data(), c.count, c.rate, false);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    double energy = 0.0;
    for (float x : a.left) energy += double(x) * x;
    EXPECT_GT(energy, 1.0);
  }
}

}  // namespace
