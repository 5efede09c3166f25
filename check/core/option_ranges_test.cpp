// Every option is checked where it is read (the settings file, --set, the
// test composition): a value that would make a test run for hours, ask for
// gigabytes, draw an image no screen shows or play a tone the rate cannot
// carry is refused with a message naming it, and tsaa-cli exits with 2.

#include <gtest/gtest.h>

#include <QStringList>
#include <climits>
#include <cmath>
#include <fstream>

#include "app/graphs/graph_setup.h"
#include "app/base/global_options.h"
#include "app/run/settings_store.h"
#include "app/run/wav_file.h"
#include "support/check_paths.h"
#include "support/cli_runner.h"

namespace tsaa {
namespace {

TEST(OptionRanges, SetOptionRefusesValuesOutOfRange) {
  struct Case {
    const char* key;
    const char* value;
    bool accepted;
  };
  // ThdF1 and CalFreq take 10 to 96000. THDF goes up to the later rate check but not to 200000,
  // and THDA refuses 6 but takes -3. ThdNFreqz takes 1 to 500, and SpecWinW and SpecWinH go up to
  // 8192. WFOut/Samp goes up to 4800, WFIn/Res takes 33 but not 20, and LineWidth refuses 0. NaN
  // and infinities are refused, and a hex colour value is accepted.
  const Case cases[] = {
      {"ThdF1", "0", false},          {"ThdF1", "10", true},          {"CalFreq", "0", false},
      {"CalFreq", "-1000", false},    {"CalFreq", "997.5", true},     {"THDF", "30000", true},  // the rate decides later
      {"THDF", "200000", false},      {"THDA", "6", false},           {"THDA", "-3", true},
      {"ThdNFreqz", "0", false},      {"ThdNFreqz", "500", true},     {"ThdNFreqz", "501", false},
      {"SpecWinW", "30000", false},   {"SpecWinH", "30000", false},   {"SpecWinW", "8192", true},
      {"SpecWinW", "-2147483648", false}, {"LineWidth", "0", false},  {"LineWidth", "3", true},
      {"WFOut/Samp", "214748364", false}, {"WFOut/Samp", "4800", true}, {"WFOut/Samp", "4801", false},
      {"WFIn/Res", "20", false},      {"WFIn/Res", "33", true},       {"GraphColors0", "0x1000000", true},
      {"FR_LF", "0", false},          {"IMDF2", "nan", false},        {"DR_AMP", "-inf", false},
  };
  for (const Case& c : cases) {
    Settings s;
    std::string error;
    // Each case starts from fresh Settings, so one refusal cannot affect the next.
    EXPECT_EQ(SetOption(s, c.key, c.value, &error), c.accepted) << c.key << "=" << c.value << ": " << error;
    // A refusal always comes with a non-empty error text.
    if (!c.accepted) EXPECT_FALSE(error.empty()) << c.key;
  }
  Settings s;
  std::string error;
  ASSERT_FALSE(SetOption(s, "ThdF1", "0", &error));
  // The message gives the value as typed and the allowed range.
  EXPECT_EQ(error, "value 0 for option ThdF1 is out of range (10 to 96000)");
}

TEST(OptionRanges, SettingsFileValuesOutOfRangeKeepTheirDefaultsAndAreNamed) {
  const std::string dir = check::tempDir("option_file");
  const std::string path = dir + "/Tsaa.conf";
  // CalFreq, SpecWinW and Samp are out of range; SpecWinH, LineWidth and Res are valid and must
  // still be read.
  std::ofstream(path) << "[TestOptions]\nCalFreq=0\nSpecWinW=30000\nSpecWinH=406\nLineWidth=2\n"
                         "[WFOut]\nSamp=214748364\nRes=24\n";
  std::vector<std::string> faults;
  const Settings s = SettingsStore(path).Load(&faults);
  // A refused value leaves its default in place: 1000, 544 and 4410.
  EXPECT_EQ(s.calFreq, 1000.0f);
  EXPECT_EQ(s.specWindowWidth, 544);
  EXPECT_EQ(s.output.samp, 4410);
  EXPECT_EQ(s.lineWidth, 2);     // in range: read
  EXPECT_EQ(s.output.res, 24);
  // Faults come in file order, and the WFOut entry is named by its key without the section.
  ASSERT_EQ(faults.size(), 3u);
  EXPECT_EQ(faults[0], "value 0 for option CalFreq is out of range (10 to 96000)");
  EXPECT_EQ(faults[1], "value 30000 for option SpecWinW is out of range (100 to 8192)");
  EXPECT_NE(faults[2].find("option Samp"), std::string::npos);
}

TEST(OptionRanges, TestOptionsAgainstTheRate) {
  struct Case {
    const char* what;
    std::function<void(GlobalOptions&)> change;
    int32_t rate;
    std::vector<int32_t> selection;
    const char* fault;  // tsaa-cli's whole message; "" accepted
  };
  // 0.45 x 44100 = 19845 and 0.45 x 48000 = 21600. The limit is inclusive, so 19845 Hz passes and
  // 19846 Hz does not, and a fractional tone is compared as given.
  const std::vector<Case> cases = {
      {"defaults", [](GlobalOptions&) {}, 44100, {1, 2, 3, 4, 5, 6, 7, 8, 9}, ""},
      {"THD tone 30 kHz at 44.1 kHz", [](GlobalOptions& o) { o.thdFrequency = 30000; }, 44100, {4},
       "option THDF (30000 Hz) is above 0.45 x the sampling rate: at most 19845 Hz at 44100 Hz"},
      {"THD tone 30 kHz at 96 kHz", [](GlobalOptions& o) { o.thdFrequency = 30000; }, 96000, {4}, ""},
      {"THD tone 30 kHz, THD not selected", [](GlobalOptions& o) { o.thdFrequency = 30000; }, 44100, {1, 2}, ""},
      {"0.45 x rate exactly", [](GlobalOptions& o) { o.thdFrequency = 19845; }, 44100, {4}, ""},
      {"just above 0.45 x rate", [](GlobalOptions& o) { o.thdFrequency = 19846; }, 44100, {4},
       "option THDF (19846 Hz) is above 0.45 x the sampling rate: at most 19845 Hz at 44100 Hz"},
      {"calibration tone 0", [](GlobalOptions& o) { o.calFreq = 0; }, 48000, {1}, "option CalFreq must be above 0 Hz"},
      {"calibration tone above", [](GlobalOptions& o) { o.calFreq = 22000; }, 44100, {0},
       "option CalFreq (22000 Hz) is above 0.45 x the sampling rate: at most 19845 Hz at 44100 Hz"},
      {"IMD high tone, a fraction of a hertz", [](GlobalOptions& o) { o.imdF2 = 21000.5f; }, 44100, {5},
       "option IMDF2 (21000.5 Hz) is above 0.45 x the sampling rate: at most 19845 Hz at 44100 Hz"},
      {"crosstalk report point", [](GlobalOptions& o) { o.ctFreq[2] = 40000; }, 48000, {6},
       "option CT_FREQ3 (40000 Hz) is above 0.45 x the sampling rate: at most 21600 Hz at 48000 Hz"},
      {"swept IMD report point", [](GlobalOptions& o) { o.simdFreq[2] = 23000; }, 48000, {7},
       "option SIMD_FREQ3 (23000 Hz) is above 0.45 x the sampling rate: at most 21600 Hz at 48000 Hz"},
      {"THD at tones range empty", [](GlobalOptions& o) { o.thdF1 = o.thdF2 = 1000; }, 48000, {9},
       "option ThdF1 (1000 Hz) must be below ThdF2 (1000 Hz)"},
      {"THD at tones ThdF1 0", [](GlobalOptions& o) { o.thdF1 = 0; }, 48000, {9}, "option ThdF1 must be above 0 Hz"},
      {"THD at tones no tone", [](GlobalOptions& o) { o.thdTones = 0; }, 48000, {9}, "option ThdNFreqz must be 1 to 500"},
      // 500 tones from 10 Hz: about 31 minutes at 44.1 kHz (20 blocks of 1024 to 65536 frames per tone).
      {"THD at tones too long", [](GlobalOptions& o) { o.thdF1 = 10; o.thdF2 = 19000; o.thdTones = 500; }, 44100, {9},
       "the THD test at a set of tones would last 1888 s (at most 600 s): raise ThdF1 or use fewer tones (ThdNFreqz)"},
      {"THD at tones 100 tones from 20 Hz", [](GlobalOptions& o) { o.thdF1 = 20; o.thdF2 = 19000; o.thdTones = 100; }, 44100,
       {9}, ""},
      {"no rate", [](GlobalOptions&) {}, 0, {1}, "no sampling rate"},
  };
  for (const Case& c : cases) {
    GlobalOptions o;
    c.change(o);
    // A tone outside the selected tests is not held against the rate: THDF at 30 kHz passes with
    // selection {1, 2}. A returned line is rendered in English, and no line means accepted.
    const std::optional<SaidLine> why = CheckTestOptions(o, c.rate, c.selection);
    EXPECT_EQ(why ? English(*why) : "", c.fault) << c.what;
  }
}

TEST(OptionRanges, GraphSizeStaysWithinLimitsWhateverTheWindowSize) {
  struct Case {
    int32_t w, h;
    ImageSize size;
  };
  // At the default 544 x 406 window the plot is 520 x 353, so 24 narrower and 53 shorter. Any
  // window from INT_MIN to INT_MAX gives a size from 1 to 8192 on each side.
  const Case cases[] = {
      {544, 406, {520, 353}}, {INT_MIN, INT_MIN, {1, 1}}, {INT_MAX, INT_MAX, {8192, 8192}}, {30000, 30000, {8192, 8192}},
  };
  for (const Case& c : cases) {
    GlobalOptions o;
    o.specWindowWidth = c.w;
    o.specWindowHeight = c.h;
    EXPECT_EQ(GraphPlotSize(o), c.size) << c.w << "x" << c.h;
  }
}

TEST(OptionRanges, CliRefusesEachHostileValueWithExitTwo) {
  const std::string dir = check::tempDir("option_cli");
  // This config path does not exist, so those runs start from defaults and only --set supplies the
  // bad value.
  const std::string config = dir + "/none.conf";
  const std::string stored = dir + "/stored.conf";
  // The stored file holds an out-of-range Samp. Load keeps the default and reports it, but the
  // command-line program refuses the file.
  std::ofstream(stored) << "[WFOut]\nSamp=214748364\n";
  Waveform tone(48000, 44100);
  // A sine at 0.1 radians per sample and amplitude 0.5 on both channels, written as 16-bit WAV for
  // the analyze case.
  for (int32_t i = 0; i < tone.count(); ++i) tone.left()[i] = tone.right()[i] = 0.5f * std::sin(0.1f * float(i));
  const std::string wav = dir + "/tone.wav";
  ASSERT_TRUE(WriteWavFile(wav, tone, 16));
  auto q = [](const std::string& s) { return QString::fromStdString(s); };
  const QString out = q(dir + "/signal.wav");
  struct Case {
    QStringList args;
    const char* message;
  };
  // The THDAC case leaves ThdF2 at its default, so its duration is not the 1888 s of the direct
  // check. /dev/zero is a character device, so it is refused as not a regular file.
  const std::vector<Case> cases = {
      {{"generate", "-o", out, "--config", q(config), "--set", "ThdF1=0"}, "option ThdF1 is out of range"},
      {{"generate", "-o", out, "--config", q(stored)}, "option Samp is out of range"},
      {{"generate", "-o", out, "--config", q(config), "--set", "WFOut/Samp=214748364"}, "option Samp is out of range"},
      {{"generate", "-o", out, "--config", q(config), "--set", "SpecWinW=30000"}, "option SpecWinW is out of range"},
      {{"generate", "-o", out, "--config", q(config), "--set", "SpecWinH=30000"}, "option SpecWinH is out of range"},
      {{"generate", "-o", out, "--config", q(config), "--set", "CalFreq=0"}, "option CalFreq is out of range"},
      {{"generate", "-o", out, "--rate", "44100", "--config", q(config), "--tests", "THD", "--set", "THDF=30000"},
       "option THDF (30000 Hz) is above 0.45 x the sampling rate"},
      {{"generate", "-o", out, "--rate", "44100", "--config", q(config), "--tests", "THDAC", "--set", "ThdF1=10",
        "--set", "ThdNFreqz=500"},
       "would last 2053 s"},
      {{"analyze", q(wav), "--config", q(config), "--tests", "THD", "--set", "THDF=30000"},
       "option THDF (30000 Hz) is above 0.45 x the sampling rate"},
      {{"generate", "-o", out, "--config", "/dev/zero"}, "not a regular file"},
  };
  for (const Case& c : cases) {
    const check::CliRun r = check::RunCli(c.args, 60000);
    // Every refusal exits with 2 and prints its message on the error stream.
    EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString() << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args.join(' ').toStdString() << "\n" << r.err;
    // Refusals come before any output, so the signal file never appears.
    EXPECT_FALSE(std::ifstream(dir + "/signal.wav").good()) << c.args.join(' ').toStdString();
  }
}

}  // namespace
}  // namespace tsaa
