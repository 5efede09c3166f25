// SPDX-License-Identifier: GPL-3.0-or-later
// The whole headless path through the real measurement library: compose the
// nine tests, write the WAV file, read it back, find the signal and analyse.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "app/base/audio_file_reader.h"
#include "app/base/global_options.h"
#include "app/base/language.h"
#include "app/results/test_data.h"
#include "app/run/library_binding.h"
#include "app/run/recording_analysis.h"
#include "app/run/run_tests.h"
#include "app/run/run_words.h"
#include "app/run/wav_file.h"
#include "support/check_paths.h"
#include "support/recording_interaction.h"

namespace tsaa {
namespace {

const std::vector<int32_t> kAllNine{1, 2, 3, 4, 5, 6, 7, 8, 9};

// Returns one shared library, loaded from the checked path on the first call; later calls reuse
// it, and a failed load leaves loaded() false so the next call tries again, which is why each
// suite asserts loaded() in its setup.
TestLibrary& Library() {
  static TestLibrary library;
  if (!library.loaded()) library.LoadFrom(check::libraryPath());
  return library;
}

// One analysis with everything it reported.
struct Analysis {
  // Collects every message and caption the analysis shows, so tests can count them and compare
  // their exact text.
  check::RecordingInteraction ui;
  GlobalOptions options;
  // Built after ui and options and given both; the notice callback captures ui by reference, so an
  // Analysis lives behind a unique_ptr and must not be moved once run exists.
  std::unique_ptr<RunTests> run;
  // Stays Failed unless AnalyzeWavFileRun is reached and returns something else.
  AnalysisOutcome outcome = AnalysisOutcome::Failed;

  // Indexes results directly by test number with no bounds check; a null pointer means that test
  // produced no result.
  const TestData* result(int index) const { return run->results[size_t(index)].get(); }
  template <class T>
  const T& as(int index) const {
    // The dynamic_cast yields null both for a missing result and for one of another kind; the
    // exception then fails the calling test instead of dereferencing null.
    const auto* r = dynamic_cast<const T*>(result(index));
    if (!r) throw std::runtime_error("no result of test " + std::to_string(index));
    return *r;
  }
};

// Composes all nine tests into a stereo WAV file at the given rate and bit depth, with output and
// input formats equal; the file name carries rate and bits, so a repeated call overwrites the same
// file.
std::string WriteSignal(const std::string& dir, int32_t rate, int32_t bits) {
  check::RecordingInteraction ui;
  GlobalOptions options;
  RunTests run(Library(), ui, options);
  run.onNotice = [&ui](const RunNotice& n) { TellRunNotice(ui, n); };
  StreamFormat f{rate, bits, 2, BytesPerSample(bits), 0};
  run.outputFormat = run.inputFormat = f;
  const std::string path = dir + "/signal_" + std::to_string(rate) + "_" + std::to_string(bits) + ".wav";
  EXPECT_TRUE(run.WriteTestSignalFile(kAllNine, path));
  // The streamed text is evaluated only when the expectation fails, that is when messages is not
  // empty, so front() is never taken on an empty list.
  EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;
  return path;
}

// Each call builds a fresh Analysis, so messages and results from separate runs never mix, and
// returns it with the outcome the run reported.
std::unique_ptr<Analysis> Analyze(const std::string& path, const std::vector<int32_t>& selection = kAllNine) {
  auto a = std::make_unique<Analysis>();
  a->run = std::make_unique<RunTests>(Library(), a->ui, a->options);
  // The lambda binds ui inside the heap object, so the notice reaches the same recorder that the
  // test later inspects.
  a->run->onNotice = [&ui = a->ui](const RunNotice& n) { TellRunNotice(ui, n); };
  a->outcome = a->run->AnalyzeWavFileRun(selection, path);
  return a;
}

// Rewrites a WAV file through `change`, which may return a waveform of another length.
template <class F>
std::string Altered(const std::string& path, const std::string& name, F change) {
  // The original format code is reused on writing, so the altered file differs from the source
  // only in the samples that change touched.
  WavReader reader;
  Waveform w = reader.Read(path);
  // change receives the waveform by non-const reference and may move it out or build a new one of
  // another length.
  Waveform out = change(w);
  const std::string to = std::filesystem::path(path).parent_path().string() + "/" + name;
  EXPECT_TRUE(WriteWavFile(to, out, reader.formatCode()));
  return to;
}

// The extra samples before and after stay at whatever a new Waveform holds; the silence test
// relies on a new Waveform being silent.
Waveform Padded(const Waveform& w, int32_t before, int32_t after) {
  Waveform out(before + w.count() + after, w.sampleRate());
  std::copy(w.left(), w.left() + w.count(), out.left() + before);
  std::copy(w.right(), w.right() + w.count(), out.right() + before);
  return out;
}

// Checks the figures of an unaltered signal; the crosstalk limit is a parameter because the
// quantisation floor depends on the bit depth.
void ExpectGoodFigures(const Analysis& a, float crosstalkLimit) {
  // An ASSERT here returns only from this helper; the caller carries on.
  ASSERT_EQ(a.outcome, AnalysisOutcome::Done);
  // Any message at all, warning or error, counts as a failure for a clean signal.
  for (const auto& m : a.ui.messages) ADD_FAILURE() << "message: " << m.text;
  EXPECT_EQ(a.run->polarityInverted[0], 0);
  EXPECT_EQ(a.run->polarityInverted[1], 0);
  // Checks that every one of the nine tests produced a result before the typed lookups below.
  for (int k : kAllNine) EXPECT_NE(a.result(k), nullptr) << k;

  const auto& fr = a.as<TestDataFR>(kTestFR);
  // Frequency response over both the full and the band range must stay within 0.1 either side of
  // zero.
  for (float v : {fr.minFull, fr.maxFull, fr.minBand, fr.maxBand}) EXPECT_LE(std::fabs(v), 0.1f);
  const auto& noise = a.as<TestDataNoise>(kTestNoise);
  for (float v : noise.rmsA) EXPECT_LT(v, -90.0f);
  const auto& thd = a.as<TestDataTHD>(kTestTHD);
  for (float v : thd.thd) EXPECT_LT(v, 0.005f);
  const auto& ct = a.as<TestDataCT>(kTestCT);
  for (const FigurePair& p : {ct.crosstalk100, ct.crosstalk1k, ct.crosstalk10k})
    for (float v : p) EXPECT_LT(v, crosstalkLimit);
}

// Parametrised by sample rate; the temporary folder is made once for the whole suite.
class WholePath : public ::testing::TestWithParam<int32_t> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(Library().loaded()) << Library().error();
    dir_ = check::tempDir("catalogue");
  }
  static std::string dir_;
};
std::string WholePath::dir_;

