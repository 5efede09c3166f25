// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run/run_tests.h"

#include <algorithm>
#include <cstring>

#include "app/base/global_options.h"
#include "app/base/user_interaction.h"
#include "app/results/test_data.h"
#include "app/run/library_binding.h"
#include "app/run/run_failure.h"
#include "app/run/test_calibrat.h"
#include "app/run/wav_file.h"

namespace tsaa {

namespace {

// Select keeps at most this many indices and drops the rest; duplicates count toward the limit.
constexpr size_t kMaxSelected = 64;

// Copies `count` samples of both channels from `from` at `src` to `to` at `dst`,
// kept inside both buffers.
void CopySamples(const Waveform& from, int32_t src, Waveform& to, int32_t dst, int32_t count) {
  // The count is clamped to what remains in the source after src and in the target after dst: with
  // 100 source samples, src 90 and count 20, only 10 are copied.
  count = std::min({count, from.count() - src, to.count() - dst});
  // A negative offset or nothing left to copy returns before any memcpy.
  if (count <= 0 || src < 0 || dst < 0) return;
  std::memcpy(to.left() + dst, from.left() + src, size_t(count) * sizeof(float));
  std::memcpy(to.right() + dst, from.right() + src, size_t(count) * sizeof(float));
}

}  // namespace

// With the default timing at 48000 Hz, 0.05 + 0.5 + 0.2 = 0.75 s gives 36000 samples; the +0.5 in
// Rounded absorbs the float error of the sum.
int32_t LeadSamples(float rate, const SignalTiming& t) {
  const float lead = t.syncTone + t.leadSilence + t.postSyncSilence;
  return Rounded(rate * lead);
}

// This is the lead plus tailSilence: 0.95 s, or 45600 samples at 48000 Hz, so the tail gets 45600
// - 36000 = 9600.
int32_t FrameSamples(float rate, const SignalTiming& t) {
  const float frame = t.syncTone + t.leadSilence + t.postSyncSilence + t.tailSilence;
  return Rounded(rate * frame);
}

Waveform AddSyncFrame(const Waveform& block, float calFreq, const SignalTiming& t) {
  const float rate = block.sampleRate();
  const int32_t L = block.count();
  const int32_t lead = LeadSamples(rate, t);
  // Every sample is written below: the lead and the tail cleared, the block copied.
  Waveform w = Waveform::Uninitialised(FrameSamples(rate, t) + L, rate);
  w.SelectTarget(2);
  // The whole lead is cleared before the tone goes in, because the waveform starts uninitialised
  // and the tone covers only part of the lead.
  w.Clear(0, lead);

  const int32_t toneStart = Rounded(rate * t.leadSilence);
  const int32_t toneCount = Rounded(rate * t.syncTone);
  // The ramp is 1% of the tone. At 48000 Hz, toneStart is 24000, toneCount is 2400 and ramp is 24,
  // so the fade-out starts at 26376, which is still inside the lead of 36000.
  const int32_t ramp = Rounded(rate * t.syncTone / 100.0f);
  w.AddTone(toneStart, toneCount, calFreq, -6.0f);
  w.FadeIn(toneStart, ramp);
  w.FadeOut(toneStart + toneCount - ramp, ramp);

  CopySamples(block, 0, w, lead, L);
  // This clears from the block's end to the waveform's end, which is FrameSamples minus
  // LeadSamples, or 9600 samples at 48000 Hz.
  w.Clear(lead + L, w.count() - lead - L);
  return w;
}

// env_.options holds the address of active_, not of the options themselves. Repointing active_
// changes what every test reads without rebuilding the catalogue. The catalogue is made only after
// env_ is filled.
RunTests::RunTests(const TestLibrary& library, UserInteraction& ui, const GlobalOptions& options)
    : library_(library), ui_(ui), options_(options), active_(&options) {
  env_.library = &library_;
  env_.notify = [this](const RunNotice& n) { Notify(n); };
  env_.options = &active_;
  tests = MakeCatalogue(env_);
}

RunTests::~RunTests() = default;

void RunTests::SetStreamFormats(const StreamFormat& output, const StreamFormat& input) {
  outputFormat = output;
  inputFormat = input;
  for (auto& t : tests) {
    t->outputFormat = output;
    t->inputFormat = input;
    // The subwoofer flag comes from the options active at this moment, so it follows a file's
    // options during its analysis.
    t->subwoofer = active_->frsSubwoofer ? 1 : 0;
  }
}

void RunTests::FillTestParameters() {
  const GlobalOptions& o = *active_;
  for (auto& t : tests) t->subwoofer = o.frsSubwoofer ? 1 : 0;
  // A thorough FRS doubles the test's length from 400000 to 800000 samples, which changes
  // testsLength and every later test's offset.
  test(kTestFRS).length = o.frsThorough ? 800000 : 400000;
  // The calibration entry takes the testing mode from `mode`, so `mode` must be set before this
  // call.
  static_cast<TestCalibrat&>(test(kTestCalibrat)).mode = mode;
  test(kTestFR).params = {o.frLow, o.frHigh, 0.0f, 0.0f};
  test(kTestNoise).addDither = o.noiseDither ? 1 : 0;
  test(kTestDR).params = {o.drFrequency, o.drAmplitude, 0.0f, 0.0f};
  test(kTestTHD).params = {o.thdFrequency, o.thdAttenuation, 0.0f, 0.0f};
  test(kTestIMD).params = {o.imdF1, o.imdF2, o.imdAtt1, o.imdAtt2};
  test(kTestCT).params = {o.ctFreq[0], o.ctFreq[1], o.ctFreq[2], 0.0f};
  test(kTestImdSwept).params = {o.simdFreq[0], o.simdFreq[1], o.simdFreq[2], 0.0f};
}

void RunTests::Select(const std::vector<int32_t>& indices) {
  selected.clear();
  for (int32_t k : indices) {
    // Out-of-range indices are skipped silently, and the run order is the order given.
    if (k < 0 || k >= kCatalogueSize || selected.size() >= kMaxSelected) continue;
    selected.push_back(k);
  }
}

void RunTests::ClearResults() {
  for (auto& r : results) r.reset();
}

void RunTests::ComposeTestSignal() {
  const float rate = float(outputFormat.sampleRate);
  // Each test is prepared first because GenerateBlock sums the tests' lengths, which are set by
  // preparation.
  for (int32_t k : selected) test(k).Prepare(adaptToRate, rate);
  Waveform block = GenerateBlock(rate, true);
  signal = AddSyncFrame(block, active_->calFreq, timing);
  // The on-demand maker is dropped because this stimulus is generated whole. The unframed block is
  // kept as the reference for the integrity check.
  stimulusOnDemand.reset();
  stimulus = std::move(block);
}

void RunTests::PrepareForAnalysis(const StreamFormat& format) {
  FillTestParameters();
  const float rate = float(format.sampleRate);
  for (int32_t k : selected) {
    Test& t = test(k);
    t.outputFormat = format;
    t.inputFormat = format;
    t.Prepare(adaptToRate, rate);
  }
  // The old on-demand maker refers to the current stimulus, so it is released before the stimulus
  // is replaced.
  stimulusOnDemand.reset();
  const int32_t n = int32_t(selected.size());
  int64_t sum = 0;
  for (int32_t k : selected) sum += test(k).length;
  gapSamples = Rounded(rate * timing.testGap);
  // Gaps lie only between tests. Two tests of 400000 and 100000 samples with a 0.3 s gap at 48000
  // Hz (14400 samples) give 514400. An empty selection gives 0.
  testsLength = n > 0 ? int32_t(sum + int64_t(gapSamples) * (n - 1)) : 0;
  // Pages of the block that the check never reads are never touched.
  stimulus = Waveform::Uninitialised(testsLength, rate);
  std::vector<StimulusOnDemand::Stretch> stretches;
  generatorMissing.fill(false);
  int32_t at = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t k = selected[size_t(i)];
    Test& t = test(k);
    const int32_t length = std::min(t.length, testsLength - at);
    // Leaves the tables the library's analyzers read; a stretch that cannot
    // be made in windows is made whole at once. A missing generator leaves
    // its stretch silent so that every later test keeps its place.
    Waveform stretch = Waveform::Borrowing(stimulus->left() + at, stimulus->right() + at, length, rate);
    const bool whole = !t.WritesWindows();
    if (whole ? t.GenerateInto(stretch) : t.PrepareAnalyzer())
      stretches.push_back({&t, at, length, whole});
    else {
      generatorMissing[size_t(k)] = true;
      stimulus->Clear(at, length);
    }
    at += length;
    // After the last test `at` equals testsLength, so this gap is clamped to 0 and nothing is
    // cleared past the block.
    const int32_t gap = std::min(gapSamples, testsLength - at);
    stimulus->Clear(at, gap);
    at += gap;
  }
  // The maker keeps a reference to `stimulus` and the stretches with their offsets, so the
  // stimulus must stay in place while the maker exists.
  stimulusOnDemand = std::make_unique<StimulusOnDemand>(*stimulus, std::move(stretches));
}

