// SPDX-License-Identifier: GPL-3.0-or-later
// What tsaa-cli gives scripts and people: the versioned JSON with units, the
// curves as CSV files that agree with it, text with units, the conventions of
// a Linux tool (--version, help, "-" for standard output), graphs in any size
// and as vector files, and a progress bar on a terminal only.

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QXmlStreamReader>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <set>
#include <sstream>

#include "app/run/wav_file.h"
#include "plot_test_support.h"
#include "support/check_paths.h"
#include "support/cli_runner.h"

namespace tsaa {
namespace {

using check::CliRun;

// Shorthand for the shared runner with its default arguments; the tests that need their own
// environment call check::RunCli directly.
CliRun Cli(const QStringList& args) { return check::RunCli(args); }
// Counts newline characters only, so "a\nb\n" gives 2 and a last line without '\n' is not counted;
// the tests compare these counts exactly.
int Lines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

// A parse error is recorded as a non-fatal failure that shows the first 300 characters of the
// text. The function still returns doc.object(), which is empty after a failed parse, so later
// lookups yield undefined values and fail one by one instead of aborting.
QJsonObject ParseJson(const std::string& text) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << text.substr(0, 300);
  return doc.object();
}

// The header is kept as the raw first line for exact string comparison, and every later line
// becomes a row of numbers.
struct Csv {
  std::string header;
  std::vector<std::vector<double>> rows;
};

// Cells are split on ',' and read with strtod without an end pointer, so a cell such as "-" or an
// empty cell reads as 0. A line "100,-3.5,-3.6" gives {100, -3.5, -3.6}. A final newline does not
// add an empty row.
Csv ReadCsv(const std::string& path) {
  Csv c;
  std::istringstream in(check::readFile(path));
  std::getline(in, c.header);
  std::string line;
  while (std::getline(in, line)) {
    c.rows.emplace_back();
    std::istringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, ',')) c.rows.back().push_back(std::strtod(cell.c_str(), nullptr));
  }
  return c;
}

// Runs tsaa-cli with a pseudo-terminal as its stdin, stdout and stderr.
struct TerminalRun {
  // Stays -1 when forkpty fails. It becomes -2 when the child did not exit normally, for example
  // when a signal killed it.
  int exitCode = -1;
  std::string output;
};

// argv[0] is the program path and the rest are the given arguments. The char pointers point into
// `all`, which lives until execv has been called. forkpty gives the child the pseudo-terminal as
// its controlling terminal on all three standard streams, so stdout and stderr arrive mixed in one
// output string.
TerminalRun RunOnTerminal(const std::vector<std::string>& args) {
  TerminalRun r;
  const std::string program = check::cliPath();
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // std::string::data() returns a non-const char* here, which execv's argument type requires.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  int master = -1;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 120;
  // The child sees a terminal of 24 rows by 120 columns.
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return r;
  if (pid == 0) {
    // execv returns only on failure. _exit then ends the child without running atexit handlers or
    // flushing the stdio buffers it copied from the test process.
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  char buffer[4096];
  // Reading until the child closes its side keeps the pseudo-terminal buffer drained, so a child
  // that writes a lot never blocks on a full buffer.
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0)
      r.output.append(buffer, size_t(n));
    else if (n < 0 && errno == EINTR)
      continue;
    else
      break;  // EIO once the child has gone
  }
  int status = 0;
  // The wait comes after the reading loop, so it only reaps a child that has already finished
  // writing.
  waitpid(pid, &status, 0);
  close(master);
  // WEXITSTATUS is read only after WIFEXITED has confirmed a normal exit.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
  return r;
}