TEST_P(WholePath, NineTestsAnalysedUnchangedGiveCleanFigures) {
  const std::string path = WriteSignal(dir_, GetParam(), 16);
  auto a = Analyze(path);
  // At 16 bits the silent half of the crosstalk stretch carries the dither
  // (+-1 LSB) and the file's quantisation: the analysis reads about -89 to
  // -97 dB there. 24 bits take the floor far lower (next suite).
  ExpectGoodFigures(*a, -85.0f);
  for (int k : kAllNine) {
    ASSERT_NE(a->result(k), nullptr);
    EXPECT_EQ(a->result(k)->format.sampleRate, GetParam());
    EXPECT_EQ(a->result(k)->format.bits, 16);
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, WholePath, ::testing::Values(44100, 48000, 96000));

// Shares one 44100 Hz, 16-bit signal and its unaltered analysis among all tests, which compare
// their altered copies against that reference.
class Recordings : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(Library().loaded()) << Library().error();
    dir_ = check::tempDir("recordings");
    signal_ = WriteSignal(dir_, 44100, 16);
    // release() hands the Analysis to a raw static pointer, freed in TearDownTestSuite.
    reference_ = Analyze(signal_).release();
  }
  static void TearDownTestSuite() { delete reference_; }
  static std::string dir_, signal_;
  static Analysis* reference_;
};
std::string Recordings::dir_, Recordings::signal_;
Analysis* Recordings::reference_ = nullptr;

TEST_F(Recordings, TwentyFourBitsLowerTheCrosstalkFloor) {
  auto a = Analyze(WriteSignal(dir_, 44100, 24));
  ExpectGoodFigures(*a, -105.0f);
}