Waveform RunTests::GenerateBlock(float rate, bool showProgress) {
  const int32_t n = int32_t(selected.size());
  int64_t sum = 0;
  for (int32_t k : selected) sum += test(k).length;
  gapSamples = Rounded(rate * timing.testGap);
  testsLength = n > 0 ? int32_t(sum + int64_t(gapSamples) * (n - 1)) : 0;
  // Every sample is written once: each stretch by its generator, in place,
  // and the gaps here.
  Waveform block = Waveform::Uninitialised(testsLength, rate);
  block.SelectTarget(2);
  generatorMissing.fill(false);
  int32_t at = 0;
  for (int32_t i = 0; i < n; ++i) {
    // The progress runs only from 0 to 4 percent here. With n = 3 the steps are 0, 1 (1.33 + 0.5)
    // and 3 (2.67 + 0.5).
    if (showProgress) ProgressPercent(Rounded(double(i) / n * 4.0));
    Test& t = test(selected[size_t(i)]);
    const int32_t length = std::min(t.length, testsLength - at);
    Waveform stretch = Waveform::Borrowing(block.left() + at, block.right() + at, length, rate);
    // A missing generator leaves its stretch silent so that every later test keeps its place.
    if (!t.GenerateInto(stretch)) generatorMissing[size_t(selected[size_t(i)])] = true;
    at += length;
    const int32_t gap = std::min(gapSamples, testsLength - at);
    block.Clear(at, gap);
    at += gap;
  }
  return block;
}

