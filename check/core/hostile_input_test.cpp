// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile input: recordings no sound card should deliver, analysed by tsaa-cli
// as a user would (each ends with results or the program's own message and the
// documented exit status), figures that are not numbers, and writers that fail
// half-way through (the file they replace stays as it was).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <random>

#include "app/base/global_options.h"
#include "app/graphs/png_writer.h"
#include "app/report/html_report.h"
#include "app/results/result_file.h"
#include "app/results/slot_operations.h"
#include "app/results/test_data.h"
#include "app/run/recording_analysis.h"
#include "app/run/settings_store.h"
#include "app/run/wav_file.h"
#include "app/words/report_words.h"
#include "app/words/results_words.h"
#include "plot_test_support.h"
#include "result_fixture.h"
#include "support/check_paths.h"
#include "support/cli_runner.h"
#include "support/recording_interaction.h"

namespace tsaa {
namespace {

namespace fs = std::filesystem;

// The environment is registered during static initialisation, so gtest sets it up before any test
// in this program runs.
const auto* const kGui = ::testing::AddGlobalTestEnvironment(new plotcheck::GuiEnvironment);

// These are the exit statuses the CLI cases compare against.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;

using check::CliRun;

// Every tsaa-cli run in this file goes through here with the same time allowance of 600000.
CliRun Cli(const QStringList& args) { return check::RunCli(args, 600000); }


// The copy has count samples at the source's rate, and only the first min(count, w.count()) of
// each channel are copied. Copy(s, 1) therefore keeps only the first sample.
Waveform Copy(const Waveform& w, int32_t count) {
  Waveform out(count, w.sampleRate());
  const int32_t n = std::min(count, w.count());
  std::memcpy(out.left(), w.left(), size_t(n) * sizeof(float));
  std::memcpy(out.right(), w.right(), size_t(n) * sizeof(float));
  return out;
}

// A signal file is generated once per suite in a temporary directory, and each case derives its
// recording from that one waveform.
class HostileRecordings : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = check::tempDir("hostile_recordings");
    // An empty config file is written first, so that every command given --config below starts
    // from the same settings.
    std::ofstream(dir_ + "/Tsaa.conf") << "";
    const CliRun g = Cli(Args({"generate", "-o", Path("signal.wav"), "--format", "33", "--tests", kTests}));
    ASSERT_EQ(g.exitCode, kExitOk) << g.err;
    WavReader reader;
    // The generated file is read back into memory, and the cases below copy or alter it.
    signal_ = std::make_unique<Waveform>(reader.Read(dir_ + "/signal.wav"));
  }
  static void TearDownTestSuite() { signal_.reset(); }

  // Every command gets the suite's config path appended.
  static QStringList Args(QStringList args) {
    return args << "--config" << QString::fromStdString(dir_ + "/Tsaa.conf");
  }
  static QString Path(const std::string& name) { return QString::fromStdString(dir_ + "/" + name); }
  // Analysis is limited to kTests and prints JSON, which ExpectThreeResults parses.
  static CliRun Analyze(const std::string& name) { return Cli(Args({"analyze", Path(name), "--tests", kTests, "--json"})); }

  // There are three tests, matching the three keys ExpectThreeResults looks for.
  static constexpr const char* kTests = "FR,NL,THD";
  static std::string dir_;
  static std::unique_ptr<Waveform> signal_;
};
std::string HostileRecordings::dir_;
std::unique_ptr<Waveform> HostileRecordings::signal_;

// The three results of a finished analysis, each with a rating, or, unrated,
// said to lie below what can be measured (the noise of a file whose silence is
// digital zero or far below any audio path) or to be no measurement.
void ExpectThreeResults(const CliRun& r, const std::string& what) {
  ASSERT_EQ(r.exitCode, kExitOk) << what << ": " << r.err;
  // Stdout that is not a JSON object gives an empty results object, so the size check below fails
  // instead of crashing.
  const QJsonObject results = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object()["results"].toObject();
  EXPECT_EQ(results.size(), 3) << what << ": " << r.out;
  for (const char* key : {"FR", "NL", "THD"}) {
    const QJsonObject entry = results[key].toObject();
    // A missing rating is accepted only with one of the three known summaries, so any other text
    // counts as a failure.
    if (entry["rating"].isNull()) {
      const std::string summary = entry["summary"].toString().toStdString();
      EXPECT_TRUE(summary == kNoMeasurementText || summary == kSilenceText || summary == kBelowLowestText)
          << what << " " << key << ": " << summary;
      continue;
    }
    // A rating that is not an integer reads as -1 and fails the range 0..5.
    const int rating = entry["rating"].toInt(-1);
    EXPECT_TRUE(rating >= 0 && rating <= 5) << what << " " << key;
  }
}

