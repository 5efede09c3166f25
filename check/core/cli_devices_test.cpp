// SPDX-License-Identifier: GPL-3.0-or-later
// tsaa-cli chooses devices by name: `devices --json` lists index and name,
// --out / --in take a name or a unique part of one, and a stored device that
// is gone is replaced with a warning, never silently.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <fstream>
#include <vector>

#include "support/check_paths.h"
#include "support/cli_runner.h"
#include "support/pulse_server.h"

namespace tsaa {
namespace {

using check::CliRun;
using check::PulseServer;

// Namespace-scope initialisation runs this call once, before any test in the process, so
// `check::ProcessPulseServer()` in `SetUp` already has something to return. The pointer itself is
// never read again.
const auto* const g_env = check::AddProcessPulseServer();

// Every test gets its own temporary directory and config path, named after the test. A test can
// therefore rewrite its config without touching another test's devices.
class CliDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    // `SetUp` checks for the binary before the asserts, so machines without pulseaudio report a
    // skip rather than a failure. A skip in `SetUp` also stops the test body from running.
    if (!PulseServer::binaryAvailable()) GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_NE(check::ProcessPulseServer(), nullptr);
    // This runs after the null check above, because the macro dereferences the pointer that
    // `ProcessPulseServer` returns.
    TSAA_REQUIRE_PULSE_SERVER(*check::ProcessPulseServer());
    dir_ = check::tempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    config_ = dir_ + "/Tsaa.conf";
  }
  // Appending `--config` makes every call read this test's own settings file instead of the
  // user's. Tests that store no file then run on the defaults.
  CliRun Cli(QStringList args) const {
    return check::RunCli(args << "--config" << QString::fromStdString(config_), 120000);
  }
  // The temporary stream is flushed and closed at the end of the statement. The whole text is
  // therefore on disk before the next `Cli` call, and any earlier content is overwritten.
  void Store(const std::string& text) const { std::ofstream(config_) << text; }
  std::string dir_, config_;
};

TEST_F(CliDevices, JsonListsIndexAndNameOfEveryEntry) {
  // This call passes no `--config`, so the listing is taken with whatever the default
  // configuration gives.
  const CliRun run = check::RunCli({"devices", "--json"}, 120000);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(run.out), &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out;
  const QJsonArray outputs = doc.object()["outputs"].toArray();
  const QJsonArray inputs = doc.object()["inputs"].toArray();
  // At least two outputs are required: the ALSA default that must be entry 0, plus at least one
  // more, such as the PulseAudio sink checked below.
  ASSERT_GE(outputs.size(), 2);
  ASSERT_GE(inputs.size(), 1);
  EXPECT_EQ(outputs[0].toObject()["name"].toString(), "[ALSA] default");
  bool pulse = false;
  for (const QJsonArray& list : {outputs, inputs}) {
    for (qsizetype i = 0; i < list.size(); ++i) {
      const QJsonObject e = list[i].toObject();
      // The fallback of -1 makes a missing `"index"` fail for every entry. With a fallback of 0,
      // entry 0 would pass by accident.
      EXPECT_EQ(e["index"].toInt(-1), int(i));
      EXPECT_FALSE(e["name"].toString().isEmpty());
      EXPECT_FALSE(e["rates"].toArray().isEmpty()) << e["name"].toString().toStdString();
      // The flag is shared across both lists, so one PulseAudio entry among the outputs or the
      // inputs is enough.
      pulse = pulse || e["name"].toString().startsWith("[PulseAudio] ");
    }
  }
  EXPECT_TRUE(pulse) << run.out;
  // The text list names the same entries.
  const CliRun text = check::RunCli({"devices"}, 120000);
  ASSERT_EQ(text.exitCode, 0) << text.err;
  // In the text layout each entry is two spaces, the index, two spaces, then the name, e.g. `"  0
  // [ALSA] default"`.
  EXPECT_NE(text.out.find("  0  [ALSA] default\n"), std::string::npos) << text.out;
  // An unknown option is a usage error, exit 2, like the other refused arguments in these tests.
  EXPECT_EQ(check::RunCli({"devices", "--xml"}, 120000).exitCode, 2);
}