TEST_F(Recordings, InvertedRightChannelIsReported) {
  auto a = Analyze(Altered(signal_, "inverted.wav", [](Waveform& w) {
    // Negating the right channel must set the polarity flag for channel 1 alone, with no message
    // shown.
    for (int32_t i = 0; i < w.count(); ++i) w.right()[i] = -w.right()[i];
    return std::move(w);
  }));
  ASSERT_EQ(a->outcome, AnalysisOutcome::Done);
  EXPECT_EQ(a->run->polarityInverted[0], 0);
  EXPECT_EQ(a->run->polarityInverted[1], 1);
  EXPECT_TRUE(a->ui.messages.empty());
}

TEST_F(Recordings, LongerLeadInAndTailGiveTheSameResults) {
  // Adds one second of lead-in and three seconds of tail at 44100 Hz.
  auto a = Analyze(Altered(signal_, "padded.wav", [](Waveform& w) { return Padded(w, 44100, 3 * 44100); }));
  ASSERT_EQ(a->outcome, AnalysisOutcome::Done);
  EXPECT_TRUE(a->ui.messages.empty());
  for (int k : kAllNine) {
    ASSERT_NE(a->result(k), nullptr) << k;
    ASSERT_NE(reference_->result(k), nullptr) << k;
    const auto got = a->result(k)->RecordFigures();
    const auto want = reference_->result(k)->RecordFigures();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(got[i], want[i], 0.05 * std::fabs(want[i]) + 0.05) << "test " << k << " figure " << i;
    EXPECT_EQ(a->result(k)->rating, reference_->result(k)->rating) << k;
  }
}

// Keeps the first keep samples of both channels; keep must be at most w.count().
Waveform Cut(const Waveform& w, int32_t keep) {
  Waveform cut(keep, w.sampleRate());
  std::copy(w.left(), w.left() + keep, cut.left());
  std::copy(w.right(), w.right() + keep, cut.right());
  return cut;
}

TEST_F(Recordings, CutInTheLastTestKeepsTheEarlierResults) {
  const int32_t lastLength = reference_->run->test(kTestThdAc).length;
  // Stopped halfway through the last test.
  auto a = Analyze(Altered(signal_, "cut.wav", [&](Waveform& w) { return Cut(w, w.count() - 8820 - lastLength / 2); }));
  ASSERT_EQ(a->outcome, AnalysisOutcome::Done);
  // Exactly one too-short message, followed by the list of tests without a trustworthy result.
  EXPECT_EQ(a->ui.countMessages(kTooShortText), 1);
  // The end-of-analysis list names the test without a result.
  ASSERT_EQ(a->ui.messages.size(), 2u);
  EXPECT_EQ(a->ui.messages[1].text, std::string(kUntrustedText) + "\nTHDAC has no result.");
  for (int k = 1; k <= 8; ++k) EXPECT_NE(a->result(k), nullptr) << k;
  EXPECT_EQ(a->result(kTestThdAc), nullptr);
  for (int k = 1; k <= 8; ++k) {
    ASSERT_NE(a->result(k), nullptr);
    // The eight complete tests must summarise exactly as in the full recording.
    EXPECT_EQ(a->result(k)->Summary(), reference_->result(k)->Summary()) << k;
  }

  // Stopped before the first test ends: nothing can be analysed.
  const int32_t firstLength = reference_->run->test(kTestFR).length;
  // Counting the 33075-sample lead used in the tests below, the cut falls one sample before the
  // first test ends, so nothing is analysable.
  auto b = Analyze(Altered(signal_, "cut_early.wav", [&](Waveform& w) { return Cut(w, 33075 + firstLength - 1); }));
  EXPECT_EQ(b->outcome, AnalysisOutcome::NotRecorded);
  ASSERT_EQ(b->ui.messages.size(), 1u);
  EXPECT_EQ(b->ui.messages[0].text, kNotRecordedText);
  EXPECT_EQ(b->ui.messages[0].caption, "Audio device error");
  for (const auto& r : b->run->results) EXPECT_EQ(r, nullptr);
}