TEST_F(HostileRecordings, EachEndsWithResultsOrItsMessage) {
  const Waveform& s = *signal_;
  const int32_t n = s.count();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  constexpr const char* kNoSync = "Cannot find sync signal at the recorded waveform.";
  constexpr const char* kNotNumbers = "samples that are not numbers (NaN or infinity)";

  struct Case {
    const char* name;
    std::function<void(const std::string&)> write;
    int exitCode;
    const char* message;  // in the one stderr line; nullptr: results expected
  };
  // floatFile wraps a waveform generator into a writer that saves the waveform in float format. A
  // failed ASSERT inside it leaves only that lambda.
  auto floatFile = [](std::function<Waveform()> make) {
    return [make](const std::string& path) { ASSERT_TRUE(WriteWavFile(path, make(), kFormatFloat)); };
  };
  const Case cases[] = {
      {"silence", floatFile([&] { return Waveform(n, 44100); }), kExitFailure, kNoSync},
      {"full-scale square wave", floatFile([&] {
         Waveform w(n, 44100);
         // (i / 22) % 2 flips every 22 samples, giving a full-scale ±1 square wave with a period
         // of 44 samples.
         for (int32_t i = 0; i < n; ++i) w.left()[i] = w.right()[i] = (i / 22) % 2 ? -1.0f : 1.0f;
         return w;
       }),
       kExitFailure, kNoSync},
      {"NaN everywhere", floatFile([&] {
         Waveform w(n, 44100);
         std::fill_n(w.left(), n, nan);
         std::fill_n(w.right(), n, nan);
         return w;
       }),
       kExitFailure, kNotNumbers},
      // One bad sample inside a test's stretch would have spoilt its figures.
      {"infinity inside the block", floatFile([&] {
         Waveform w = Copy(s, n);
         // There is a single -infinity in the middle of the right channel.
         w.right()[n / 2] = -inf;
         return w;
       }),
       kExitFailure, kNotNumbers},
      // Past the block it would have spoilt the normalisation of the whole recording.
      {"NaN after the block", floatFile([&] {
         Waveform w = Copy(s, n);
         // Only the last sample of the left channel is bad.
         w.left()[n - 1] = nan;
         return w;
       }),
       kExitFailure, kNotNumbers},
      {"one sample", floatFile([&] { return Copy(s, 1); }), kExitFailure,
       "Test waveform was not recorded properly."},
      {"4 GiB data claim in 1 KiB",
       [](const std::string& path) {
         // The header bytes overwrite the start of a zero buffer, so the file is 1024 bytes long
         // whatever sizes the header claims.
         std::string bytes(1024, '\0');
         const uint8_t head[44] = {'R', 'I', 'F', 'F', 0xF8, 0x03, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                   16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 0x02, 0, 4, 0, 16, 0,
                                   'd', 'a', 't', 'a', 0xF0, 0xFF, 0xFF, 0xFF};
         std::memcpy(bytes.data(), head, sizeof head);
         // A std::string is streamed as a whole, embedded zero bytes included, so all 1024 bytes
         // reach the file.
         std::ofstream(path, std::ios::binary) << bytes;
       },
       kExitFailure, "Test waveform was not recorded properly."},
      {"mono 16-bit", [&](const std::string& path) { ASSERT_TRUE(WriteWavFile(path, Copy(s, n), 16, 1)); }, kExitOk,
       nullptr},
  };
  // The index gives each case its own file, hostile0.wav, hostile1.wav and so on, so no case reads
  // another's recording.
  int index = 0;
  for (const Case& c : cases) {
    const std::string name = "hostile" + std::to_string(index++) + ".wav";
    c.write(dir_ + "/" + name);
    const CliRun r = Analyze(name);
    if (!c.message) {
      ExpectThreeResults(r, c.name);
      continue;
    }
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    // Exactly one newline means the program printed a single line of message and nothing else.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << c.name << ": " << r.out;  // no result, and no "Excellent"
  }
}