// One generated signal of all nine tests, analysed once with every output.
class CliOutput : public ::testing::Test {
 protected:
  // Runs once before the suite's tests. It generates a signal with the default tests, then
  // analyses it once with JSON, CSV and saved-slot outputs. Later tests only read out.json, csv/,
  // slot.sav and run_'s captured streams, so nothing written here may be changed by them.
  static void SetUpTestSuite() {
    dir_ = check::tempDir("cli_output");
    config_ = dir_ + "/Tsaa.conf";
    // The same config path is passed to generate and to analyze, and later runs add it through
    // WithConfig.
    const CliRun g = Cli({"generate", "-o", Q("signal.wav"), "--config", QString::fromStdString(config_)});
    ASSERT_EQ(g.exitCode, 0) << g.err;
    run_ = Cli({"analyze", Q("signal.wav"), "--config", QString::fromStdString(config_), "--json=" + Q("out.json"),
                "--csv", Q("csv"), "--save", Q("slot.sav")});
    ASSERT_EQ(run_.exitCode, 0) << run_.err;
  }
  // Q and P give the same path inside the suite's temporary folder, as QString for command lines
  // and as std::string for file reads.
  static QString Q(const std::string& name) { return QString::fromStdString(dir_ + "/" + name); }
  static std::string P(const std::string& name) { return dir_ + "/" + name; }
  static QStringList WithConfig(QStringList args) { return args << "--config" << QString::fromStdString(config_); }
  // These statics are shared by every test of the fixture and are assigned only in SetUpTestSuite.
  static inline std::string dir_, config_;
  static inline CliRun run_;
};

TEST_F(CliOutput, JsonNamesItsSchemaProgramInputAndEveryUnit) {
  const QJsonObject root = ParseJson(check::readFile(P("out.json")));
  EXPECT_EQ(root["schemaVersion"].toInt(), 1);
  EXPECT_EQ(root["program"].toString(), "tsaa-cli");
  // The same version string is also checked in the --version output and in the manual page, so all
  // three must change together.
  EXPECT_EQ(root["version"].toString(), "6.0.4");
  EXPECT_EQ(root["command"].toString(), "analyze");
  // A timestamp with a "Z" suffix parses to a QDateTime whose timeSpec is UTC; a local time would
  // fail the next check.
  const QDateTime created = QDateTime::fromString(root["createdUtc"].toString(), Qt::ISODate);
  ASSERT_TRUE(created.isValid()) << root["createdUtc"].toString().toStdString();
  EXPECT_EQ(created.timeSpec(), Qt::UTC);
  // The absolute difference lets the timestamp lie up to an hour before or after now.
  EXPECT_LT(std::llabs(created.secsTo(QDateTime::currentDateTimeUtc())), 3600);
  const QJsonObject input = root["input"].toObject();
  EXPECT_EQ(input["type"].toString(), "wav");
  EXPECT_EQ(input["path"].toString(), Q("signal.wav"));

  const std::set<QString> known{"dB", "dB(A)", "dBFS", "%"};
  const QJsonObject results = root["results"].toObject();
  // There is one entry per test of the generated signal, nine in all.
  ASSERT_EQ(results.size(), 9);
  for (const QString& key : results.keys()) {
    const QJsonObject r = results[key].toObject();
    EXPECT_FALSE(r["title"].toString().isEmpty()) << key.toStdString();
    EXPECT_TRUE(known.count(r["summaryUnit"].toString())) << key.toStdString();
    const QJsonObject figures = r["figures"].toObject(), units = r["units"].toObject();
    // QJsonObject::keys() is sorted, so equal lists mean every figure has a unit and every unit
    // has a figure.
    EXPECT_EQ(figures.keys(), units.keys()) << key.toStdString();
    for (const QString& name : units.keys())
      EXPECT_TRUE(known.count(units[name].toString())) << key.toStdString() << "." << name.toStdString();
  }
  const QJsonObject nl = results["NL"].toObject()["units"].toObject();
  EXPECT_EQ(nl["rmsA"].toString(), "dB(A)");
  EXPECT_EQ(nl["peak"].toString(), "dBFS");
  EXPECT_EQ(results["THD"].toObject()["units"].toObject()["thd"].toString(), "%");
  EXPECT_EQ(results["CT"].toObject()["units"].toObject()["crosstalk1k"].toString(), "dB");
}