// Returns the names of one list, `"outputs"` or `"inputs"`, in listed order. Output that does not
// parse gives an empty document and so an empty vector, which the callers' emptiness assert
// catches.
std::vector<QString> Names(const CliRun& run, const char* list) {
  std::vector<QString> names;
  for (const QJsonValue& e : QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object()[list].toArray())
    names.push_back(e.toObject()["name"].toString());
  return names;
}

TEST_F(CliDevices, AlsaConvertersAndMixersOnlyForExperts) {
  // An empty config leaves `AllAlsaDevices` at its default, so only the `--set` in the second run
  // changes which entries appear.
  Store("");
  const CliRun usual = Cli({"devices", "--json"});
  const CliRun all = Cli({"devices", "--json", "--set", "AllAlsaDevices=1"});
  ASSERT_EQ(usual.exitCode, 0) << usual.err;
  ASSERT_EQ(all.exitCode, 0) << all.err;
  for (const char* list : {"outputs", "inputs"}) {
    const std::vector<QString> shown = Names(usual, list);
    const std::vector<QString> every = Names(all, list);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "[ALSA] default");
    for (const QString& name : shown) {
      // Every name in the usual list must also be in the expert list: the setting only adds
      // entries.
      EXPECT_NE(std::find(every.begin(), every.end(), name), every.end()) << name.toStdString();
      // `startsWith` also catches variants that carry a suffix after these plugin names.
      for (const char* plugin : {"[ALSA] lavrate", "[ALSA] samplerate", "[ALSA] speexrate", "[ALSA] upmix",
                                 "[ALSA] vdownmix", "[ALSA] null", "[ALSA] oss"})
        EXPECT_FALSE(name.startsWith(plugin)) << name.toStdString();
    }
    EXPECT_GE(every.size(), shown.size());
  }
}

TEST_F(CliDevices, OutAndInTakeANameOrAUniquePart) {
  // A valid output is stored, so only the command-line options decide the device and no fallback
  // warning can appear.
  Store("[WFOut]\nDev=0\nDevName=[ALSA] default\n");
  // A name known to nobody and a part common to several are refused before any sound.
  const CliRun none = Cli({"ping", "--out", "No Such Card"});
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_NE(none.err.find("no output device matches \"No Such Card\" (see 'tsaa-cli devices')"), std::string::npos)
      << none.err;
  const CliRun several = Cli({"ping", "--in", "[ALSA]"});
  EXPECT_EQ(several.exitCode, 2);
  // When a part matches several devices, the message lists the candidates as index and quoted
  // name, starting here with entry 0.
  EXPECT_NE(several.err.find("\"[ALSA]\" matches several input devices: 0 \"[ALSA] default\""), std::string::npos)
      << several.err;
  // A number is taken as an entry index. 999 lies past the end of the list, so it is refused as an
  // entry, not as a name.
  const CliRun past = Cli({"ping", "--out", "999"});
  EXPECT_EQ(past.exitCode, 2);
  EXPECT_NE(past.err.find("no output entry 999"), std::string::npos) << past.err;
  // By a unique part of the sound server's sink, case aside.
  const CliRun byName = Cli({"ping", "--out", "[pulseaudio]", "--in", "[alsa] DEFAULT"});
  EXPECT_EQ(byName.exitCode, 0) << byName.err;
  EXPECT_NE(byName.out.find("Playback:     OK"), std::string::npos) << byName.out;
  // Both devices were found, so nothing falls back and no warning is printed.
  EXPECT_EQ(byName.err.find("warning"), std::string::npos) << byName.err;
}

TEST_F(CliDevices, AStoredDeviceThatIsGoneIsReplacedWithAWarning) {
  // The stored output name is absent from the list, while the stored input is present. Only the
  // output should fall back to entry 0.
  Store("[WFOut]\nDev=0\nDevName=[USB] Unplugged Interface\n[WFIn]\nDev=0\nDevName=[ALSA] default\n");
  const CliRun run = Cli({"ping"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("tsaa-cli: warning: The output device \"[USB] Unplugged Interface\" is not present; using "
                         "entry 0 \"[ALSA] default\" instead.\n"),
            std::string::npos)
      << run.err;
  // The input was found, so the warning names only the output.
  EXPECT_EQ(run.err.find("input device"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace tsaa