std::vector<int32_t> RunTests::MissingResults() const {
  std::vector<int32_t> missing;
  for (int32_t k : selected)
    if (k >= 1 && k <= 9 && !results[size_t(k)]) missing.push_back(k);
  return missing;
}

Waveform RunTests::MakeCalibrationSignal(bool tenfold) {
  auto& cal = static_cast<TestCalibrat&>(test(kTestCalibrat));
  // The rate and bits come from the calibration test's own output format, which the caller must
  // have set; SaveCalibrationFile sets it first.
  Waveform w = MakeCalibrationWaveform(float(cal.outputFormat.sampleRate), cal.outputFormat.bits, active_->calFreq,
                                       tenfold);
  cal.leftLevel = cal.rightLevel = -400.0f;
  return w;
}

bool RunTests::SaveCalibrationFile(const std::string& path) {
  Test& cal = test(kTestCalibrat);
  cal.outputFormat = outputFormat;
  cal.inputFormat = inputFormat;
  cal.subwoofer = active_->frsSubwoofer ? 1 : 0;
  Waveform w = MakeCalibrationSignal(true);
  if (WriteWavFile(path, w, outputFormat.bits, outputFormat.channels)) return true;
  Notify({RunNoticeKind::WavNotWritten});
  return false;
}

// Without a listener the notice is dropped.
void RunTests::Notify(const RunNotice& notice) {
  if (onNotice) onNotice(notice);
}

bool RunTests::WriteTestSignalFile(const std::vector<int32_t>& selection, const std::string& path) {
  mode = 0;
  Select(selection);
  SetStreamFormats(outputFormat, inputFormat);
  ClearResults();
  FillTestParameters();
  // The options are checked before the progress window opens, so a refusal leaves no window to
  // close.
  if (std::optional<SaidLine> why = CheckTestOptions(*active_, outputFormat.sampleRate, selected)) {
    Notify(OptionsRefusedNotice(std::move(*why)));
    return false;
  }
  OpenProgress();
  ProgressText(said::kGeneratingSignals);
  ProgressPercent(0);
  ComposeTestSignal();
  ProgressText(said::kWritingWav);
  ProgressPercent(50);
  // The description chunk is omitted when no test from 1 to 9 is selected.
  const std::optional<RiffChunk> description = SignalChunkOfSelection();
  const bool ok =
      WriteWavFile(path, *signal, outputFormat.bits, outputFormat.channels, description ? &*description : nullptr);
  if (!ok) Notify({RunNoticeKind::WavNotWritten});
  ProgressPercent(100);
  // The framed signal is not kept after writing, whether or not the write succeeded.
  signal.reset();
  CloseProgress();
  return ok;
}

std::optional<RiffChunk> RunTests::SignalChunkOfSelection() const {
  std::vector<int32_t> tests;
  // The chunk lists the tests in run order, not sorted.
  for (int32_t k : selected)
    if (k >= 1 && k <= 9) tests.push_back(k);
  if (tests.empty()) return std::nullopt;
  return SignalChunk(DescribeSignal(tests, outputFormat.sampleRate, outputFormat.bits, adaptToRate, *active_));
}