TEST_F(Recordings, SilenceEndsWithTheSyncMessagesAndNoResult) {
  // A zeroed waveform of the same length carries no sync, so the run fails before any test is
  // analysed.
  auto a = Analyze(Altered(signal_, "silence.wav", [](Waveform& w) { return Waveform(w.count(), w.sampleRate()); }));
  EXPECT_EQ(a->outcome, AnalysisOutcome::Failed);
  ASSERT_EQ(a->ui.messages.size(), 2u);
  EXPECT_EQ(a->ui.messages[0].text, kNoSyncText);
  EXPECT_EQ(a->ui.messages[1].text, "Error in analysis");
  EXPECT_EQ(a->ui.messages[1].caption, "Error");
  for (const auto& r : a->run->results) EXPECT_EQ(r, nullptr);
}

TEST_F(Recordings, ClippedPeaksGiveThePercentageWarning) {
  // Double the level over the first 10000 samples of the THD tone (-3 dB).
  auto& run = *reference_->run;
  const int32_t lead = 33075;
  int32_t thdStart = 0;
  // Adds each earlier test's length plus the gap after it to find where THD starts, measured from
  // the end of the lead.
  for (int k = 1; k < kTestTHD; ++k) thdStart += run.test(k).length + run.gapSamples;
  int32_t clipped = 0;
  auto a = Analyze(Altered(signal_, "clipped.wav", [&](Waveform& w) {
    // Doubles both channels from 20000 to 30000 samples into the THD test, clamped to full scale,
    // and counts each position where either channel ends above 0.99.
    for (int32_t i = lead + thdStart + 20000; i < lead + thdStart + 30000; ++i) {
      w.left()[i] = std::clamp(2.0f * w.left()[i], -1.0f, 1.0f);
      w.right()[i] = std::clamp(2.0f * w.right()[i], -1.0f, 1.0f);
      if (std::fabs(w.left()[i]) > 0.99f || std::fabs(w.right()[i]) > 0.99f) ++clipped;
    }
    return std::move(w);
  }));
  ASSERT_EQ(a->outcome, AnalysisOutcome::Done);
  // The percentage first, then the list of problems, which names the clipped test.
  ASSERT_EQ(a->ui.messages.size(), 2u);
  EXPECT_EQ(a->ui.messages[1].text, std::string(kUntrustedText) + "\nThe recording of THD is clipped.");
  EXPECT_EQ(a->ui.messages[0].caption, "Warning");
  EXPECT_EQ(a->ui.messages[0].icon, MessageIcon::Warning);
  float percent = 0.0f;
  ASSERT_EQ(std::sscanf(a->ui.messages[0].text.c_str(),
                        "The CLIPPING has occurred in the recorded test signal.\n%f%% of the samples", &percent),
            1);
  EXPECT_GT(clipped, 1000);
  // The reported share must match clipped positions over testsLength within 0.002 percentage
  // points; 5000 positions over 1000000 samples would give 0.5.
  EXPECT_NEAR(percent, 100.0 * clipped / run.testsLength, 0.002);
  EXPECT_NE(a->ui.messages[0].text.find(
                "% of the samples are clipped.\nThe test results can be inaccurate.\nIt is recommended to run the test "
                "again with lower levels."),
            std::string::npos);
}