TEST_F(CliOutput, TextCarriesUnitsAndTheThdPlusNoiseLine) {
  const QJsonObject results = ParseJson(check::readFile(P("out.json")))["results"].toObject();
  // Searching for "\n" + start matches only at the start of a line, and the trailing space in "FR
  // " keeps it from matching "FRS" or "THD+N". If the line is missing, the lambda returns an empty
  // string, so the callers' finds fail instead of crashing.
  auto line = [&](const std::string& start) {
    const size_t at = run_.out.find("\n" + start);
    EXPECT_NE(at, std::string::npos) << start << "\n" << run_.out;
    return at == std::string::npos ? std::string() : run_.out.substr(at + 1, run_.out.find('\n', at + 1) - at - 1);
  };
  auto summary = [&](const char* key) { return results[key].toObject()["summary"].toString().toStdString(); };
  // The printed summary must be followed by its unit with a space on each side.
  EXPECT_NE(line("FR ").find(summary("FR") + " dB "), std::string::npos);
  EXPECT_NE(line("NL ").find(summary("NL") + " dB(A) "), std::string::npos);
  EXPECT_NE(line("DR ").find(summary("DR") + " dB(A) "), std::string::npos);
  EXPECT_NE(line("THD ").find(summary("THD") + " % "), std::string::npos);
  EXPECT_NE(line("CT ").find(summary("CT") + " dB "), std::string::npos);
  // THD + noise: 20 log10 of the mean A-weighted THD + N, from the JSON's percentages.
  const QJsonArray thdNA = results["THD"].toObject()["figures"].toObject()["thdNA"].toArray();
  // Both percentages are averaged and turned into a ratio. For example, 0.01 % and 0.03 % give a
  // mean of 0.02 %, which is 2e-4, and 20 log10(2e-4) is about -73.98 dB.
  const double db = 20 * std::log10((thdNA[0].toDouble() + thdNA[1].toDouble()) / 2 / 100);
  const std::string plusNoise = line("THD+N ");
  double printed = 0;
  // The pointer starts at the space before the first minus sign. %lf skips that space and reads
  // the signed number.
  ASSERT_EQ(std::sscanf(plusNoise.c_str() + plusNoise.find(" -"), "%lf", &printed), 1) << plusNoise;
  // The tolerance allows the 0.05 dB rounding of a figure printed with one decimal.
  EXPECT_NEAR(printed, db, 0.051) << plusNoise;
  EXPECT_NE(plusNoise.find(" dB(A) "), std::string::npos) << plusNoise;
  // Expects two lines besides the nine result rows and the THD+N row.
  EXPECT_EQ(Lines(run_.out), 2 + 9 + 1) << run_.out;
}

