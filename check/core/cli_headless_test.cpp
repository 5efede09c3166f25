// SPDX-License-Identifier: GPL-3.0-or-later
// tsaa-cli as a user runs it: generate a signal, analyse it, read the JSON;
// every failure gives one line on stderr and a non-zero exit.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <fstream>

#include "app/run/wav_file.h"
#include "support/check_paths.h"
#include "support/cli_runner.h"

namespace tsaa {
namespace {

using check::CliRun;

// This adds no `--config`. Tests that need settings wrap their arguments in `WithConfig`.
CliRun Cli(const QStringList& args) { return check::RunCli(args); }

// Counts newline characters, so a message without a trailing newline counts as zero lines.
int Lines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

class CliHeadless : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = check::tempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The config path lives in the test's own directory. It exists only if a test writes it;
    // otherwise the defaults apply.
    config_ = dir_ + "/Tsaa.conf";
  }
  QString Path(const std::string& name) const { return QString::fromStdString(dir_ + "/" + name); }
  // The list is taken by value, so the caller's list is not changed by the appended options.
  QStringList WithConfig(QStringList args) const { return args << "--config" << QString::fromStdString(config_); }
  std::string dir_, config_;
};

// The nine result keys, matching the count of nine results checked below.
const char* const kKeys[] = {"FR", "NL", "DR", "THD", "IMD", "CT", "SIMD", "FRS", "THDAC"};

TEST_F(CliHeadless, GenerateThenAnalyzeAllNineAsJson) {
  CliRun g = Cli(WithConfig({"generate", "-o", Path("signal.wav"), "--calibration", Path("cal.wav")}));
  ASSERT_EQ(g.exitCode, 0) << g.err;
  // A successful generation prints nothing at all on stderr.
  EXPECT_TRUE(g.err.empty()) << g.err;
  EXPECT_TRUE(QFile::exists(Path("cal.wav")));
  WavReader cal;
  EXPECT_EQ(cal.Read(dir_ + "/cal.wav").count(), 200000);  // tenfold, 20000 each at 44100

  CliRun a = Cli(WithConfig({"analyze", Path("signal.wav"), "--json"}));
  ASSERT_EQ(a.exitCode, 0) << a.err;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(a.out), &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << a.out;
  const QJsonObject root = doc.object();
  EXPECT_EQ(root["sampleRate"].toInt(), 44100);
  EXPECT_EQ(root["bits"].toInt(), 16);
  // A generated file read back directly is not inverted on either channel. The text output says
  // "normal" for both.
  EXPECT_EQ(root["polarity"].toObject()["left"], QJsonValue(false));
  EXPECT_EQ(root["polarity"].toObject()["right"], QJsonValue(false));
  EXPECT_TRUE(root["warnings"].toArray().isEmpty());

  const QJsonObject results = root["results"].toObject();
  EXPECT_EQ(results.size(), 9);
  for (const char* key : kKeys) {
    const QJsonObject r = results[key].toObject();
    ASSERT_FALSE(r.isEmpty()) << key;
    EXPECT_FALSE(r["summary"].toString().isEmpty()) << key;
    // The fallback of -1 makes a missing or non-numeric rating fail. Every rating must be 0 or
    // more.
    EXPECT_GE(r["rating"].toInt(-1), 0) << key;
    EXPECT_FALSE(r["ratingText"].toString().isEmpty()) << key;
  }
  // Every figure by name: FR's four single values, every other figure a [left, right] pair.
  const std::map<std::string, std::vector<std::string>> figures{
      {"FR", {"minFull", "maxFull", "minBand", "maxBand"}},
      {"NL", {"rms", "rmsA", "peak", "dcOffset"}},
      {"DR", {"dr", "drA", "dcOffset"}},
      {"THD", {"thd", "thdN", "thdNA"}},
      {"IMD", {"imdN", "imdNA"}},
      {"CT", {"crosstalk100", "crosstalk1k", "crosstalk10k"}},
      {"SIMD", {"imd5k", "imd10k", "imd15k"}}};
  for (const auto& [key, names] : figures) {
    const QJsonObject f = results[QString::fromStdString(key)].toObject()["figures"].toObject();
    for (const std::string& name : names) {
      const QJsonValue v = f[QString::fromStdString(name)];
      if (key == "FR") {
        EXPECT_TRUE(v.isDouble()) << key << "." << name;
        // The generated file is read back with no device in between, so each response figure stays
        // within ±0.1 dB.
        EXPECT_LE(std::fabs(v.toDouble()), 0.1) << name;
      } else {
        ASSERT_TRUE(v.isArray()) << key << "." << name;
        EXPECT_EQ(v.toArray().size(), 2) << key << "." << name;
        EXPECT_TRUE(v.toArray()[0].isDouble() && v.toArray()[1].isDouble()) << key << "." << name;
      }
    }
  }
  const QJsonObject noise = results["NL"].toObject()["figures"].toObject();
  for (const QJsonValue v : noise["rmsA"].toArray()) EXPECT_LT(v.toDouble(), -90.0);
  const QJsonObject thd = results["THD"].toObject()["figures"].toObject();
  for (const QJsonValue v : thd["thd"].toArray()) EXPECT_LT(v.toDouble(), 0.005);

  // Text: a line per result with its summary and rating, in catalogue order.
  CliRun text = Cli(WithConfig({"analyze", Path("signal.wav")}));
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("Polarity: left normal, right normal"), std::string::npos) << text.out;
  const QString thdSummary = results["THD"].toObject()["summary"].toString();
  // In the text layout the key is padded to a fixed width and followed by the test's title.
  const size_t thdLine = text.out.find("THD    Total harmonic distortion (THD)");
  ASSERT_NE(thdLine, std::string::npos) << text.out;
  // The line is cut at its newline, so the summary and rating must be on the THD line itself.
  const std::string line = text.out.substr(thdLine, text.out.find('\n', thdLine) - thdLine);
  EXPECT_NE(line.find(thdSummary.toStdString()), std::string::npos) << line;
  EXPECT_NE(line.find(results["THD"].toObject()["ratingText"].toString().toStdString()), std::string::npos) << line;
  EXPECT_EQ(Lines(text.out), 2 + 9 + 1) << text.out;  // and the THD + noise line
}

