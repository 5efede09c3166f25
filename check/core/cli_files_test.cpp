// SPDX-License-Identifier: GPL-3.0-or-later
// tsaa-cli on files, end to end: show, report, subtract, mic, spectrum, and
// analyze with --save, --report and --limits.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sstream>
#include <utility>

#include "app/report/html_report.h"
#include "app/results/result_file.h"
#include "app/run/wav_file.h"
#include "plot_test_support.h"
#include "result_fixture.h"
#include "support/check_paths.h"
#include "support/cli_runner.h"
#include "support/recording_interaction.h"

namespace tsaa {
namespace {

using check::CliRun;

// This uses `RunCli`'s default time-out and adds no `--config`. Commands that read settings pass
// one explicitly.
CliRun Cli(const QStringList& args) { return check::RunCli(args); }


class CliFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The `"cli_files_"` prefix keeps these directories apart from other suites' tests of the same
    // name.
    dir_ = check::tempDir(std::string("cli_files_") +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  // `Path` gives the `QString` form for command-line arguments; `P` gives the `std::string` form
  // for the C++ file functions. Both join the directory and the name.
  QString Path(const std::string& name) const { return QString::fromStdString(dir_ + "/" + name); }
  std::string P(const std::string& name) const { return dir_ + "/" + name; }
  // Writes a slot as a result file.
  void Save(const std::string& name, const ResultSet& slot, const std::string& device) {
    ResultFileHeader h;
    h.deviceName = device;
    h.conditions = "loop";
    // `PolarityFlags{0, 1}` shows up as `"right": true` in `show --json` and as
    // `"correct/inverted"` in the report. An `ASSERT` here returns only from `Save`, not from the
    // calling test.
    ASSERT_TRUE(WriteResultFile(P(name), h, slot, PolarityFlags{0, 1}));
  }
  ResultSet Load(const std::string& name) {
    ResultSet set;
    PolarityFlags flags;
    // This is an `EXPECT` because the function returns a value. A failed read is reported, and the
    // test goes on with the set as `ReadResultFile` left it.
    EXPECT_TRUE(ReadResultFile(P(name), set, flags, nullptr, {})) << name;
    return set;
  }
  std::string dir_;
};

TEST_F(CliFiles, ShowAsJsonAndText) {
  const ResultSet slot = fixture::FullSlot("Card A");
  Save("a.sav", slot, "Card A");
  const CliRun j = Cli({"show", Path("a.sav"), "--json"});
  ASSERT_EQ(j.exitCode, 0) << j.err;
  const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(j.out)).object();
  EXPECT_EQ(root["sampleRate"].toInt(), 44100);
  EXPECT_EQ(root["polarity"].toObject()["right"], QJsonValue(true));
  EXPECT_EQ(root["file"].toObject()["device"].toString(), "Card A");
  const QJsonObject results = root["results"].toObject();
  // The full fixture slot yields nine result entries, one per key.
  EXPECT_EQ(results.size(), 9);
  const QJsonObject thd = results["THD"].toObject();
  // The JSON summary must be the same string that `Summary()` gives for the stored result.
  EXPECT_EQ(thd["summary"].toString().toStdString(), slot.get(ResultKind::THD)->Summary());
  // Each pair is `[left, right]`, so index 1 reads the right channel.
  EXPECT_NEAR(thd["figures"].toObject()["thdNA"].toArray()[1].toDouble(), 0.0098, 1e-7);

  const CliRun t = Cli({"show", Path("a.sav")});
  ASSERT_EQ(t.exitCode, 0) << t.err;
  EXPECT_NE(t.out.find("Device: Card A\n"), std::string::npos);
  EXPECT_NE(t.out.find("Sampling mode: 16-bit, 44.1 kHz\n"), std::string::npos);

  const CliRun missing = Cli({"show", Path("none.sav")});
  EXPECT_EQ(missing.exitCode, 1);
  // A missing file is a run-time failure: exit 1 and exactly one line on stderr.
  EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1) << missing.err;
}