// A damaged recording heard by the desktop program's listener in Russian: the
// same notices, each in the language's words with the same figures in it.
TEST_F(Recordings, DamageIsToldInTheListenersLanguageWithTheSameFigures) {
  auto& run = *reference_->run;
  // Here thdStart already includes the 33075-sample lead, so the loop bounds below need no
  // separate offset.
  int32_t thdStart = 33075;
  for (int k = 1; k < kTestTHD; ++k) thdStart += run.test(k).length + run.gapSamples;
  const std::string damaged = Altered(signal_, "damaged_ru.wav", [&](Waveform& w) {
    for (int32_t i = thdStart + 20000; i < thdStart + 30000; ++i) {
      w.left()[i] = std::clamp(2.0f * w.left()[i], -1.0f, 1.0f);
      w.right()[i] = std::clamp(2.0f * w.right()[i], -1.0f, 1.0f);
    }
    // Zeroes 1024 samples in both channels, 60000 samples into THD, to make a dropout.
    for (int32_t i = thdStart + 60000; i < thdStart + 61024; ++i) w.left()[i] = w.right()[i] = 0.0f;
    return std::move(w);
  });
  // Runs the English analysis first, while English is still loaded.
  auto english = Analyze(damaged);
  ASSERT_TRUE(ListLanguages(check::binDir() + "/Language"));
  ASSERT_TRUE(LoadLanguage(FindLanguage("Russian")));
  auto russian = std::make_unique<Analysis>();
  russian->ui.speaksLoadedLanguage = true;
  russian->run = std::make_unique<RunTests>(Library(), russian->ui, russian->options);
  russian->run->onNotice = [&ui = russian->ui](const RunNotice& n) { TellRunNotice(ui, n); };
  russian->outcome = russian->run->AnalyzeWavFileRun(kAllNine, damaged);
  // Lng returns text from the language loaded now, so all Russian strings are taken before English
  // is loaded again for the checks and later tests.
  auto ru = [](const SaidText& t) { return Lng(t.slot); };
  const std::string untrusted = ru(said::kUntrusted), clipping = ru(said::kClipping);
  const std::string dropout = ru(said::kDropout), clipped = ru(said::kTestClipped), reading = ru(said::kReadingWav);
  ASSERT_TRUE(LoadLanguage(FindLanguage("English")));

  ASSERT_EQ(english->outcome, AnalysisOutcome::Done);
  ASSERT_EQ(russian->outcome, AnalysisOutcome::Done);
  ASSERT_EQ(english->ui.messages.size(), 2u);
  ASSERT_EQ(russian->ui.messages.size(), 2u);
  // The share of clipped samples, as the English text gives it.
  const std::string& clipText = english->ui.messages[0].text;
  const size_t from = clipText.find('\n') + 1;
  // Takes the share as printed, between the first newline and the percent sign, so both languages
  // are compared with the same digits.
  const std::string share = clipText.substr(from, clipText.find('%') - from);
  EXPECT_EQ(WithArgument(said::kClipping.english, share), clipText);
  EXPECT_EQ(russian->ui.messages[0].text, WithArgument(clipping, share));
  // The problems: the clipped test and the dropout, with its time and length.
  std::vector<std::string> lines;
  std::stringstream list(english->ui.messages[1].text);
  for (std::string line; std::getline(list, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u) << english->ui.messages[1].text;
  EXPECT_EQ(lines[0], kUntrustedText);
  char time[32] = {};
  int samples = 0;
  // %31s leaves room for the terminator in the 32-byte buffer.
  ASSERT_EQ(std::sscanf(lines[1].c_str(), "Dropout in the recording of THD at %31s s: %d samples.", time, &samples), 2)
      << lines[1];
  EXPECT_NEAR(std::atof(time), (thdStart + 60000) / 44100.0, 0.01);
  // The detected dropout may differ from the 1024 zeroed samples by up to 64.
  EXPECT_NEAR(samples, 1024, 64);
  EXPECT_EQ(lines[2], "The recording of THD is clipped.");
  // The Russian list keeps the English order: the untrusted line, the dropout with its time and
  // length, then the clipped test.
  EXPECT_EQ(russian->ui.messages[1].text, untrusted + "\n" + WithArguments(dropout, {"THD", time, std::to_string(samples)}) +
                                              "\n" + WithArgument(clipped, "THD"));
  // The progress window's lines too.
  ASSERT_FALSE(russian->ui.progress.empty());
  const std::vector<std::string>& statuses = russian->ui.progress.front()->statuses;
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), reading), statuses.end());
  for (const std::string& status : statuses)  // every line has Cyrillic in it
    EXPECT_TRUE(std::any_of(status.begin(), status.end(), [](char c) { return (unsigned char)c >= 0x80; })) << status;
  // The figures do not depend on the language.
  for (int k : kAllNine) {
    ASSERT_NE(russian->result(k), nullptr) << k;
    // Figures must match exactly, not just approximately, whichever language is loaded.
    EXPECT_EQ(russian->result(k)->RecordFigures(), english->result(k)->RecordFigures()) << k;
  }
}