// The format code comes back as the bit depth: 8, 24 and 32 as integers, 33 for float.
TEST_F(CliHeadless, EveryRateAndFormatRoundTrips) {
  struct Case {
    int rate, format, bits;
  };
  for (const Case& c : {Case{48000, 24, 24}, Case{88200, 32, 32}, Case{96000, 33, 33}, Case{192000, 8, 8},
                        Case{44100, 33, 33}}) {
    const QString file = Path("s" + std::to_string(c.rate) + "_" + std::to_string(c.format) + ".wav");
    CliRun g = Cli(WithConfig({"generate", "-o", file, "--tests", "THD,CT", "--rate", QString::number(c.rate),
                            "--format", QString::number(c.format)}));
    ASSERT_EQ(g.exitCode, 0) << g.err;
    CliRun a = Cli(WithConfig({"analyze", file, "--tests", "THD,CT", "--json"}));
    ASSERT_EQ(a.exitCode, 0) << a.err;
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(a.out)).object();
    EXPECT_EQ(root["sampleRate"].toInt(), c.rate);
    EXPECT_EQ(root["bits"].toInt(), c.bits);
    // `--tests` limits both generation and analysis to the two named results.
    EXPECT_EQ(root["results"].toObject().size(), 2) << c.rate << " " << c.format;
  }
}

TEST_F(CliHeadless, SettingsFileAndOverridesDecideWhatIsGenerated) {
  {
    std::ofstream ini(config_);
    // Every test except THD is disabled. No THD line is needed, because it stays on.
    ini << "[EnabledTests]\nFR=0\nNL=0\nDR=0\nIMD=0\nCT=0\nSIMD=0\nFRS=0\nTHDAC=0\n";
  }
  // The override changes the rate for this one call; the test expects `Samp=4800` to give 48000
  // Hz.
  CliRun g = Cli(WithConfig({"generate", "-o", Path("thd.wav"), "--set", "WFOut/Samp=4800"}));
  ASSERT_EQ(g.exitCode, 0) << g.err;
  CliRun a = Cli(WithConfig({"analyze", Path("thd.wav"), "--json"}));
  ASSERT_EQ(a.exitCode, 0) << a.err;
  const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(a.out)).object();
  EXPECT_EQ(root["sampleRate"].toInt(), 48000);
  const QJsonObject results = root["results"].toObject();
  // Only THD is left enabled, so it is the only result in the file.
  EXPECT_EQ(results.keys(), QStringList{"THD"});
}

