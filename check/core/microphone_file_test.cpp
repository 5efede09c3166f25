// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "app/base/language.h"
#include "app/results/microphone_file.h"
#include "app/words/results_words.h"
#include "support/check_paths.h"
#include "support/recording_interaction.h"

namespace tsaa {
namespace {

// As the front ends read a microphone file: the outcome, told in the program's words.
bool Told(check::RecordingInteraction& ui, const MicrophoneFileOutcome& outcome) {
  TellMicrophoneFileOutcome(ui, outcome);
  return outcome.ok();
}

using check::RecordingInteraction;

// Builds an MDF text with a fixed line layout: the mark line, two free lines, Model, Serial, two
// more free lines, the Points line, a heading and then the data rows. The gap argument inserts
// blank and whitespace-only lines between them, to show that such lines are skipped.
std::string Mdf(const std::string& first, const std::string& points, const std::string& data,
                const std::string& gap = "") {
  return first + "\n" + gap + "Vendor line\nCalibrated 2011\n" + gap + "  Model=M1\nSerial=0042\n" + gap +
         "Sensitivity=12.5 mV/Pa\nTemperature=20\n" + points + "\n" + gap + "Idx Freq dB Phase\n" + gap + data;
}

// Three points with index, frequency, level and phase on each row: 20 Hz at -2 dB, 1000 Hz at 0 dB
// and 20000 Hz at -4 dB.
const std::string kData = "1 20 -2 0\n2 1000 0 0\n3 20000 -4 0\n";

// Writes the text byte for byte, so CR characters and a missing final newline reach the reader as
// given, and returns the path.
std::string Write(const std::string& name, const std::string& text) {
  const std::string path = check::tempDir("microphone_file") + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// A two-channel response at 96 kHz with every level set to 77, so any level the reader fails to
// replace would show.
TestDataFR Base(std::vector<float> frequencies) {
  TestDataFR base;
  base.format = StreamFormat{96000, 24, 2, 3, 2};
  base.SetName("Card One");
  base.curves = std::make_unique<FRData>(2, int32_t(frequencies.size()), 96000.0f);
  base.curves->frequencies = std::move(frequencies);
  for (auto& row : base.curves->levels)
    for (float& v : row) v = 77.0f;  // replaced by the microphone's levels
  return base;
}

TEST(MicrophoneFile, WorkedNumbersAndName) {
  // The second pass reads the same table with empty, space-CR and tab lines between the header
  // lines.
  for (const std::string& gap : {std::string(), std::string("\n \r\n\t\n")}) {
    const std::string path = Write("m1.mdf", Mdf("MDF v1", "Points=3", kData, gap));
    RecordingInteraction ui;
    ResultSet out;
    out.put(NewTestData(ResultKind::DR));  // replaced as a whole
    const TestDataFR base = Base({10, 510, 1000, 15000});
    ASSERT_TRUE(Told(ui, ReadMicrophoneFile(path, base, out))) << (ui.messages.empty() ? "" : ui.messages[0].text);
    EXPECT_TRUE(ui.messages.empty());
    // Only one result is left: the DR entry put in before is gone.
    EXPECT_EQ(out.count(), 1);
    auto* r = dynamic_cast<TestDataFR*>(out.get(0));
    ASSERT_TRUE(r);
    // The name joins model and serial as 'model #serial', and the leading blanks of the Model line
    // are dropped.
    EXPECT_EQ(r->Name(), "M1 #0042");
    EXPECT_EQ(r->format, base.format);
    const FRData& d = *r->curves;
    EXPECT_EQ(d.frequencies, base.curves->frequencies);
    // Below the table its first level holds (no extrapolation).
    const float expected[] = {-2.0f, -1.0f, 0.0f, -2.947f};
    // Levels are interpolated linearly in frequency. 510 Hz is halfway from 20 to 1000 Hz, so -2 +
    // 0.5 x 2 = -1. 15000 Hz is 14000/19000 of the way from 1000 to 20000 Hz, so 0.7368 x -4 =
    // -2.947. 10 Hz lies below the table and takes -2.
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(d.levels[0][size_t(i)], expected[i], 5e-4) << i;
      EXPECT_EQ(d.levels[1][size_t(i)], d.levels[0][size_t(i)]);  // both channels alike
    }
    // 20 .. <20000 holds 510, 1000 and 15000; 40 .. <15000 only 510 and 1000.
    EXPECT_EQ(r->maxFull, 0.0f);
    EXPECT_NEAR(r->minFull, -2.947f, 5e-4);
    EXPECT_EQ(r->maxBand, 0.0f);
    EXPECT_EQ(r->minBand, -1.0f);
    // The summary prints the band's maximum and minimum with a sign and two decimals.
    EXPECT_EQ(r->Summary(), "+0.00, -1.00");
    EXPECT_EQ(r->rating, 2);
    EXPECT_EQ(base.curves->levels[0][0], 77.0f);  // the base stays as it was
  }
}

TEST(MicrophoneFile, Rejects) {
  // Every malformed MDF text gets this one message, whatever the fault.
  const std::string bad = "Cannot read file or invalid MDF file.";
  struct Row { const char* what; std::string text; };
  // The rows set out the rules. The mark line needs text after MDF. Points must be a whole number
  // of at least two that fits and equals the count of data rows. Each row needs index, frequency
  // and level as numbers. Model and Serial must be present and non-empty. Frequencies must be
  // above zero and strictly increasing. A level of 3e38 is refused.
  const Row rows[] = {
      {"bare MDF", Mdf("MDF", "Points=3", kData)},
      {"MDF and spaces", Mdf("MDF   ", "Points=3", kData)},
      {"no mark", Mdf("XDF 1", "Points=3", kData)},
      {"one point", Mdf("MDF 1", "Points=1", "1 20 -2 0\n")},
      {"points text", Mdf("MDF 1", "Points=three", kData)},
      {"missing data line", Mdf("MDF 1", "Points=4", kData)},
      {"data without level", Mdf("MDF 1", "Points=3", "1 20 -2\n2 1000\n3 20000 -4\n")},
      {"data not a number", Mdf("MDF 1", "Points=3", "1 20 -2\nx 1000 0\n3 20000 -4\n")},
      {"empty model", "MDF 1\na\nb\nModel=\nSerial=1\nc\nd\nPoints=2\ne\n1 20 0\n2 30 0\n"},
      {"missing serial", "MDF 1\na\nb\nModel=A\nSerialNumber\nc\nd\nPoints=2\ne\n1 20 0\n2 30 0\n"},
      {"huge count", Mdf("MDF 1", "Points=99999999999999999999", kData)},
      {"empty file", ""},
      {"decreasing", Mdf("MDF 1", "Points=3", "1 20 -2 0\n2 1000 0 0\n3 900 -4 0\n")},
      {"repeated frequency", Mdf("MDF 1", "Points=3", "1 20 -2 0\n2 1000 0 0\n3 1000 -4 0\n")},
      {"more rows than points", Mdf("MDF 1", "Points=2", kData)},
      {"huge level", Mdf("MDF 1", "Points=3", "1 20 -2 0\n2 1000 3e38 0\n3 20000 -4 0\n")},
      {"zero frequency", Mdf("MDF 1", "Points=3", "1 0 -2 0\n2 1000 0 0\n3 20000 -4 0\n")},
  };
  for (const Row& r : rows) {
    RecordingInteraction ui;
    ResultSet out;
    out.put(NewTestData(ResultKind::DR));
    // Each row writes its own text under the same file name, so nothing from an earlier row is
    // left in the file.
    EXPECT_FALSE(Told(ui, ReadMicrophoneFile(Write("bad.mdf", r.text), Base({100, 1000}), out))) << r.what;
    ASSERT_EQ(ui.messages.size(), 1u) << r.what;
    EXPECT_EQ(ui.messages[0].text, bad) << r.what;
    EXPECT_EQ(ui.messages[0].caption, "Error");
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::Warning);
    // A refused file leaves the result set as it was.
    EXPECT_TRUE(out.get(ResultKind::DR)) << r.what;  // untouched
  }
  RecordingInteraction ui;
  ResultSet out;
  // A path that does not exist gets its own message, apart from a file that opens but does not
  // parse.
  EXPECT_FALSE(Told(ui, ReadMicrophoneFile(check::tempDir("microphone_missing") + "/none.mdf", Base({100}), out)));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Cannot open MDF file.");
}

TEST(MicrophoneFile, GrammarDetails) {
  // CRLF endings, leading blanks, an index-only third column and extra text after the mark.
  const std::string text =
      "  MDF anything here\r\n\r\nx\r\ny\r\nModel=Mic 7 \r\nSerial=A-1\r\np\r\nq\r\nPoints= 2\r\nhead\r\n"
      "  1 100 -1\r\n2 +200 1e0 5\r\n";
  const std::optional<MicrophoneTable> t = ParseMicrophoneText(text);
  ASSERT_TRUE(t);
  // The CR is removed, but the model keeps its trailing space; only leading blanks go.
  EXPECT_EQ(t->model, "Mic 7 ");
  EXPECT_EQ(t->serial, "A-1");
  // '+200' and '1e0' read as numbers, and the fourth column of the second row is ignored.
  EXPECT_EQ(t->frequencies, (std::vector<float>{100, 200}));
  EXPECT_EQ(t->levels, (std::vector<float>{-1, 1}));
  // 150 Hz is halfway between 100 Hz at -1 and 200 Hz at 1, so the level is 0.
  EXPECT_FLOAT_EQ(MicrophoneLevelAt(*t, 150), 0.0f);
  EXPECT_FLOAT_EQ(MicrophoneLevelAt(*t, 300), 1.0f);  // past the end the last level holds
  EXPECT_FLOAT_EQ(MicrophoneLevelAt(*t, 50), -1.0f);
  // Equal neighbouring frequencies do not divide by zero.
  const MicrophoneTable step{"m", "s", {100, 100, 200}, {0, 6, 6}};
  EXPECT_EQ(MicrophoneLevelAt(step, 50), 0.0f);
  // At exactly 100 Hz the later of the two equal points gives 6, and below them the first level,
  // 0, holds.
  EXPECT_EQ(MicrophoneLevelAt(step, 100), 6.0f);
  EXPECT_EQ(MicrophoneLevelAt(step, 150), 6.0f);
}

std::vector<float> Levels(const ResultSet& set) {
  // Gives an empty vector when the first result is not a frequency response, so a failed read
  // fails the comparison and does not dereference null.
  const auto* r = dynamic_cast<const TestDataFR*>(set.get(0));
  return r ? r->curves->levels[0] : std::vector<float>{};
}

// The plain-text forms give exactly what the same table gives as an MDF file.
TEST(CalibrationFile, EverySeparatorAndHeaderFormReadsAsTheMdfTable) {
  // The base runs from 5 Hz to 40 kHz, so both held ends of the table are compared.
  const TestDataFR base = Base({5, 10, 20, 510, 1000, 15000, 20000, 40000});
  RecordingInteraction mdfUi;
  ResultSet fromMdf;
  ASSERT_TRUE(Told(mdfUi, ReadMicrophoneFile(Write("ref.mdf", Mdf("MDF 1", "Points=3", kData)), base, fromMdf)));
  const std::vector<float> expected = Levels(fromMdf);
  EXPECT_EQ(expected.front(), -2.0f);  // held below the table
  EXPECT_EQ(expected.back(), -4.0f);   // and above it

  // Each row holds a file name, its text, the sensitivity text expected back and the expected
  // result name, which is the file name's stem.
  struct Row { const char* name; std::string text; std::string sensitivity; std::string slot; };
  // These lines are skipped: those starting with '*', '#' or ';', blank lines and a heading of
  // words. Columns may be split by spaces, tabs, commas or semicolons with blanks around them, and
  // columns past the level are ignored. In the quoted form the first line gives the sensitivity,
  // and its SERNO number is added to the name.
  const Row rows[] = {
      {"spaces.txt", "20 -2\n1000 0\n20000 -4\n", "", "spaces"},
      {"tabs.cal", "20\t-2\t0\n1000\t0\t-1.5\n20000\t-4\t12\n", "", "tabs"},
      {"commas.frd", "20,-2,0\r\n1000,0,0\r\n20000,-4,0\r\n", "", "commas"},
      {"semicolons.txt", "20;-2\n1000 ; 0\n20000;-4;0\n", "", "semicolons"},
      {"star.txt", "* Mic calibration\n*1000Hz -38.6\n# comment\n; comment\n\n+20 -2.0\n1e3 0\n20000 -4\n",
       "1000Hz -38.6", "star"},
      {"quoted.txt", "\"Sens Factor =-1.2dB, SERNO: 7001234\"\n\"Freq\" \"dB\"\n20 -2 0\n1000 0 0\n20000 -4 0\n",
       "Sens Factor =-1.2dB, SERNO: 7001234", "quoted #7001234"},
      {"heading.frd", "Freq(Hz) SPL(dB) Phase(deg)\n20 -2 0\n1000 0 0\n20000 -4 0\n", "", "heading"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    RecordingInteraction ui;
    ResultSet out;
    // Starts as 'stale' to prove the reader overwrites it, with an empty string when the file
    // carries no sensitivity.
    std::string sensitivity = "stale";
    ASSERT_TRUE(Told(ui, ReadMicrophoneFile(Write(r.name, r.text), base, out, &sensitivity)))
        << (ui.messages.empty() ? "" : ui.messages[0].text);
    EXPECT_EQ(Levels(out), expected);
    EXPECT_EQ(sensitivity, r.sensitivity);
    EXPECT_EQ(out.get(0)->Name(), r.slot);
  }
}

TEST(CalibrationFile, RefusalsNameTheLine) {
  struct Row { const char* what; std::string text; std::string message; };
  const Row rows[] = {
      {"decreasing", "* head\n20 -2\n1000 0\n900 -4\n",
       "Invalid calibration file, line 4: the frequencies must increase."},
      {"repeated", "20 -2\n20 0\n", "Invalid calibration file, line 2: the frequencies must increase."},
      {"text inside", "20 -2\nabc def\n1000 0\n", "Invalid calibration file, line 2: expected a frequency and a level."},
      {"one number", "20 -2\n1000\n", "Invalid calibration file, line 2: expected a frequency and a level."},
      {"glued text", "20 -2\n1000x 0\n", "Invalid calibration file, line 2: expected a frequency and a level."},
      {"huge level", "20 -2\n1000 3e38\n", "Invalid calibration file, line 2: a value is out of range."},
      {"not finite", "20 nan\n1000 0\n", "Invalid calibration file, line 1: a value is out of range."},
      {"negative frequency", "-20 1\n1000 0\n", "Invalid calibration file, line 1: a value is out of range."},
      {"one point", "1000 0\n", "Invalid calibration file: it holds fewer than two points."},
      {"empty", "", "Invalid calibration file: it holds fewer than two points."},
  };
  for (const Row& r : rows) {
    RecordingInteraction ui;
    ResultSet out;
    out.put(NewTestData(ResultKind::DR));
    // With a .txt file the refusals use calibration-file wording and name the faulty line, where
    // the .mdf rows got one fixed message.
    EXPECT_FALSE(Told(ui, ReadMicrophoneFile(Write("bad.txt", r.text), Base({100, 1000}), out))) << r.what;
    ASSERT_EQ(ui.messages.size(), 1u) << r.what;
    EXPECT_EQ(ui.messages[0].text, r.message) << r.what;
    // As with MDF, a refusal keeps the DR result already in the set.
    EXPECT_TRUE(out.get(ResultKind::DR)) << r.what;
  }
}

// The desktop program's listener hears why in the loaded language, the line
// number the same.
TEST(CalibrationFile, RefusalsSpeakTheListenersLanguage) {
  // Language files are read from the Language directory beside the built binaries.
  ASSERT_TRUE(ListLanguages(check::binDir() + "/Language"));
  struct Row { std::string text; std::string message; };
  const Row rows[] = {
      {"* head\n20 -2\n1000 0\n900 -4\n", "Неверный файл калибровки, строка 4: частоты должны возрастать."},
      {"20 -2\nabc def\n1000 0\n", "Неверный файл калибровки, строка 2: ожидались частота и уровень."},
      {"20 -2\n1000 3e38\n", "Неверный файл калибровки, строка 2: значение вне допустимого диапазона."},
      {"1000 0\n", "Неверный файл калибровки: в нём меньше двух точек."},
  };
  // The loaded language is global state, so English is loaded again at the end for the tests that
  // follow.
  ASSERT_TRUE(LoadLanguage(FindLanguage("Russian")));
  for (const Row& r : rows) {
    check::RecordingInteraction ui;
    // Only an interaction that speaks the loaded language gets the translated text; the line
    // number stays as in English.
    ui.speaksLoadedLanguage = true;
    ResultSet out;
    EXPECT_FALSE(Told(ui, ReadMicrophoneFile(Write("bad.txt", r.text), Base({100, 1000}), out)));
    ASSERT_EQ(ui.messages.size(), 1u) << r.message;
    EXPECT_EQ(ui.messages[0].text, r.message);
  }
  ASSERT_TRUE(LoadLanguage(FindLanguage("English")));
}

TEST(CalibrationFile, OnlyRegularFilesUpToSixteenMegabytes) {
  const std::string dir = check::tempDir("calibration_limits");
  // A FIFO, like the directory in the rows below, exists but is not a regular file.
  ASSERT_EQ(::mkfifo((dir + "/fifo.txt").c_str(), 0600), 0);
  {
    std::ofstream big(dir + "/big.txt", std::ios::binary);
    const std::string line(1023, ' ');
    // 16385 lines of 1024 bytes (1023 spaces and a newline) make 16 MiB plus 1 KiB, one line past
    // the limit; the lines hold no data, so only the size can refuse it.
    for (int i = 0; i <= 16 * 1024; ++i) big << line << '\n';
  }
  struct Row {
    std::string path;
    MicrophoneFileStatus status;
    std::string message;
  };
  const Row rows[] = {
      {dir + "/fifo.txt", MicrophoneFileStatus::NotRegular, "Cannot open calibration file.\nIt is not a regular file."},
      {dir, MicrophoneFileStatus::NotRegular, "Cannot open calibration file.\nIt is not a regular file."},
      {dir + "/big.txt", MicrophoneFileStatus::TooLarge, "Cannot open calibration file.\nIt is larger than 16 MB."},
      {dir + "/none.cal", MicrophoneFileStatus::CannotOpen, "Cannot open calibration file."},
  };
  for (const Row& r : rows) {
    RecordingInteraction ui;
    ResultSet out;
    // The status is checked apart from the message, which adds a second line giving the reason for
    // the non-regular and oversized files.
    const MicrophoneFileOutcome outcome = ReadMicrophoneFile(r.path, Base({100, 1000}), out);
    EXPECT_EQ(outcome.status, r.status) << r.path;
    EXPECT_FALSE(Told(ui, outcome)) << r.path;
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, r.message);
  }
}

}  // namespace
}  // namespace tsaa
