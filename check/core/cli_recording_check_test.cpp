// tsaa-cli on damaged and foreign recordings: a generated signal with a run of
// zeros put into one test exits 4 and names the test, the time and the length;
// a clean one exits 0 with an empty report; the calibration signal analysed as
// a test signal fails and saves nothing.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <filesystem>

#include "app/base/global_options.h"
#include "app/run/library_binding.h"
#include "app/run/run_tests.h"
#include "app/base/audio_file_reader.h"
#include "app/run/wav_file.h"
#include "support/check_paths.h"
#include "support/cli_runner.h"
#include "support/recording_interaction.h"

namespace tsaa {
namespace {

using check::CliRun;

QJsonObject Json(const CliRun& r) { return QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object(); }

// Where the THD stretch starts in a file of FR,THD at `rate`.
int32_t ThdStretchStart(int32_t rate) {
  TestLibrary library;
  library.LoadFrom(check::libraryPath());
  check::RecordingInteraction ui;
  GlobalOptions options;
  RunTests run(library, ui, options);
  StreamFormat f;
  f.sampleRate = rate;
  f.bits = kFormat24;
  f.bytesPerSample = 3;
  run.Select({kTestFR, kTestTHD});
  run.PrepareForAnalysis(f);
  return LeadSamples(float(rate)) + run.test(kTestFR).length + run.gapSamples;
}

TEST(CliRecordingCheck, ZerosInOneTestExitFourAndNameTestTimeAndLength) {
  const std::string dir = check::tempDir("cli_recording_check");
  const std::string signal = dir + "/signal.wav";
  const CliRun gen =
      check::RunCli({"generate", "-o", QString::fromStdString(signal), "--tests", "FR,THD", "--rate", "48000", "--format", "24"});
  ASSERT_EQ(gen.exitCode, 0) << gen.err;

  const CliRun clean = check::RunCli({"analyze", QString::fromStdString(signal), "--tests", "FR,THD", "--json"});
  ASSERT_EQ(clean.exitCode, 0) << clean.err;
  const QJsonObject ok = Json(clean)["recording"].toObject();
  EXPECT_TRUE(ok["dropouts"].toArray().isEmpty());
  EXPECT_TRUE(ok["clipped"].toArray().isEmpty());
  EXPECT_TRUE(ok["matchesSelection"].toBool());
  EXPECT_NEAR(ok["clockOffsetPpm"].toDouble(), 0.0, 0.5);

  // 1024 zeros 1.25 s into the THD stretch, as a device's dropout leaves them.
  WavReader reader;
  Waveform w = reader.Read(signal);
  const int32_t at = ThdStretchStart(48000) + 60000;
  for (int32_t i = at; i < at + 1024; ++i) w.left()[i] = w.right()[i] = 0.0f;
  const std::string damaged = dir + "/damaged.wav";
  ASSERT_TRUE(WriteWavFile(damaged, w, kFormat24));

  const CliRun json = check::RunCli({"analyze", QString::fromStdString(damaged), "--tests", "FR,THD", "--json"});
  EXPECT_EQ(json.exitCode, 4) << json.err;
  const QJsonObject rec = Json(json)["recording"].toObject();
  const QJsonArray dropouts = rec["dropouts"].toArray();
  ASSERT_EQ(dropouts.size(), 1);
  EXPECT_EQ(dropouts[0]["test"].toString(), "THD");
  EXPECT_NEAR(dropouts[0]["time"].toDouble(), at / 48000.0, 0.0011);
  EXPECT_NEAR(dropouts[0]["samples"].toInt(), 1024, 1);
  EXPECT_TRUE(rec["matchesSelection"].toBool());
  // The figures are still there, and the problem is one of the warnings.
  EXPECT_TRUE(Json(json)["results"].toObject().contains("THD"));
  bool named = false;
  for (const auto& v : Json(json)["warnings"].toArray())
    named = named || v.toString().startsWith("Dropout in the recording of THD at ");
  EXPECT_TRUE(named);

  const std::string page = dir + "/page.htm";
  const CliRun text =
      check::RunCli({"analyze", QString::fromStdString(damaged), "--tests", "FR,THD", "--report", QString::fromStdString(page)});
  EXPECT_EQ(text.exitCode, 4);
  char expected[120];
  std::snprintf(expected, sizeof expected, "Dropout in the recording of THD at %.2f", at / 48000.0);
  EXPECT_NE(text.out.find(std::string("Warning: ") + expected), std::string::npos) << text.out;
  // The single-slot report says it under its summary.
  const std::string html = check::readFile(page);
  EXPECT_NE(html.find("<p>The results of this recording cannot be trusted:<br>\r\n" + std::string(expected)),
            std::string::npos);
}

TEST(CliRecordingCheck, TheCalibrationSignalAnalysedAsATestSignalStoresNothing) {
  const std::string dir = check::tempDir("cli_recording_check_cal");
  const std::string signal = dir + "/signal.wav";
  const std::string cal = dir + "/cal.wav";
  const CliRun gen = check::RunCli({"generate", "-o", QString::fromStdString(signal), "--calibration",
                                    QString::fromStdString(cal), "--tests", "FR", "--rate", "44100"});
  ASSERT_EQ(gen.exitCode, 0) << gen.err;
  ASSERT_TRUE(std::filesystem::exists(cal));
  const std::string slot = dir + "/slot.sav";
  const CliRun r = check::RunCli({"analyze", QString::fromStdString(cal), "--tests", "FR", "--save", QString::fromStdString(slot)});
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_FALSE(std::filesystem::exists(slot));
  EXPECT_EQ(r.out.find("Frequency response"), std::string::npos) << r.out;
}

TEST(CliRecordingCheck, AGeneratedFileIsAnalysedWithTheSelectionAndOptionsItWasMadeWith) {
  const std::string dir = check::tempDir("cli_recording_check_selection");
  const QString signal = QString::fromStdString(dir + "/signal.wav");
  // A THD tone the default options would not look for.
  const CliRun gen = check::RunCli(
      {"generate", "-o", signal, "--tests", "FR,THD", "--rate", "48000", "--format", "24", "--set", "THDF=3000"});
  ASSERT_EQ(gen.exitCode, 0) << gen.err;

  const CliRun plain = check::RunCli({"analyze", signal, "--json"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  const QJsonObject results = Json(plain)["results"].toObject();
  EXPECT_EQ(results.keys(), (QStringList{"FR", "THD"}));
  EXPECT_LT(results["THD"].toObject()["figures"].toObject()["thd"].toArray()[0].toDouble(), 0.001);

  const CliRun same = check::RunCli({"analyze", signal, "--tests", "THD,FR"});
  EXPECT_EQ(same.exitCode, 0) << same.err;

  const CliRun other = check::RunCli({"analyze", signal, "--tests", "FR,NL"});
  EXPECT_EQ(other.exitCode, 2);
  EXPECT_NE(other.err.find("holds the test signal of FR, THD; --tests asks for FR, NL"), std::string::npos) << other.err;
  EXPECT_EQ(other.out.find("Frequency response"), std::string::npos);
}

}  // namespace
}  // namespace tsaa