// Each rate and format pair is generated by the CLI and then analysed from the same config.
TEST_F(HostileRecordings, EveryAcceptedRateAndFormat) {
  struct Case {
    int rate;
    int format;
    bool accepted;
  };
  const Case cases[] = {{44100, 8, true},  {44100, 24, true},  {44100, 32, true}, {48000, 16, true},
                        {88200, 16, true}, {96000, 33, true}, {176400, 16, true}, {192000, 24, true}};
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.rate) + " Hz, format " + std::to_string(c.format);
    const std::string name = "rate" + std::to_string(c.rate) + "_" + std::to_string(c.format) + ".wav";
    const CliRun g = Cli(Args({"generate", "-o", Path(name), "--rate", QString::number(c.rate), "--format",
                               QString::number(c.format), "--tests", kTests}));
    ASSERT_EQ(g.exitCode, kExitOk) << what << ": " << g.err;
    const CliRun r = Analyze(name);
    if (c.accepted) {
      ExpectThreeResults(r, what);
    } else {
      EXPECT_EQ(r.exitCode, kExitFailure) << what;
      EXPECT_NE(r.err.find("Unsupported sampling rate"), std::string::npos) << what << ": " << r.err;
    }
  }
}

TEST(HostileInput, NonFiniteSamplesAreCounted) {
  Waveform w(10, 44100);
  EXPECT_EQ(CountNonFiniteSamples(w), 0);
  w.left()[0] = std::numeric_limits<float>::quiet_NaN();
  w.right()[0] = std::numeric_limits<float>::infinity();
  w.right()[9] = -std::numeric_limits<float>::infinity();
  w.left()[5] = std::numeric_limits<float>::max();  // large but a number
  // NaN, +infinity and -infinity count, while the largest finite float does not, so the total is
  // 3.
  EXPECT_EQ(CountNonFiniteSamples(w), 3);
  EXPECT_EQ(NonFiniteText(3),
            "The recorded test signal contains 3 samples that are not numbers (NaN or infinity).\n"
            "The recording cannot be analyzed.");
}

// A result file from elsewhere may carry figures that are not numbers: they
// read as no measurement (summary "-", no rating), never as "Excellent".
TEST(HostileInput, FigureThatIsNoNumberIsNotExcellent) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Positions 0, 2 and 3 of the fixture slot hold the FR, DR and THD results the casts expect.
  ResultSet slot = fixture::FullSlot();
  auto* thd = dynamic_cast<TestDataTHD*>(slot.get(3));
  auto* dr = dynamic_cast<TestDataDR*>(slot.get(2));
  auto* fr = dynamic_cast<TestDataFR*>(slot.get(0));
  ASSERT_TRUE(thd && dr && fr);
  thd->thd[0] = nan;
  dr->drA[1] = nan;  // larger is better here
  fr->maxBand = nan;
  // The slot is encoded and read back, so the NaN figures pass through the result file format
  // before they are rated.
  const std::vector<uint8_t> file = EncodeResultFile(ResultFileHeader{}, slot, PolarityFlags{});
  ResultSet loaded;
  PolarityFlags flags;
  ASSERT_TRUE(ReadResultBytes(file, loaded, flags, nullptr, nullptr));
  // Each of these three positions got a NaN figure above.
  for (int pos : {0, 2, 3}) {
    ASSERT_TRUE(loaded.get(pos)) << pos;
    EXPECT_EQ(loaded.get(pos)->rating, kNoRating) << pos;
    EXPECT_EQ(loaded.get(pos)->RatingLabel(), "") << pos;
    EXPECT_EQ(loaded.get(pos)->Summary(), "-") << pos;
  }
  // Position 1 was not touched, and its rating must survive the round trip.
  EXPECT_EQ(loaded.get(1)->rating, slot.get(1)->rating);  // the others as before
}

// ---------------------------------------------------------------- safe writes

// Files larger than `bytes` cannot be written while it lives: write() fails
// with EFBIG as on a full disk (the signal that would end the process is
// ignored meanwhile). Root is subject to it too.
class FileSizeLimit {
 public:
  // The current limits are saved and SIGXFSZ is ignored before the limit is lowered, so an
  // oversized write returns EFBIG instead of ending the process. Only the soft limit changes and
  // the hard limit is kept, so the destructor can raise the soft limit back without privilege.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The size limit is lifted before the old signal handler comes back.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  sighandler_t previous_ = SIG_DFL;
};