TEST_F(CliOutput, EachCsvReadsBackAndAgreesWithTheJson) {
  const QJsonObject results = ParseJson(check::readFile(P("out.json")))["results"].toObject();
  const QJsonObject root = ParseJson(check::readFile(P("out.json")));
  // The last spectrum bin sits at half the rate, for example 22050 Hz at 44100 Hz.
  const double nyquist = root["sampleRate"].toInt() / 2.0;
  struct Case {
    const char* file;
    const char* header;
    bool spectrum;
  };
  const Case cases[] = {
      {"FR.csv", "frequency_hz,left_db,right_db", false},
      {"NL_spectrum.csv", "frequency_hz,left_db,right_db", true},
      {"DR_spectrum.csv", "frequency_hz,left_db,right_db", true},
      {"THD_spectrum.csv", "frequency_hz,left_db,right_db", true},
      {"IMD_spectrum.csv", "frequency_hz,left_db,right_db", true},
      {"CT.csv", "frequency_hz,left_to_right_db,right_to_left_db", false},
      {"SIMD.csv", "frequency_hz,left_db,right_db", false},
      {"FRS.csv", "frequency_hz,response_db,thd_db", false},
      {"THDAC.csv", "frequency_hz,thd_threshold1_db,thd_threshold2_db", false},
  };
  // The folder must hold exactly the nine files listed, with no extras.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(P("csv")), std::filesystem::directory_iterator()), 9);
  for (const Case& c : cases) {
    const Csv csv = ReadCsv(P("csv/") + c.file);
    EXPECT_EQ(csv.header, c.header) << c.file;
    ASSERT_GE(csv.rows.size(), 10u) << c.file;
    for (const auto& row : csv.rows) ASSERT_EQ(row.size(), 3u) << c.file;
    // Frequencies must rise strictly, so a repeated frequency fails.
    for (size_t i = 1; i < csv.rows.size(); ++i) ASSERT_GT(csv.rows[i][0], csv.rows[i - 1][0]) << c.file;
    if (c.spectrum) {
      // One row per bin from 0 Hz to half the rate: a power of two plus one.
      const size_t n = csv.rows.size() - 1;
      // A power of two has a single bit set, so n & (n - 1) is zero. For example, 4097 rows give n
      // = 4096, and 4096 & 4095 = 0.
      EXPECT_EQ(n & (n - 1), 0u) << c.file;
      // The comparison is exact because the first bin must be written as 0 Hz.
      EXPECT_EQ(csv.rows.front()[0], 0.0) << c.file;
      EXPECT_NEAR(csv.rows.back()[0], nyquist, 1e-6) << c.file;
    }
  }
  // The swept-sine figures are the extremes of the response column over
  // 40 Hz .. 15 kHz and 80 Hz .. 12 kHz.
  const Csv frs = ReadCsv(P("csv/FRS.csv"));
  // The sentinels stay in place if no row falls in a band, and the JSON comparison then fails.
  double maxFull = -1e9, minFull = 1e9, maxBand = -1e9, minBand = 1e9;
  for (const auto& row : frs.rows) {
    // The bands are half-open: a row at exactly 15000 Hz or 12000 Hz is left out.
    if (row[0] >= 40 && row[0] < 15000) maxFull = std::max(maxFull, row[1]), minFull = std::min(minFull, row[1]);
    if (row[0] >= 80 && row[0] < 12000) maxBand = std::max(maxBand, row[1]), minBand = std::min(minBand, row[1]);
  }
  const QJsonObject f = results["FRS"].toObject()["figures"].toObject();
  EXPECT_NEAR(f["maxFull"].toDouble(), maxFull, 1e-5);
  EXPECT_NEAR(f["minFull"].toDouble(), minFull, 1e-5);
  EXPECT_NEAR(f["maxBand"].toDouble(), maxBand, 1e-5);
  EXPECT_NEAR(f["minBand"].toDouble(), minBand, 1e-5);
  // Crosstalk at 1 kHz lies on the curve: between its two neighbouring points.
  const Csv ct = ReadCsv(P("csv/CT.csv"));
  const QJsonArray ct1k = results["CT"].toObject()["figures"].toObject()["crosstalk1k"].toArray();
  // The row index does not depend on the channel. It stops at the last row whose successor is at
  // or above 1 kHz. For example, rows at 900, 980 and 1020 Hz stop at 980 Hz, and the figure must
  // lie between the 980 Hz and 1020 Hz values, give or take 1e-4.
  for (int ch = 0; ch < 2; ++ch) {
    size_t i = 0;
    while (i + 1 < ct.rows.size() && ct.rows[i + 1][0] < 1000) ++i;
    // Fails when no row at or above 1 kHz exists to pair with.
    ASSERT_LT(i + 1, ct.rows.size());
    const double a = ct.rows[i][size_t(ch) + 1], b = ct.rows[i + 1][size_t(ch) + 1];
    EXPECT_GE(ct1k[ch].toDouble(), std::min(a, b) - 1e-4) << ch;
    EXPECT_LE(ct1k[ch].toDouble(), std::max(a, b) + 1e-4) << ch;
  }

  // The result file keeps the curves as the file format stores them
  // (frequencies in whole hertz, levels in steps of a few thousandths of a
  // decibel, nothing below -300 dB): `show --csv` writes the same tables.
  const CliRun show = Cli({"show", Q("slot.sav"), "--csv", Q("from_sav"), "--json=" + Q("show.json")});
  ASSERT_EQ(show.exitCode, 0) << show.err;
  for (const Case& c : cases) {
    const Csv fresh = ReadCsv(P("csv/") + c.file), stored = ReadCsv(P("from_sav/") + c.file);
    EXPECT_EQ(stored.header, fresh.header) << c.file;
    ASSERT_EQ(stored.rows.size(), fresh.rows.size()) << c.file;
    for (size_t i = 0; i < fresh.rows.size(); ++i) {
      // Half a hertz of tolerance covers frequencies stored in whole hertz.
      ASSERT_NEAR(stored.rows[i][0], fresh.rows[i][0], 0.5) << c.file << " row " << i;
      for (size_t col = 1; col < 3; ++col)
        if (fresh.rows[i][col] > -300) ASSERT_NEAR(stored.rows[i][col], fresh.rows[i][col], 0.005) << c.file << " row " << i;
    }
  }
  const QJsonObject shown = ParseJson(check::readFile(P("show.json")));
  // Input that comes from a saved slot is typed "results" rather than "wav".
  EXPECT_EQ(shown["input"].toObject()["type"].toString(), "results");
  EXPECT_EQ(shown["command"].toString(), "show");
}