AnalysisOutcome RunTests::AnalyzeWavFileRun(const std::vector<int32_t>& selection, const std::string& path,
                                            std::optional<ChannelChoice> channels, bool selectionGiven) {
  ClearResults();
  Select(selection);
  fileSignal.reset();
  // The file's own options and rate rule hold only for this analysis.
  struct Restore {
    RunTests& run;
    int32_t adaptToRate;
    ~Restore() {
      run.active_ = &run.options_;
      run.adaptToRate = adaptToRate;
    }
  } restore{*this, adaptToRate};
  OpenProgress();
  ProgressText(said::kReadingWav);
  WavReader reader;
  std::optional<Waveform> recording;
  try {
    if (!channels) channels = AskChannels(ui_, path);
    // A declined channel choice ends the analysis as ReadFailed without any notice.
    if (!channels) {
      CloseProgress();
      return AnalysisOutcome::ReadFailed;
    }
    // The test signal's length is known from the file's header: a recording
    // more than ten minutes longer is refused before it is read.
    const AudioFileInfo info = ProbeAudioFile(path);
    bool damaged = false;
    fileSignal = FindSignalDescription(info.chunks, options_, &damaged);
    // A damaged description is reported, and the analysis continues with the given selection and
    // options.
    if (damaged) Notify({RunNoticeKind::SignalChunkDamaged});
    if (fileSignal) {
      std::vector<int32_t> given;
      for (int32_t k : selected)
        if (k >= 1 && k <= 9) given.push_back(k);
      // The comparison with the file's tests depends on order, so the given tests are sorted
      // first.
      std::sort(given.begin(), given.end());
      if (selectionGiven && given != fileSignal->tests) {
        CloseProgress();
        return AnalysisOutcome::SelectionDiffers;
      }
      Select(fileSignal->tests);
      fileOptions_ = options_;
      // The user's options are copied, and the file's signal options are laid over the copy, so
      // options the file does not carry keep the user's values.
      CopySignalOptions(fileSignal->options, fileOptions_);
      active_ = &fileOptions_;
      adaptToRate = fileSignal->adaptToRate;
    }
    FillTestParameters();
    StreamFormat format;
    format.sampleRate = info.sampleRate;
    format.bits = info.formatCode;
    // Any count other than one becomes two: the reader delivers the chosen pair.
    format.channels = info.channels == 1 ? 1 : 2;
    format.bytesPerSample = info.bits / 8;
    format.deviceIndex = 0;
    PrepareForAnalysis(format);
    const int64_t limit =
        int64_t(testsLength) + FrameSamples(float(info.sampleRate), timing) + int64_t(kMaxExtraRecordingSeconds) * info.sampleRate;
    recording = reader.Read(path, *channels, limit);
  } catch (const WavError& e) {
    CloseProgress();
    RunNotice notice(RunNoticeKind::WavReadFailed, path);
    notice.reason = e.reason();
    Notify(notice);
    return AnalysisOutcome::ReadFailed;
  }
  // The check uses the rate the reader found, after the file has been read.
  if (std::optional<SaidLine> why = CheckTestOptions(*active_, reader.sampleRate, selected)) {
    CloseProgress();
    Notify(OptionsRefusedNotice(std::move(*why)));
    return AnalysisOutcome::OptionsRefused;
  }
  ProgressText(said::kPreparingAnalysis);
  ProgressPercent(50);
  try {
    // The first try block catches only WavError. This one catches any std::exception from the
    // analysis and turns it into Failed after its notice.
    if (!AnalyzeRecording(std::move(*recording))) return AnalysisOutcome::NotRecorded;
  } catch (const std::exception&) {
    CloseProgress();
    Notify({RunNoticeKind::AnalysisFailed});
    return AnalysisOutcome::Failed;
  }
  return AnalysisOutcome::Done;
}

void RunTests::OpenProgress() {
  // An open window is reused. progressSource takes precedence over the user interaction.
  if (!progress_) progress_ = progressSource ? progressSource() : ui_.openProgress("");
}

void RunTests::ProgressText(const std::string& text) {
  if (progress_) progress_->setStatus(text);
}

void RunTests::ProgressText(const SaidText& text) { ProgressText(ui_.words(text)); }

void RunTests::ProgressPercent(int percent) {
  if (progress_) progress_->setPercent(percent);
}

void RunTests::CloseProgress() {
  if (progress_) progress_->close();
  // With no window open, this only resets the empty pointer.
  progress_.reset();
}

}  // namespace tsaa
