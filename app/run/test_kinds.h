// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The ten catalogue entries that call the measurement library. Parameters in
// `params`, filled by the run controller before a run:
//   FR: FR_LF, FR_HF            DR: DR_FREQ, DR_AMP      THD: THDF, -THDA
//   IMD: IMDF1, IMDF2, -IMDA1, -IMDA2                    CT: CT_FREQ1..3
//   ImdSwept: SIMD_FREQ1..3     Noise, FRS, ThdAc, MLS: none

#include "app/run/test_catalogue.h"

namespace tsaa {

class TestFR : public Test {
 public:
  explicit TestFR(const TestEnvironment& env) : Test(env, 80000) {}
  void Prepare(int32_t adapt, float sampleRate) override;
  std::unique_ptr<TestData> Analyze(Waveform& piece) override;

 protected:
  bool CallGenerator(Waveform& w) override;
};

class TestNoise : public Test {
 public:
  explicit TestNoise(const TestEnvironment& env) : Test(env, 80000) {}
  void Prepare(int32_t adapt, float sampleRate) override;
  std::unique_ptr<TestData> Analyze(Waveform& piece) override;

 protected:
  bool CallGenerator(Waveform& w) override;
};

class TestDR : public Test {
 public:
  explicit TestDR(const TestEnvironment& env) : Test(env, 80000) {}
  void Prepare(int32_t adapt, float sampleRate) override;
  std::unique_ptr<TestData> Analyze(Waveform& piece) override;

 protected:
  bool CallGenerator(Waveform& w) override;
};

class TestTHD : public Test {
 public:
  explicit TestTHD(const TestEnvironment& env) : Test(env, 80000) {}
  void Prepare(int32_t adapt, float sampleRate) override;
  std::unique_ptr<TestData> Analyze(Waveform& piece) override;

 protected:
  bool CallGenerator(Waveform& w) override;
};

class TestIMD : public Test {
 public:
  explicit TestIMD(const TestEnvironment& env) : Test(env, 80000) {}
  void Prepare(int32_t adapt, float sampleRate) override;
  std::unique_ptr<TestData> Analyze(Waveform& piece) override;

 protected:
  bool CallGenerator(Waveform& w) override;
};

class TestCT : public Test {
 public:
  explicit TestCT(const TestEnvironment& env) : Test(env, 160000) {}
  std::unique_ptr<TestData> Analyze(Waveform& piece) override;

 protected:
  bool CallGenerator(Waveform& w) override;
};

class TestImdSwept : public Test {
 public:
  explicit TestImdSwept(const TestEnvironment& env) : Test(env, 160000) {}
  void Prepare(int32_t adapt, float sampleRate) override;
  std::unique_ptr<TestData> Analyze(Waveform& piece) override;

 protected:
  bool CallGenerator(Waveform& w) override;
};

// Its length (400000 or 800000) is written by the run controller.
class TestFRS : public Test {
 public:
  explicit TestFRS(const TestEnvironment& env) : Test(env, 800000) {}
  std::unique_ptr<TestData> Analyze(Waveform& piece) override;

 protected:
  bool CallGenerator(Waveform& w) override;
};

// Reads its parameters from the options; the library tells its length.
class TestThdAc : public Test {
 public:
  explicit TestThdAc(const TestEnvironment& env) : Test(env, 0) {}
  void Prepare(int32_t adapt, float sampleRate) override;
  std::optional<Waveform> Generate() override;
  bool GenerateInto(Waveform& stretch) override;
  bool GenerateWindowsInto(Waveform& stretch, std::span<const SampleWindow> windows) override;
  bool PrepareAnalyzer() override;
  std::unique_ptr<TestData> Analyze(Waveform& piece) override;

  // Tones per the options, kept within what the library's table holds.
  int32_t ToneCount() const;

 protected:
  bool CallGenerator(Waveform& w) override;
  // Asks the library for the length; false when the export is missing.
  bool TellSize();
};

// Impulse response: its analysis writes "Impulse.wav" into the current folder.
class TestMLS : public Test {
 public:
  explicit TestMLS(const TestEnvironment& env) : Test(env, 400000) {}
  std::unique_ptr<TestData> Analyze(Waveform& piece) override;

 protected:
  bool CallGenerator(Waveform& w) override;
};

}  // namespace tsaa