// A run whose device cannot be opened says so once, with the driver's words.
TEST_F(CliOutput, AFailedRunPrintsItsErrorOnce) {
  // PULSE_SERVER names a socket path in the temporary folder that nothing in this suite creates,
  // so the pulse device cannot connect.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // ALSA's PulseAudio entry with no server behind it.
  env.insert("PULSE_SERVER", QString::fromStdString("unix:" + P("no-server")));
  // The listing uses the same environment as the run, so the skip below reflects the device the
  // run would use.
  const CliRun list = check::RunCli({"devices"}, 60000, env);
  if (list.out.find("[ALSA] pulse") == std::string::npos) GTEST_SKIP() << "no ALSA PulseAudio entry here";
  const CliRun run = check::RunCli(
      WithConfig({"run", "--mode", "loopback", "--out", "[ALSA] pulse", "--in", "[ALSA] pulse", "--tests", "FR"}), 60000,
      env);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  int ours = 0;
  std::istringstream lines(run.err);
  // rfind(prefix, 0) == 0 is a starts-with test, so only lines that begin with the program name
  // are counted.
  for (std::string line; std::getline(lines, line);) ours += line.rfind("tsaa-cli", 0) == 0 ? 1 : 0;
  EXPECT_EQ(ours, 1) << run.err;  // alsa-lib's own lines aside
  EXPECT_NE(run.err.find("tsaa-cli: Error: Cannot run tests."), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("DRIVER REPORTED: "), std::string::npos) << run.err;
}

TEST_F(CliOutput, DashIsStandardOutputExceptForReports) {
  // "--json=-" sends the document to standard output. Parsing the whole captured stdout proves
  // nothing else was printed there.
  const CliRun dash = Cli(WithConfig({"analyze", Q("signal.wav"), "--json=-"}));
  ASSERT_EQ(dash.exitCode, 0) << dash.err;
  const QJsonObject root = ParseJson(dash.out);  // nothing but the document
  EXPECT_EQ(root["results"].toObject().keys(), ParseJson(check::readFile(P("out.json")))["results"].toObject().keys());

  struct Refused {
    QStringList args;
    const char* says;
  };
  // Each refused argument must give exit status 2 and exactly one stderr line containing the
  // quoted words.
  const Refused refused[] = {
      {{"analyze", Q("signal.wav"), "--report", "-"}, "--report needs a file name"},
      {{"report", "-o", "-", Q("slot.sav")}, "-o needs a file name"},
      {{"analyze", Q("signal.wav"), "--csv", "-"}, "--csv takes a folder"},
      {{"analyze", Q("signal.wav"), "--json="}, "--json= needs a file name"},
      {{"spectrum", Q("signal.wav"), "-o", Q("x.png"), "--size", "12x"}, "--size takes WIDTHxHEIGHT"},
      {{"spectrum", Q("signal.wav"), "-o", Q("x.png"), "--size", "100x100"}, "--size: the width must be"},
  };
  for (const Refused& r : refused) {
    const CliRun run = Cli(WithConfig(r.args));
    EXPECT_EQ(run.exitCode, 2) << r.says;
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
  }
  // Checks that none of the runs above created a file literally named "-" in the current
  // directory.
  EXPECT_FALSE(std::filesystem::exists("-"));
}