// A file the reader refuses: the reason and the caption in the listener's
// language, the path as it is; English for tsaa-cli.
TEST(UnreadableRecordings, AreToldInTheListenersLanguage) {
  ASSERT_TRUE(Library().loaded()) << Library().error();
  const std::string dir = check::tempDir("unreadable_ru");
  const std::string text = dir + "/notes.wav";
  {
    // A text file with a WAV name checks the unknown-format reason; the second case names a file
    // that is never created.
    std::FILE* f = std::fopen(text.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("not a recording at all, only words", f);
    std::fclose(f);
  }
  ASSERT_TRUE(ListLanguages(check::binDir() + "/Language"));
  struct Case {
    std::string path;
    SaidText reason;
  };
  for (const Case& c : {Case{text, kWavUnknownFormat}, Case{dir + "/missing.wav", kWavCannotOpen}}) {
    SCOPED_TRACE(c.path);
    auto english = Analyze(c.path);
    ASSERT_TRUE(LoadLanguage(FindLanguage("Russian")));
    auto russian = std::make_unique<Analysis>();
    russian->ui.speaksLoadedLanguage = true;
    russian->run = std::make_unique<RunTests>(Library(), russian->ui, russian->options);
    russian->run->onNotice = [&ui = russian->ui](const RunNotice& n) { TellRunNotice(ui, n); };
    russian->outcome = russian->run->AnalyzeWavFileRun(kAllNine, c.path);
    const std::string reason = Lng(c.reason.slot), caption = Lng(said::kFileErrorCaption.slot);
    ASSERT_TRUE(LoadLanguage(FindLanguage("English")));
    EXPECT_EQ(english->outcome, AnalysisOutcome::ReadFailed);
    EXPECT_EQ(russian->outcome, AnalysisOutcome::ReadFailed);
    ASSERT_EQ(english->ui.messages.size(), 1u);
    ASSERT_EQ(russian->ui.messages.size(), 1u);
    // In English the reason is followed by the path in parentheses, the path left unchanged.
    EXPECT_EQ(english->ui.messages[0].text, c.reason.english + std::string(" (") + c.path + ")");
    EXPECT_EQ(english->ui.messages[0].caption, "File error");
    // Makes sure the Russian reason really differs, so the next comparison cannot pass on English
    // text.
    EXPECT_NE(reason, c.reason.english);
    EXPECT_EQ(russian->ui.messages[0].text, FileErrorText(reason, c.path));
    EXPECT_EQ(russian->ui.messages[0].caption, caption);
  }
}

TEST(ImpulseResponse, AnalysisWritesImpulseWavIntoTheCurrentFolder) {
  ASSERT_TRUE(Library().loaded()) << Library().error();
  const std::string dir = check::tempDir("impulse");
  const auto previous = std::filesystem::current_path();
  // The impulse response is written into the current folder, so the temporary folder is made
  // current and the previous one restored after analysis.
  std::filesystem::current_path(dir);
  check::RecordingInteraction ui;
  GlobalOptions options;
  RunTests run(Library(), ui, options);
  run.onNotice = [&ui](const RunNotice& n) { TellRunNotice(ui, n); };
  StreamFormat f{48000, 24, 2, 3, 0};
  run.SetStreamFormats(f, f);
  tsaa::Test& mls = run.test(kTestMLS);
  // An empty optional means generation failed; at 48000 Hz the stretch is 400000 samples.
  std::optional<Waveform> stretch = mls.Generate();
  ASSERT_TRUE(stretch);
  EXPECT_EQ(stretch->count(), 400000);
  // Analyses the generated stretch directly, with no file or recording in between.
  std::unique_ptr<TestData> r = mls.Analyze(*stretch);
  std::filesystem::current_path(previous);

  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->kind(), ResultKind::FRS);
  ASSERT_NE(r->curveData(), nullptr);
  EXPECT_EQ(r->curveData()->points, 600);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Impulse.wav file with impulse response has been created.\nSee left channel of the WAV file.");
  EXPECT_EQ(ui.messages[0].caption, "Test result");
  EXPECT_EQ(ui.messages[0].icon, MessageIcon::Information);
  WavReader reader;
  Waveform back = reader.Read(dir + "/Impulse.wav");
  EXPECT_EQ(reader.sampleRate, 48000);
  // The impulse file is read back as 32-bit, although the stream format was 24-bit.
  EXPECT_EQ(reader.bits, 32);
  EXPECT_EQ(reader.channels, 2);
  EXPECT_EQ(back.count(), 400000);
}

}  // namespace
}  // namespace tsaa
