// What tsaa-cli reads besides recordings: limits files, result files and
// settings. A FIFO or a device is refused at once (never waited on), a giant
// is refused by its size, a limits file that is not an object of objects of
// known tests and figures with numeric bounds is refused naming the fault,
// and text from files reaches the terminal with its control characters escaped.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStringList>
#include <filesystem>
#include <fstream>

#include "app/results/result_file.h"
#include "result_fixture.h"
#include "support/check_paths.h"
#include "support/cli_runner.h"
#include "support/recording_interaction.h"

namespace tsaa {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

TEST(CliInputs, FifoDeviceAndGiantAreRefusedAtOnce) {
  const std::string dir = check::tempDir("cli_inputs");
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string giant = dir + "/giant.json";
  std::ofstream(giant).close();
  std::filesystem::resize_file(giant, 17u * 1024 * 1024);  // sparse: no disk used
  const std::string config = dir + "/none.conf";
  const std::string missing = dir + "/missing.wav";
  struct Case {
    QStringList args;
    int exit;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"analyze", Q(missing), "--config", Q(config), "--limits", Q(fifo)}, 2, "not a regular file"},
      {{"analyze", Q(missing), "--config", Q(config), "--limits", "/dev/zero"}, 2, "not a regular file"},
      {{"analyze", Q(missing), "--config", Q(config), "--limits", Q(giant)}, 2, "larger than 16 MB"},
      {{"show", Q(fifo)}, 1, "Cannot read file or invalid save file."},
      {{"show", "/dev/zero"}, 1, "Cannot read file or invalid save file."},
      {{"generate", "-o", Q(dir + "/out.wav"), "--config", Q(fifo)}, 2, "not a regular file"},
      {{"generate", "-o", Q(dir + "/out.wav"), "--config", Q(giant)}, 2, "larger than 16 MB"},
  };
  for (const Case& c : cases) {
    // A reader that waited on the FIFO would be stopped by the time-out (exit -1).
    const check::CliRun r = check::RunCli(c.args, 30000);
    EXPECT_EQ(r.exitCode, c.exit) << c.args.join(' ').toStdString() << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args.join(' ').toStdString() << "\n" << r.err;
  }
}

TEST(CliInputs, LimitsFileFaultsAreNamed) {
  const std::string dir = check::tempDir("limits_faults");
  const std::string missing = dir + "/missing.wav";
  struct Case {
    const char* json;
    const char* message;  // nullptr: accepted (the missing recording then fails with 1)
  };
  const Case cases[] = {
      {R"([{"THD": {"thd": {"max": 1}}}])", "the top level must be an object of tests"},
      {R"("THD")", "at byte"},  // not a document at all for the JSON reader
      {R"({"THD": {"thd": {"max": 1}}, "THD": {"thd": {"min": 0}}})", "the key 'THD' appears twice in one object"},
      {R"({"THD": {"thd": {"max": 1, "max": 2}}})", "the key 'max' appears twice in one object"},
      {R"({"THD": {"thd": {"max": null}}})", "THD.thd.max: a bound must be a number"},
      {R"({"THD": {"thd": {"max": "0.01"}}})", "THD.thd.max: a bound must be a number"},
      {R"({"THD": {"thd": {"max": [0.01, true]}}})", "THD.thd.max: a bound must be a number"},
      {R"({"THD": {"thd": {"max": [0.01]}}})", "THD.thd.max: expected 2 values"},
      {R"({"XYZ": {"thd": {"max": 1}}})", "unknown test 'XYZ'"},
      {R"({"THD": 5})", "'THD' must hold figures"},
      {R"({"THD": {}})", "'THD' holds no figure"},
      {R"({"THD": {"nope": {"max": 1}}})", "test THD has no figure 'nope'"},
      {R"({"THD": {"thd": 1}})", "THD.thd must hold min/max"},
      {R"({"THD": {"thd": {}}})", "THD.thd holds neither min nor max"},
      {R"({"THD": {"thd": {"limit": 1}}})", "takes min and max, not 'limit'"},
      {R"({"THD" {)", "at byte"},
      {"", "at byte"},
      {R"({"THD": {"thd": {"max": [0.01, null]}}, "CT": {"crosstalk1k": {"min": [null, -80]}}})", nullptr},
      {R"({"THD": {"thd": {"max": 0.01}}, "NL": {"rmsA": {"max": -85}}})", nullptr},
      {R"({"THD": {"thd": {"max": 1}}, "IMD": {"thd": {"max": 1}}})", "test IMD has no figure 'thd'"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = dir + "/limits" + std::to_string(n++) + ".json";
    std::ofstream(path, std::ios::binary) << c.json;
    const check::CliRun r =
        check::RunCli({"analyze", Q(missing), "--config", Q(dir + "/none.conf"), "--limits", Q(path)}, 30000);
    if (!c.message) {
      EXPECT_EQ(r.exitCode, 1) << c.json << "\n" << r.err;
      continue;
    }
    EXPECT_EQ(r.exitCode, 2) << c.json << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.json << "\n" << r.err;
  }
}

TEST(CliInputs, ControlCharactersFromFilesAreShownEscaped) {
  const std::string dir = check::tempDir("show_escaped");
  const std::string path = dir + "/slot.sav";
  ResultFileHeader header;
  header.deviceName = "Card\x1b[2J\x07";
  header.conditions = "loop\r\nback";
  header.comments = "C1 \xC2\x9B" "31m";
  ASSERT_TRUE(WriteResultFile(path, header, fixture::FullSlot(), PolarityFlags{}));
  const check::CliRun r = check::RunCli({"show", Q(path)}, 60000);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Device: Card\\x1B[2J\\x07\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Conditions: loop\\x0D\\x0Aback\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Comments: C1 \\u009B31m\n"), std::string::npos) << r.out;
  for (const char c : r.out) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
  EXPECT_EQ(r.out.find("\xC2\x9B"), std::string::npos);
}

}  // namespace
}  // namespace tsaa