// The example in docs/json.md is real output: it parses, and it and the
// program's own document hold exactly the documented keys.
TEST_F(CliOutput, DocumentedJsonMatchesTheProgram) {
  const std::string doc = check::readFile(check::sourceDir() + "/docs/json.md");
  // "```json\n" is 8 characters long, hence the offset of 8 to reach the first byte of the
  // example.
  const size_t start = doc.find("```json\n");
  ASSERT_NE(start, std::string::npos);
  // The closing fence is searched for only after the opening fence, so the opening fence cannot
  // match it.
  const size_t end = doc.find("\n```", start + 8);
  ASSERT_NE(end, std::string::npos);
  const QJsonObject example = ParseJson(doc.substr(start + 8, end - start - 8));
  const QJsonObject actual = ParseJson(check::readFile(P("out.json")));

  // QJsonObject::keys() returns keys in sorted order, so these lists are written alphabetically
  // and must match exactly.
  const QStringList topKeys{"bits",      "command", "createdUtc", "input",         "polarity", "program",
                            "recording", "results", "sampleRate", "schemaVersion", "version",  "warnings"};
  const QStringList entryKeys{"figures", "rating", "ratingText", "summary", "summaryUnit", "title", "units"};
  // The example and the real output go through the same key checks.
  for (const QJsonObject* root : {&example, &actual}) {
    EXPECT_EQ(root->keys(), topKeys);
    EXPECT_EQ((*root)["input"].toObject().keys(), (QStringList{"path", "type"}));
    EXPECT_EQ((*root)["polarity"].toObject().keys(), (QStringList{"left", "right"}));
    EXPECT_EQ((*root)["recording"].toObject().keys(),
              (QStringList{"clipped", "clockOffsetPpm", "dropouts", "emptyChannels", "matchesSelection"}));
    const QJsonObject results = (*root)["results"].toObject();
    EXPECT_EQ(results.keys(), (QStringList{"CT", "DR", "FR", "FRS", "IMD", "NL", "SIMD", "THD", "THDAC"}));
    for (const QString& key : results.keys()) {
      const QJsonObject entry = results[key].toObject();
      EXPECT_EQ(entry.keys(), entryKeys) << key.toStdString();
      // The example's unit strings must equal the program's, entry by entry.
      EXPECT_EQ(entry["units"].toObject(), actual["results"].toObject()[key].toObject()["units"].toObject())
          << key.toStdString();
      EXPECT_EQ(entry["figures"].toObject().keys(),
                actual["results"].toObject()[key].toObject()["figures"].toObject().keys())
          << key.toStdString();
    }
  }
  EXPECT_EQ(example["schemaVersion"].toInt(), 1);
  EXPECT_EQ(example["version"], actual["version"]);
  // Every key of the document has its row in the tables.
  for (const QString& key : topKeys + entryKeys)
    EXPECT_NE(doc.find("| `" + key.toStdString() + "` |"), std::string::npos) << key.toStdString();
}

TEST(CliConventions, VersionAndHelpAnswerAndExitZero) {
  for (const char* flag : {"--version", "-V"}) {
    const CliRun v = Cli({flag});
    EXPECT_EQ(v.exitCode, 0);
    EXPECT_EQ(v.out, "tsaa-cli 6.0.4\n");
    EXPECT_TRUE(v.err.empty()) << v.err;
  }
  for (const char* command : {"analyze", "run", "show", "spectrum", "report", "generate", "devices"}) {
    const CliRun viaHelp = Cli({"help", command});
    EXPECT_EQ(viaHelp.exitCode, 0) << command;
    // The usage line must begin the output, and the command name must be followed by a space.
    EXPECT_EQ(viaHelp.out.rfind(std::string("Usage: tsaa-cli ") + command + " ", 0), 0u) << viaHelp.out;
    const CliRun viaFlag = Cli({command, "--help"});
    EXPECT_EQ(viaFlag.exitCode, 0) << command;
    // "help CMD" and "CMD --help" must print identical text.
    EXPECT_EQ(viaFlag.out, viaHelp.out);
  }
  EXPECT_NE(Cli({"help", "analyze"}).out.find("--csv DIR"), std::string::npos);
  const CliRun unknown = Cli({"help", "frobnicate"});
  EXPECT_EQ(unknown.exitCode, 2);
  // An unknown topic gives exit status 2 and one line on stderr.
  EXPECT_EQ(Lines(unknown.err), 1);
  const CliRun all = Cli({"--help"});
  EXPECT_EQ(all.exitCode, 0);
  EXPECT_NE(all.out.find("Exit status:"), std::string::npos);
}