TEST_F(CliFiles, ReportOfOneOrSeveralFiles) {
  Save("a.sav", fixture::FullSlot("Card A"), "Card A");
  ResultSet b = fixture::FullSlot("Card B");
  // Clearing CT in the second file gives the comparison report the `"N/A"` cell checked below.
  b.clear(int(ResultKind::CT));
  Save("b.sav", b, "Card B");

  const CliRun one = Cli({"report", "-o", Path("one.htm"), Path("a.sav"), "--conditions", "Bench"});
  ASSERT_EQ(one.exitCode, 0) << one.err;
  const std::string page = check::readFile(P("one.htm"));
  // `rfind` from position 0 only matches at the start, so this checks that the page begins with
  // the doctype.
  EXPECT_EQ(page.rfind("<!DOCTYPE html PUBLIC", 0), 0u);
  EXPECT_NE(page.find("<td>Testing device</td>\r\n\t<td>Card A</td>"), std::string::npos);
  EXPECT_NE(page.find("<td>Testing chain</td>\r\n\t<td>Bench</td>"), std::string::npos);
  // The fixture's polarity `{0, 1}` reads as correct left, inverted right.
  EXPECT_NE(page.find("<td>Polarity </td>\r\n\t<td>correct/inverted</td>"), std::string::npos);
  // Images go into a directory named after the report's stem: `one.htm` gives `one/`.
  EXPECT_TRUE(plotcheck::ReadPng(P("one/imdswept.png")).ok);

  const CliRun two = Cli({"report", "-o", Path("two.htm"), Path("a.sav"), Path("b.sav"), "--language", "ru",
                          "--style", "0", "--comments", "Stand 2"});
  ASSERT_EQ(two.exitCode, 0) << two.err;
  const std::string cmp = check::readFile(P("two.htm"));
  EXPECT_NE(cmp.find("<body bgcolor=#D6DBCA>"), std::string::npos);
  EXPECT_NE(cmp.find("Card A<br>\r\nCard B<br>\r\n</h1>"), std::string::npos);
  // The Russian page is written in Windows-1251, so the expected text is encoded the same way
  // before searching the bytes.
  EXPECT_NE(cmp.find(EncodeWindows1251("Тестируемая цепь: External loopback (line-out - line-in)")), std::string::npos);
  EXPECT_NE(cmp.find("<br><br>\r\nStand 2</h4>"), std::string::npos);
  EXPECT_NE(cmp.find("</td><td>N/A</td></tr>\r\n</table>"), std::string::npos);  // crosstalk of Card B
  EXPECT_TRUE(plotcheck::ReadPng(P("two/ct.png")).ok);

  // The missing `-o` and the unknown language are usage errors (exit 2). The uncreatable path
  // below fails only at run time (exit 1).
  EXPECT_EQ(Cli({"report", Path("a.sav")}).exitCode, 2);  // no -o
  EXPECT_EQ(Cli({"report", "-o", Path("x.htm"), Path("a.sav"), "--language", "de"}).exitCode, 2);
  const CliRun bad = Cli({"report", "-o", Path("no/such/dir/x.htm"), Path("a.sav")});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("Cannot create HTML file."), std::string::npos) << bad.err;
}

TEST_F(CliFiles, SubtractAndMicrophone) {
  Save("a.sav", fixture::FullSlot("Card A"), "Card A");
  // Subtracting a file from itself must leave a flat response of zero on every point.
  const CliRun s = Cli({"subtract", Path("a.sav"), Path("a.sav"), "-o", Path("flat.sav")});
  ASSERT_EQ(s.exitCode, 0) << s.err;
  const ResultSet flat = Load("flat.sav");
  const TestData* fr = flat.get(ResultKind::FR);
  ASSERT_TRUE(fr);
  EXPECT_EQ(fr->rating, 0);
  EXPECT_EQ(fr->Summary(), "+0.00, +0.00");
  for (float v : fr->curveData()->levels[1]) ASSERT_NEAR(v, 0.0f, 0.01f);  // stored as 0.01 dB codes
  // Subtraction keeps all nine results of the first file, not just the response.
  EXPECT_EQ(flat.count(), 9);

  ResultSet noFr = fixture::FullSlot("Card B");
  noFr.clear(int(ResultKind::FR));
  Save("b.sav", noFr, "Card B");
  const CliRun refused = Cli({"subtract", Path("a.sav"), Path("b.sav"), "-o", Path("x.sav")});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("No frequency response data to subtract."), std::string::npos) << refused.err;
  // A refused subtraction writes no output file, not even a partial one.
  EXPECT_FALSE(std::filesystem::exists(P("x.sav")));

  // The calibration file gives three points, at 20 Hz, 1000 Hz and 20000 Hz. Its Model and Serial
  // lines become the result name `"M1 #0042"`.
  std::ofstream(P("m.mdf")) << "MDF 1\nmaker\ndate\nModel=M1\nSerial=0042\nx\ny\nPoints=3\nhead\n"
                               "1 20 -2 0\n2 1000 0 0\n3 20000 -4 0\n";
  const CliRun m = Cli({"mic", Path("m.mdf"), "--base", Path("a.sav"), "-o", Path("mic.sav")});
  ASSERT_EQ(m.exitCode, 0) << m.err;
  const ResultSet mic = Load("mic.sav");
  // The microphone file holds only the response built from the calibration, whatever else the base
  // file contains.
  EXPECT_EQ(mic.count(), 1);
  ASSERT_TRUE(mic.get(ResultKind::FR));
  EXPECT_EQ(mic.get(ResultKind::FR)->Name(), "M1 #0042");
  // `b.sav` has no response to serve as the base, so this fails at run time with exit 1.
  EXPECT_EQ(Cli({"mic", Path("m.mdf"), "--base", Path("b.sav"), "-o", Path("y.sav")}).exitCode, 1);
}