TEST_F(CliHeadless, FailuresGiveOneLineAndANonZeroExit) {
  CliRun unknownKey = Cli(WithConfig({"generate", "-o", Path("x.wav"), "--tests", "FR,XYZ"}));
  // Unknown test keys, unknown flags and unsupported rates are usage errors: exit 2, one line,
  // naming the fault where it can.
  EXPECT_EQ(unknownKey.exitCode, 2);
  EXPECT_EQ(Lines(unknownKey.err), 1) << unknownKey.err;
  EXPECT_NE(unknownKey.err.find("XYZ"), std::string::npos);

  CliRun badFlag = Cli(WithConfig({"analyze", Path("x.wav"), "--frobnicate"}));
  EXPECT_EQ(badFlag.exitCode, 2);
  EXPECT_EQ(Lines(badFlag.err), 1) << badFlag.err;

  CliRun badRate = Cli(WithConfig({"generate", "-o", Path("x.wav"), "--rate", "22050"}));
  EXPECT_EQ(badRate.exitCode, 2);
  EXPECT_EQ(Lines(badRate.err), 1) << badRate.err;

  CliRun missing = Cli(WithConfig({"analyze", Path("missing.wav")}));
  // A missing input file is a run-time failure (exit 1), and nothing is written to stdout.
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(Lines(missing.err), 1) << missing.err;
  EXPECT_NE(missing.err.find("Cannot open the file"), std::string::npos) << missing.err;
  EXPECT_TRUE(missing.out.empty());

  // 176.4 kHz is analysed like the other five rates; a rate outside them is refused.
  ASSERT_EQ(Cli(WithConfig({"generate", "-o", Path("r176.wav"), "--rate", "176400", "--tests", "THD"})).exitCode, 0);
  EXPECT_EQ(Cli(WithConfig({"analyze", Path("r176.wav")})).exitCode, 0);
  // Writing the 22050 Hz file directly gets past `generate`'s own check, so the analyser's rate
  // check is what refuses it.
  ASSERT_TRUE(WriteWavFile(dir_ + "/r22.wav", Waveform(50000, 22050.0f), 16));
  CliRun refused = Cli(WithConfig({"analyze", Path("r22.wav")}));
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("Unsupported sampling rate"), std::string::npos) << refused.err;

  // This `Waveform` is written without being filled, so analysis finds no sync and fails without
  // printing results.
  ASSERT_TRUE(WriteWavFile(dir_ + "/silence.wav", Waveform(500000, 44100.0f), 16));
  CliRun silence = Cli(WithConfig({"analyze", Path("silence.wav"), "--json"}));
  EXPECT_EQ(silence.exitCode, 1);
  EXPECT_EQ(Lines(silence.err), 1) << silence.err;
  EXPECT_NE(silence.err.find("Cannot find sync signal at the recorded waveform."), std::string::npos) << silence.err;
  EXPECT_TRUE(silence.out.empty());
}

// Only commands that draw load the font system: with its configuration
// missing, fontconfig complains on stderr exactly when it is loaded.
TEST_F(CliHeadless, OnlyCommandsThatDrawLoadTheFonts) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Fontconfig is pointed at a file that does not exist, so it warns on stderr whenever it is
  // loaded. That makes loading visible.
  env.insert("FONTCONFIG_FILE", Path("missing-fonts.conf"));
  // Each call must still succeed. The lambda returns whether fontconfig's warning appeared.
  auto fontsLoaded = [&](const QStringList& args) {
    const CliRun r = check::RunCli(args, 300000, env);
    EXPECT_EQ(r.exitCode, 0) << args.join(' ').toStdString() << ": " << r.err;
    return r.err.find("Fontconfig") != std::string::npos;
  };
  // The order matters: `fr.wav` and `fr.sav` come from the first two calls, and the later ones
  // read them.
  EXPECT_FALSE(fontsLoaded(WithConfig({"generate", "-o", Path("fr.wav"), "--tests", "FR"})));
  EXPECT_FALSE(fontsLoaded(WithConfig({"analyze", Path("fr.wav"), "--save", Path("fr.sav")})));
  EXPECT_FALSE(fontsLoaded({"show", Path("fr.sav")}));
  EXPECT_TRUE(fontsLoaded({"spectrum", Path("fr.wav"), "-o", Path("fr.png")}));
  EXPECT_TRUE(fontsLoaded(WithConfig({"report", "-o", Path("fr.htm"), Path("fr.sav")})));
  // The `--report=path` form is accepted as well as a separate argument, and it loads fonts
  // because a report is drawn.
  EXPECT_TRUE(fontsLoaded(WithConfig({"analyze", Path("fr.wav"), "--report=" + Path("fr2.htm")})));
}

}  // namespace
}  // namespace tsaa