// Bash completion and the manual page know every command --help lists.
TEST(CliConventions, CompletionAndManualCoverEveryCommand) {
  std::vector<std::string> commands;
  std::istringstream help(Cli({"--help"}).out);
  // A command line in --help is one indented by two spaces and starting with a lower-case letter.
  // The command name runs up to the next space.
  for (std::string line; std::getline(help, line);)
    if (line.size() > 2 && line.rfind("  ", 0) == 0 && std::islower(static_cast<unsigned char>(line[2])))
      commands.push_back(line.substr(2, line.find(' ', 2) - 2));
  ASSERT_GE(commands.size(), 12u);

  // Sources the completion script in a bash run without rc files, sets COMP_WORDS from `words` and
  // the cursor index, calls _tsaa_cli, and prints COMPREPLY one entry per line. In "tsaa-cli ''",
  // index 1 is the empty word.
  auto complete = [](const std::string& words, int cword) {
    QProcess bash;
    const std::string script = "source '" + check::sourceDir() + "/app/resources/completion/tsaa-cli'; COMP_WORDS=(" +
                               words + "); COMP_CWORD=" + std::to_string(cword) +
                               "; _tsaa_cli; printf '%s\\n' \"${COMPREPLY[@]}\"";
    bash.start("bash", {"--norc", "-c", QString::fromStdString(script)});
    // If bash outlives the 20-second wait, only the output produced so far is read.
    bash.waitForFinished(20000);
    return bash.readAllStandardOutput().toStdString();
  };
  const std::string all = complete("tsaa-cli ''", 1);
  for (const std::string& c : commands) EXPECT_NE(all.find(c + "\n"), std::string::npos) << c << "\n" << all;
  EXPECT_EQ(complete("tsaa-cli analyze --cs", 2), "--csv\n");
  EXPECT_EQ(complete("tsaa-cli run --mode ''", 3), "loopback\nplayback\nrecord\n");
  // Within a comma-separated list only the last item is completed, and the earlier items are kept
  // in each reply.
  EXPECT_EQ(complete("tsaa-cli generate --tests FR,TH", 3), "FR,THD\nFR,THDAC\n");

  const std::string manual = check::readFile(check::sourceDir() + "/docs/man/tsaa-cli.1");
  EXPECT_EQ(manual.rfind(".TH TSAA-CLI 1", 0), 0u);
  EXPECT_NE(manual.find("\"tsaa-cli 6.0.4\""), std::string::npos);  // what --version prints
  // A command counts as documented when it has its own .B line or starts a .BI line.
  for (const std::string& c : commands)
    EXPECT_TRUE(manual.find("\n.B " + c + "\n") != std::string::npos ||
                manual.find("\n.BI \"" + c + " ") != std::string::npos)
        << c;
}

TEST(CliGraphs, SpectrumInAnySizeAndAsVectorFiles) {
  const std::string dir = check::tempDir("cli_graphs");
  auto Q = [&](const std::string& n) { return QString::fromStdString(dir + "/" + n); };
  Waveform w(44100, 44100.0f);
  // Fills each channel with a 1 kHz sine at amplitude 0.5, about -6 dBFS, using 44100 as the rate
  // in the phase.
  for (int i = 0; i < w.count(); ++i) w.left()[i] = w.right()[i] = float(0.5 * std::sin(2 * std::numbers::pi * 1000.0 * i / 44100));
  ASSERT_TRUE(WriteWavFile(dir + "/sine.wav", w, kFormatFloat));

  const CliRun png = Cli({"spectrum", Q("sine.wav"), "-o", Q("s.png"), "--size", "800x500"});
  ASSERT_EQ(png.exitCode, 0) << png.err;
  // The PNG header must carry exactly the asked size.
  const auto decoded = plotcheck::ReadPng(dir + "/s.png");
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.width, 800);
  EXPECT_EQ(decoded.height, 500);

  const CliRun svg = Cli({"spectrum", Q("sine.wav"), "-o", Q("s.svg"), "--size", "800x500"});
  ASSERT_EQ(svg.exitCode, 0) << svg.err;
  // Well-formed SVG of the asked size whose curves are vectors, not a picture.
  QXmlStreamReader xml(QByteArray::fromStdString(check::readFile(dir + "/s.svg")));
  int polylines = 0, images = 0;
  QString viewBox;
  // Only start elements are inspected. The viewBox is taken from the svg element, and polyline and
  // image elements are counted along the way.
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == QLatin1String("svg")) viewBox = xml.attributes().value("viewBox").toString();
    polylines += xml.name() == QLatin1String("polyline");
    images += xml.name() == QLatin1String("image");
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_EQ(viewBox, "0 0 800 500");
  EXPECT_GE(polylines, 2);
  EXPECT_EQ(images, 0);

  // The upper-case extension still yields a PDF. No --size is given, so the default size applies.
  const CliRun pdf = Cli({"spectrum", Q("sine.wav"), "-o", Q("s.PDF")});
  ASSERT_EQ(pdf.exitCode, 0) << pdf.err;
  const std::string pdfText = check::readFile(dir + "/s.PDF");
  EXPECT_EQ(pdfText.rfind("%PDF-", 0), 0u);
  // "/MediaBox [0 0 " is 15 characters, so the width and height are read from just past it.
  const size_t box = pdfText.find("/MediaBox [0 0 ");
  ASSERT_NE(box, std::string::npos);
  double pageWidth = 0, pageHeight = 0;
  ASSERT_EQ(std::sscanf(pdfText.c_str() + box + 15, "%lf %lf", &pageWidth, &pageHeight), 2);
  EXPECT_DOUBLE_EQ(pageWidth, 520);  // the graph window's plot, one point per pixel
  EXPECT_DOUBLE_EQ(pageHeight, 353);

  // "-": the table goes to standard output, alone.
  const CliRun table = Cli({"spectrum", Q("sine.wav"), "--csv", "-", "--fft", "4096", "-o", Q("t.png")});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  ASSERT_EQ(Cli({"spectrum", Q("sine.wav"), "--csv", Q("t.csv"), "--fft", "4096"}).exitCode, 0);
  EXPECT_EQ(table.out, check::readFile(dir + "/t.csv"));
  // One header line plus 4096 / 2 + 1 = 2049 bins.
  EXPECT_EQ(Lines(table.out), 1 + 2049);
}