TEST_F(CliFiles, SpectrumOfASineAsPngAndCsv) {
  // A Hann-windowed sine of amplitude 0.5 on bin 93 of 4096 reads 0.5 * 0.816.
  const float rate = 44100;
  // The tone sits exactly on bin 93: 93 × 44100 / 4096 ≈ 1001.29 Hz. There is no scalloping loss,
  // so the peak reads the full windowed amplitude.
  const double f = 93.0 * rate / 4096;
  Waveform w(44100, rate);
  for (int i = 0; i < w.count(); ++i) {
    w.left()[i] = float(0.5 * std::sin(2 * std::numbers::pi * f * i / rate));
    // The right channel is a quarter of the left, 20·log10(4) ≈ 12.04 dB lower, which is checked
    // at the peak below.
    w.right()[i] = 0.25f * w.left()[i];
  }
  // Float samples add no quantisation, so the peak level depends only on the window.
  ASSERT_TRUE(WriteWavFile(P("sine.wav"), w, kFormatFloat));
  const CliRun r = Cli({"spectrum", Path("sine.wav"), "-o", Path("s.png"), "--csv", Path("s.csv"), "--fft", "4096",
                        "--window", "hann", "--overlap", "50"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto png = plotcheck::ReadPng(P("s.png"));
  ASSERT_TRUE(png.ok);
  // The image width is fixed at 520, whatever the transform size.
  EXPECT_EQ(png.width, 520);
  std::istringstream csv(check::readFile(P("s.csv")));
  std::string line;
  std::getline(csv, line);
  EXPECT_EQ(line, "frequency_hz,left_db,right_db");
  int rows = 0, peakRow = -1;
  double peak = -1000, peakRight = 0, peakFreq = 0;
  while (std::getline(csv, line)) {
    double fr = 0, l = 0, rt = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf", &fr, &l, &rt), 3) << line;
    if (l > peak) {
      peak = l;
      peakRight = rt;
      peakRow = rows;
      peakFreq = fr;
    }
    ++rows;
  }
  // A 4096-point transform gives 4096 / 2 + 1 = 2049 rows, from DC to Nyquist, one per bin.
  EXPECT_EQ(rows, 2049);
  // Rows are bins, so the strongest left row must be row 93, the bin the tone was placed on.
  EXPECT_EQ(peakRow, 93);
  EXPECT_NEAR(peakFreq, f, 0.01);
  // Worked value: 0.5 × 0.5 / √(3/8) ≈ 0.408, which is about -7.78 dB.
  const double expected = 20 * std::log10(0.5 * 0.5 / std::sqrt(3.0 / 8));
  EXPECT_NEAR(peak, expected, 0.01);
  EXPECT_NEAR(peakRight, expected - 20 * std::log10(4.0), 0.01);

  // The dialog's lists only, and a file shorter than the transform.
  EXPECT_EQ(Cli({"spectrum", Path("sine.wav"), "-o", Path("x.png"), "--overlap", "60"}).exitCode, 2);
  EXPECT_EQ(Cli({"spectrum", Path("sine.wav"), "-o", Path("x.png"), "--fft", "1000"}).exitCode, 2);
  EXPECT_EQ(Cli({"spectrum", Path("sine.wav"), "-o", Path("x.png"), "--window", "hann", "--pad", "3"}).exitCode, 2);
  // The file is too short for the transform, so this is a run-time failure. The check below makes
  // sure no image is left behind.
  const CliRun tooShort = Cli({"spectrum", Path("sine.wav"), "-o", Path("x.png"), "--fft", "65536"});
  EXPECT_EQ(tooShort.exitCode, 1);
  EXPECT_FALSE(tooShort.err.empty());
  EXPECT_FALSE(std::filesystem::exists(P("x.png")));
}

TEST_F(CliFiles, AnalyzeSavesReportsAndChecksLimits) {
  const QString config = Path("Tsaa.conf");
  // The config file does not exist yet, so generation and analysis both run on default settings.
  ASSERT_EQ(Cli({"generate", "-o", Path("sig.wav"), "--tests", "NL,THD", "--config", config}).exitCode, 0);
  // The `null` in the `thdN` pair leaves the right channel unbounded. NL `rmsA` must lie between
  // -200 and -80.
  std::ofstream(P("pass.json")) << R"({"THD": {"thd": {"max": 0.01}, "thdN": {"max": [0.01, null]}},
                                       "NL": {"rmsA": {"max": -80, "min": -200}}})";
  // The `"[ALSA]"` prefix of `--name` shows up as the report's interface, and the name becomes
  // each result's name.
  const CliRun a = Cli({"analyze", Path("sig.wav"), "--tests", "NL,THD", "--config", config, "--save", Path("a.sav"),
                        "--report", Path("a.htm"), "--name", "[ALSA] Loop", "--limits", Path("pass.json")});
  ASSERT_EQ(a.exitCode, 0) << a.err;
  const ResultSet saved = Load("a.sav");
  // Only the two tests that were run are saved.
  EXPECT_EQ(saved.count(), 2);
  ASSERT_TRUE(saved.get(ResultKind::THD));
  EXPECT_EQ(saved.get(ResultKind::THD)->Name(), "[ALSA] Loop");
  const std::string page = check::readFile(P("a.htm"));
  EXPECT_NE(page.find("<td>Interface</td>\r\n\t<td>ALSA</td>"), std::string::npos);
  EXPECT_TRUE(plotcheck::ReadPng(P("a/thd.png")).ok);

  // A left bound of 1e-7 cannot be met, and a right bound of 1 cannot be missed. CT is bounded but
  // was not run.
  std::ofstream(P("fail.json")) << R"({"THD": {"thd": {"max": [0.0000001, 1]}}, "CT": {"crosstalk1k": {"max": -60}}})";
  const CliRun f = Cli({"analyze", Path("sig.wav"), "--tests", "NL,THD", "--config", config, "--limits",
                        Path("fail.json")});
  // Exit 3 marks failed limits, apart from 1 (run-time failure) and 2 (usage error).
  EXPECT_EQ(f.exitCode, 3) << f.err;
  EXPECT_NE(f.err.find("limit failed: THD thd left = "), std::string::npos) << f.err;
  // The right channel passes its bound, so it is not reported.
  EXPECT_EQ(f.err.find("THD thd right"), std::string::npos) << f.err;
  EXPECT_NE(f.err.find("limit failed: CT: no result"), std::string::npos) << f.err;
  // The results are printed even though the limits fail.
  EXPECT_FALSE(f.out.empty());  // the results are printed all the same

  // An unknown figure name is a usage error, and the message names it.
  std::ofstream(P("bad.json")) << R"({"THD": {"thdd": {"max": 1}}})";
  const CliRun b = Cli({"analyze", Path("sig.wav"), "--config", config, "--limits", Path("bad.json")});
  EXPECT_EQ(b.exitCode, 2);
  EXPECT_NE(b.err.find("thdd"), std::string::npos) << b.err;
}

