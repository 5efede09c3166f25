// tsaa-cli on damaged and foreign recordings: a generated signal with a run of
// zeros put into one test exits 4 and names the test, the time and the length;
// a clean one exits 0 with an empty report; a channel without its test signal
// exits 4, named, with no result rated; the calibration signal analysed as a
// test signal fails and saves nothing.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <random>
#include <vector>

#include <sndfile.h>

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

// Five channels: silent, the signal's left and right, noise at -60 dBFS, and
// the left at -80 dB over noise at -120 dBFS; each case takes two of them.
TEST(CliRecordingCheck, AChannelWithoutTheTestSignalIsNamedAndNothingIsRated) {
  const std::string dir = check::tempDir("cli_recording_check_channels");
  const std::string signal = dir + "/signal.wav";
  const CliRun gen =
      check::RunCli({"generate", "-o", QString::fromStdString(signal), "--tests", "THD,SIMD", "--rate", "44100", "--format", "16"});
  ASSERT_EQ(gen.exitCode, 0) << gen.err;
  const std::string five = dir + "/five.wav";
  {
    WavReader reader;
    const Waveform w = reader.Read(signal);
    std::mt19937 gen(11);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    std::vector<float> frames(size_t(w.count()) * 5, 0.0f);
    for (int32_t i = 0; i < w.count(); ++i) {
      float* f = &frames[size_t(i) * 5];
      f[1] = w.left()[i];
      f[2] = w.right()[i];
      f[3] = 1e-3f * noise(gen);
      f[4] = 1e-4f * w.left()[i] + 1e-6f * noise(gen);
    }
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 5;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(five.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(sf_writef_float(file, frames.data(), w.count()), w.count());
    sf_close(file);
  }
  struct Case {
    const char* channels;
    int exitCode;
    const char* empty;  // the channel named, or nullptr
  };
  const Case cases[] = {
      {"1,2", 4, "left"}, {"2,1", 4, "right"}, {"4,3", 4, "left"},
      {"2,3", 0, nullptr}, {"5,3", 0, nullptr},
      // Both tests play the same on both channels: mono wiring and a swapped pair read as the pair.
      {"2,2", 0, nullptr}, {"3,2", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channels);
    const CliRun r = check::RunCli({"analyze", QString::fromStdString(five), "--channels", c.channels, "--tests",
                                    "THD,SIMD", "--json"});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    const QJsonObject root = Json(r);
    const QJsonArray empty = root["recording"].toObject()["emptyChannels"].toArray();
    const QJsonObject results = root["results"].toObject();
    EXPECT_EQ(results.keys(), (QStringList{"SIMD", "THD"}));
    QStringList warnings;
    for (const auto& v : root["warnings"].toArray()) warnings << v.toString();
    if (!c.empty) {
      EXPECT_TRUE(empty.isEmpty());
      EXPECT_TRUE(warnings.isEmpty()) << warnings.join('|').toStdString();
      for (const QString key : {"THD", "SIMD"}) EXPECT_FALSE(results[key].toObject()["rating"].isNull()) << key.toStdString();
      continue;
    }
    ASSERT_EQ(empty.size(), 1);
    EXPECT_EQ(empty[0].toString(), c.empty);
    // The empty channel has no polarity; the other keeps its own.
    const QJsonObject polarity = root["polarity"].toObject();
    const QString other = QString(c.empty) == "left" ? "right" : "left";
    EXPECT_TRUE(polarity[c.empty].isNull());
    EXPECT_TRUE(polarity[other].isBool());
    EXPECT_EQ(warnings, QStringList{QString("The %1 channel of the recording holds no test signal (silent or not connected).")
                                        .arg(c.empty)});
    // The summaries average both channels: none stands, and none is rated.
    for (const QString key : {"THD", "SIMD"}) {
      const QJsonObject entry = results[key].toObject();
      EXPECT_EQ(entry["summary"].toString(), "-") << key.toStdString();
      EXPECT_TRUE(entry["rating"].isNull()) << key.toStdString();
    }
  }
  // The text says it before the results, and the derived THD + noise row is not rated either.
  const CliRun text = check::RunCli({"analyze", QString::fromStdString(five), "--channels", "1,2", "--tests", "THD,SIMD"});
  EXPECT_EQ(text.exitCode, 4);
  EXPECT_NE(text.out.find("Warning: The left channel of the recording holds no test signal (silent or not connected).\n"
                          "THD "),
            std::string::npos)
      << text.out;
  EXPECT_EQ(text.out.find("Excellent"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Polarity: left -, right normal\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("THD+N  THD + Noise                               -   "), std::string::npos) << text.out;

  // A saved slot read back says what the analysis said: the empty channel's figures are no measurements, the
  // other channel's stand.
  const std::string slot = dir + "/slot.sav";
  const CliRun saved = check::RunCli({"analyze", QString::fromStdString(five), "--channels", "1,2", "--tests",
                                      "THD,SIMD", "--save", QString::fromStdString(slot), "--json"});
  EXPECT_EQ(saved.exitCode, 4) << saved.err;
  const QJsonObject analysed = Json(saved)["results"].toObject();
  const CliRun shown = check::RunCli({"show", QString::fromStdString(slot), "--json"});
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  const QJsonObject read = Json(shown)["results"].toObject();
  for (const QString key : {"THD", "SIMD"}) {
    SCOPED_TRACE(key.toStdString());
    EXPECT_EQ(read[key].toObject()["summary"].toString(), "-");
    EXPECT_TRUE(read[key].toObject()["rating"].isNull());
    EXPECT_EQ(read[key].toObject()["figures"], analysed[key].toObject()["figures"]);
  }
  const QJsonArray thd = read["THD"].toObject()["figures"].toObject()["thd"].toArray();
  ASSERT_EQ(thd.size(), 2);
  EXPECT_TRUE(thd[0].isNull());
  EXPECT_NEAR(thd[1].toDouble(), 0.0, 0.01);
  const CliRun shownText = check::RunCli({"show", QString::fromStdString(slot)});
  EXPECT_EQ(shownText.out.find("Excellent"), std::string::npos) << shownText.out;
}

// The response tests from a recording with an empty channel, saved and read back: the curve points that
// channel's signal went into are stored as no measurement, so that 'show' and a report summarise as the
// analysis did. Swept sine and THD at tones measure the left channel alone: an empty right leaves them.
TEST(CliRecordingCheck, ASavedSlotKeepsTheEmptyChannelsCurvesUnmeasured) {
  const std::string dir = check::tempDir("cli_recording_check_curves");
  const std::string signal = dir + "/signal.wav";
  const CliRun gen = check::RunCli(
      {"generate", "-o", QString::fromStdString(signal), "--tests", "FR,FRS,THDAC", "--rate", "44100", "--format", "16"});
  ASSERT_EQ(gen.exitCode, 0) << gen.err;
  const QStringList keys{"FR", "FRS", "THDAC"};
  for (const int empty : {0, 1}) {
    const QString name = empty == 0 ? "left" : "right";
    SCOPED_TRACE(name.toStdString());
    const std::string recording = dir + "/" + name.toStdString() + ".wav";
    {
      WavReader reader;
      Waveform w = reader.Read(signal);
      float* silent = empty == 0 ? w.left() : w.right();
      std::fill(silent, silent + w.count(), 0.0f);
      ASSERT_TRUE(WriteWavFile(recording, w, kFormat24));
    }
    const QString slot = QString::fromStdString(dir + "/" + name.toStdString() + ".sav");
    const CliRun analysed =
        check::RunCli({"analyze", QString::fromStdString(recording), "--tests", "FR,FRS,THDAC", "--save", slot, "--json"});
    ASSERT_EQ(analysed.exitCode, 4) << analysed.err;
    EXPECT_EQ(Json(analysed)["recording"].toObject()["emptyChannels"].toArray(), QJsonArray{name});
    const QJsonObject before = Json(analysed)["results"].toObject();
    const CliRun shown = check::RunCli({"show", slot, "--json"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const QJsonObject read = Json(shown)["results"].toObject();
    for (const QString& key : keys) {
      SCOPED_TRACE(key.toStdString());
      const bool stands = empty == 1 && key != "FR";
      const QJsonObject was = before[key].toObject(), now = read[key].toObject();
      EXPECT_EQ(was["rating"].isNull(), !stands);
      EXPECT_EQ(now["rating"], was["rating"]);
      if (!stands) {
        EXPECT_EQ(was["summary"].toString(), "-");
        EXPECT_EQ(now["summary"].toString(), "-");
      }
      // The response figures span both channels of FR, and the left alone of swept sine: they stand where
      // the channel took no part, to within the curve's 16-bit code.
      const QJsonObject figures = now["figures"].toObject();
      for (const QString& f : figures.keys()) {
        const QJsonValue a = was["figures"].toObject()[f], b = figures[f];
        if (!stands || key == "THDAC") {
          EXPECT_EQ(b.isNull(), key != "THDAC") << f.toStdString();
          EXPECT_EQ(a, b) << f.toStdString();
        } else {
          EXPECT_NEAR(b.toDouble(), a.toDouble(), 0.01) << f.toStdString();
        }
      }
    }
    // The file has no place for "no polarity": it is the channel the slot holds no measurement of. Swept
    // sine and THD at tones cannot tell an empty right channel, FR can.
    const QJsonObject polarity = Json(shown)["polarity"].toObject();
    EXPECT_TRUE(polarity[name].isNull());
    EXPECT_TRUE(polarity[empty == 0 ? "right" : "left"].isBool());
    const CliRun text = check::RunCli({"show", slot});
    EXPECT_NE(text.out.find(empty == 0 ? "Polarity: left -, right normal\n" : "Polarity: left normal, right -\n"),
              std::string::npos)
        << text.out;
    const QString page = QString::fromStdString(dir + "/" + name.toStdString() + ".htm");
    ASSERT_EQ(check::RunCli({"report", "-o", page, slot}).exitCode, 0);
    const std::string html = check::readFile(page.toStdString());
    EXPECT_NE(html.find(empty == 0 ? ">-/correct<" : ">correct/-<"), std::string::npos);
    if (empty == 0) {
      EXPECT_EQ(text.out.find("Excellent"), std::string::npos) << text.out;
      EXPECT_EQ(html.find("Excellent"), std::string::npos);
    }
    // An FRD table of a row without a measurement is refused in words, not written empty.
    for (const int channel : {0, 1}) {
      const QString frd = QString::fromStdString(dir + "/" + name.toStdString() + std::to_string(channel) + ".frd");
      const CliRun table = check::RunCli({"show", slot, "--frd", frd, "--channel", channel == 0 ? "left" : "right"});
      // An empty left channel leaves both FR rows without a measurement (both are relative to the left).
      const bool refused = empty == 0 || channel == 1;
      EXPECT_EQ(table.exitCode, refused ? 1 : 0) << table.err;
      EXPECT_EQ(std::filesystem::exists(frd.toStdString()), !refused);
      if (refused)
        EXPECT_NE(table.err.find(std::string("holds no measurement of the ") + (channel == 0 ? "left" : "right") +
                                 " channel"),
                  std::string::npos)
            << table.err;
    }
    // The curves as a table: "-" wherever the channel's signal went, numbers elsewhere.
    const std::string csv = dir + "/csv_" + name.toStdString();
    ASSERT_EQ(check::RunCli({"show", slot, "--csv", QString::fromStdString(csv)}).exitCode, 0);
    struct Table {
      const char* file;
      std::array<int, 2> dashes;  // columns of "-" when the left, the right channel is empty
    };
    for (const Table& t : {Table{"/FR.csv", {2, 1}}, Table{"/FRS.csv", {2, 0}}, Table{"/THDAC.csv", {2, 0}}}) {
      SCOPED_TRACE(t.file);
      const QStringList lines = QString::fromStdString(check::readFile(csv + t.file)).split('\n', Qt::SkipEmptyParts);
      ASSERT_GT(lines.size(), 5);
      const int dashed = t.dashes[size_t(empty)];
      for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(',');
        ASSERT_EQ(cells.size(), 3);
        for (int c = 1; c < 3; ++c) {
          // Columns are left, right; the FR right column is the one that goes with an empty right channel.
          const bool dash = dashed == 2 || (dashed == 1 && c == 2);
          bool number = false;
          cells[c].toDouble(&number);
          EXPECT_EQ(cells[c] == "-", dash) << lines[i].toStdString();
          EXPECT_EQ(number, !dash) << lines[i].toStdString();
        }
      }
    }
  }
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