TEST_F(CliOutput, ReportGraphsTakeTheAskedSize) {
  // Each report's PNG graphs go into a folder named after the report file without its extension,
  // here plain/ and sized/.
  ASSERT_EQ(Cli(WithConfig({"report", "-o", Q("plain.htm"), Q("slot.sav")})).exitCode, 0);
  const CliRun r = Cli(WithConfig({"report", "-o", Q("sized.htm"), Q("slot.sav"), "--size", "640x400"}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(P("plain"))) {
    if (entry.path().extension() != ".png") continue;
    const auto plain = plotcheck::ReadPng(entry.path().string());
    const auto sized = plotcheck::ReadPng(P("sized/") + entry.path().filename().string());
    ASSERT_TRUE(plain.ok && sized.ok) << entry.path();
    EXPECT_EQ(plain.width, 520) << entry.path();  // the graph window's plot
    EXPECT_EQ(plain.height, 353) << entry.path();
    EXPECT_EQ(sized.width, 640) << entry.path();
    EXPECT_EQ(sized.height, 400) << entry.path();
    ++checked;
  }
  // At least seven PNG pairs must have been compared.
  EXPECT_GE(checked, 7);
}

TEST_F(CliOutput, ProgressBarOnATerminalOnly) {
  // A THD-only file keeps the terminal runs short.
  ASSERT_EQ(Cli(WithConfig({"generate", "-o", Q("thd.wav"), "--tests", "THD"})).exitCode, 0);
  const TerminalRun bar = RunOnTerminal({"analyze", P("thd.wav"), "--tests", "THD", "--config", config_});
  EXPECT_EQ(bar.exitCode, 0) << bar.output;
  EXPECT_NE(bar.output.find("Analyzing recorded test data..."), std::string::npos) << bar.output;
  // A carriage return followed by the ANSI erase-to-end-of-line sequence and '[' marks a progress
  // bar redrawn in place.
  EXPECT_NE(bar.output.find("\r\033[K["), std::string::npos) << bar.output;
  EXPECT_NE(bar.output.find("%"), std::string::npos);

  const TerminalRun quiet =
      RunOnTerminal({"analyze", P("thd.wav"), "--tests", "THD", "--config", config_, "--quiet"});
  // --quiet suppresses both the heading and the bar on a terminal without changing the exit
  // status.
  EXPECT_EQ(quiet.output.find("Analyzing recorded test data..."), std::string::npos) << quiet.output;
  EXPECT_EQ(quiet.output.find("\r\033[K["), std::string::npos);
  EXPECT_EQ(quiet.exitCode, bar.exitCode);

  // Not a terminal: nothing on stderr (the suite's analysis ran through pipes).
  EXPECT_TRUE(run_.err.empty()) << run_.err;
}

}  // namespace
}  // namespace tsaa