// The noise test of a 16-bit file holds its own TPDF dither: RMS half an LSB,
// -96.33 dB, of which 20 Hz - 20 kHz keeps 19980/24000 at 48000 Hz: -97.12 dB.
// A-weighting takes off the mean power gain of the curve over that band, worked
// out offline by numerical integration: -2.048 dB for the IEC 61672-1 curve,
// -1.051 dB for the legacy table ("LegacyAWeighting").
TEST_F(CliFiles, NoiseOfA16BitFileWithEitherWeighting) {
  const QString config = Path("Tsaa.conf");
  // The file is generated at 48000 Hz and 16 bits, so its own dither sets the noise floor the
  // comment above works out.
  ASSERT_EQ(Cli({"generate", "-o", Path("nl16.wav"), "--tests", "NL", "--rate", "48000", "--format", "16", "--config",
                 config})
                .exitCode,
            0);
  // Each pass pairs the `LegacyAWeighting` value with the weighting loss expected for it.
  for (const auto& [legacy, loss] : {std::pair{"0", -2.048}, std::pair{"1", -1.051}}) {
    const CliRun r = Cli({"analyze", Path("nl16.wav"), "--tests", "NL", "--config", config, "--set",
                          QString("LegacyAWeighting=") + legacy, "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QJsonObject figures = QJsonDocument::fromJson(QByteArray::fromStdString(r.out))
                                    .object()["results"].toObject()["NL"].toObject()["figures"].toObject();
    for (int c = 0; c < 2; ++c) {
      const double rms = figures["rms"].toArray()[c].toDouble();
      const double rmsA = figures["rmsA"].toArray()[c].toDouble();
      // The unweighted figure is the same for both settings. Only the A-weighted figure may move.
      EXPECT_NEAR(rms, -97.12, 0.1) << legacy;
      // The difference `rmsA - rms` isolates the weighting loss from the noise level itself.
      EXPECT_NEAR(rmsA - rms, loss, 0.05) << legacy;
    }
  }
  // A value that is neither 0 nor 1 is refused as a usage error.
  EXPECT_EQ(Cli({"analyze", Path("nl16.wav"), "--tests", "NL", "--config", config, "--set", "LegacyAWeighting=maybe"})
                .exitCode,
            2);
}

// A figure that was not measured passes no limit that names it: a band
// without a response point (1000 - 1010 Hz) and an 8-bit recording that loses
// the -60 dB dynamic range tone. Their results say so: "-", no rating, null.
TEST_F(CliFiles, UnmeasuredFiguresFailEveryLimitNamingThem) {
  const QString config = Path("Tsaa.conf");
  // Format 33 gives float samples, so the file keeps every tone until the rounding below.
  ASSERT_EQ(Cli({"generate", "-o", Path("float.wav"), "--tests", "FR,DR", "--format", "33", "--config", config})
                .exitCode,
            0);
  // A device with an 8-bit converter and no dither.
  WavReader reader;
  Waveform w = reader.Read(P("float.wav"));
  for (float* ch : {w.left(), w.right()})
    for (int32_t i = 0; i < w.count(); ++i) ch[i] = std::round(ch[i] * 128.0f) / 128.0f;
  ASSERT_TRUE(WriteWavFile(P("eight.wav"), w, kFormatFloat));
  std::ofstream(P("band.json")) << R"({"FR": {"minBand": {"min": -1}, "maxBand": {"max": 1}},
                                       "DR": {"drA": {"min": 60}}})";
  // `FR_LF` and `FR_HF` narrow the band to 1000–1010 Hz, where the response holds no point.
  const CliRun r = Cli({"analyze", Path("eight.wav"), "--tests", "FR,DR", "--config", config, "--set", "FR_LF=1000",
                        "--set", "FR_HF=1010", "--limits", Path("band.json"), "--json"});
  // Figures that were not measured make the limits fail (exit 3), not the run.
  EXPECT_EQ(r.exitCode, 3) << r.err;
  // DR is reported per channel, so both channels fail. FR's band figures are single values, so
  // each fails once.
  for (const char* failure : {"limit failed: FR minBand: no measurement", "limit failed: FR maxBand: no measurement",
                              "limit failed: DR drA left: no measurement", "limit failed: DR drA right: no measurement"})
    EXPECT_NE(r.err.find(failure), std::string::npos) << failure << "\n" << r.err;
  const QJsonObject results = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object()["results"].toObject();
  for (const char* key : {"FR", "DR"}) {
    const QJsonObject entry = results[key].toObject();
    EXPECT_EQ(entry["summary"].toString(), "-") << key;
    EXPECT_TRUE(entry["rating"].isNull()) << key;
    EXPECT_TRUE(entry["ratingText"].isNull()) << key;
  }
  // An unmeasured figure is JSON null: FR's as a single value, DR's per channel.
  EXPECT_TRUE(results["FR"].toObject()["figures"].toObject()["minBand"].isNull());
  EXPECT_TRUE(results["DR"].toObject()["figures"].toObject()["drA"].toArray()[0].isNull());
}

}  // namespace
}  // namespace tsaa