// The names are sorted so the result compares equal to a one-element list. A leftover temporary
// file would show up as a second name.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SafeWrites, FailedWriteLeavesTheOldFile) {
  const ResultSet slot = fixture::FullSlot();
  Waveform tone(20000, 44100);
  // The sine tone has amplitude 0.5 and a step of 0.1 radian per sample. Its 20000 stereo samples
  // give a WAV well above the limit.
  for (int32_t i = 0; i < tone.count(); ++i) tone.left()[i] = tone.right()[i] = std::sin(float(i) * 0.1f) * 0.5f;
  ColourPlanes noise;
  // Smaller than the write buffer of Qt's files: the failure shows only when it is flushed.
  noise.width = 60;
  noise.height = 40;
  std::mt19937 random(7);
  // Each plane gets 60 × 40 = 2400 random values from 0 to 255. Random noise does not compress
  // well, so the PNG stays larger than the limit.
  for (auto* plane : {&noise.red, &noise.green, &noise.blue})
    for (int i = 0; i < noise.width * noise.height; ++i) plane->push_back(float(random() % 256));

  // This 16-bit copy of the tone is the input for the CLI spectrum case.
  const std::string input = check::tempDir("safe_input") + "/tone.wav";
  ASSERT_TRUE(WriteWavFile(input, tone, 16));

  struct Writer {
    const char* name;
    const char* file;
    std::function<bool(const std::string&, check::RecordingInteraction&)> write;
  };
  const Writer writers[] = {
      {"WAV", "signal.wav",
       [&](const std::string& path, check::RecordingInteraction&) { return WriteWavFile(path, tone, 16, 2); }},
      {"result file", "slot.sav",
       [&](const std::string& path, check::RecordingInteraction& ui) {
         // The outcome is both reported through ui and turned into the writer's success flag.
         const ResultFileOutcome outcome = WriteResultFile(path, ResultFileHeader{}, slot, PolarityFlags{});
         TellResultFileOutcome(ui, outcome);
         return outcome.ok();
       }},
      {"HTML report", "report.htm",
       [&](const std::string& path, check::RecordingInteraction& ui) {
         ReportOptions options;
         options.deviceName = "Card";
         options.samplingMode = SamplingModeText(slot);
         const ReportOutcome outcome = WriteSlotReport(path, {&slot, {}, "Card"}, options, GlobalOptions{}, ui);
         TellReportOutcome(ui, outcome);
         return outcome.ok();
       }},
      {"PNG", "graph.png",
       [&](const std::string& path, check::RecordingInteraction&) { return WritePng(path, noise, false, 0, 0) == 0; }},
      {"settings", "Tsaa.conf",
       [&](const std::string& path, check::RecordingInteraction&) {
         return SettingsStore(path).Save(Settings{}, SaveScope::All);
       }},
      // The command inherits the limit.
      {"spectrum table of tsaa-cli", "spectrum.csv",
       [&](const std::string& path, check::RecordingInteraction&) {
         return Cli({"spectrum", QString::fromStdString(input), "--csv", QString::fromStdString(path)}).exitCode ==
                kExitOk;
       }},
  };
  constexpr rlim_t kLimit = 512;  // every file above is larger
  for (const Writer& w : writers) {
    const std::string dir = check::tempDir(std::string("safe_") + w.file);
    const std::string path = dir + "/" + w.file;
    const std::string old = "[Old]\nResults=last week\n";  // valid settings too
    // Every writer starts from the same small existing file, so the checks can tell whether it was
    // replaced or damaged.
    std::ofstream(path, std::ios::binary) << old;
    {
      check::RecordingInteraction ui;
      bool written;
      {
        // The limit covers only this block. It is restored before the checks and before the second
        // write below.
        FileSizeLimit full(kLimit);
        written = w.write(path, ui);
      }
      EXPECT_FALSE(written) << w.name;
      // A failed write must leave the old bytes exactly as they were, not truncated or partly
      // replaced.
      EXPECT_EQ(check::readFile(path), old) << w.name << ": the old file was damaged";
      EXPECT_EQ(FilesIn(dir), std::vector<std::string>{w.file}) << w.name << ": a temporary file was left";
    }
    // With room again the same write replaces the old file.
    check::RecordingInteraction ui;
    // Once the limit is gone, the same writer must succeed and leave a file larger than 512 bytes,
    // which shows the old file was replaced.
    EXPECT_TRUE(w.write(path, ui)) << w.name;
    EXPECT_GT(check::readFile(path).size(), size_t(kLimit)) << w.name;
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{w.file}) << w.name;
  }
}

}  // namespace
}  // namespace tsaa
