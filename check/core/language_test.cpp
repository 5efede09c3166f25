// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/base/language.h"

#include <QString>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/base/job_texts.h"
#include "support/check_paths.h"

namespace tsaa {
namespace {

namespace fs = std::filesystem;

// Gives the working directory as a string; the tests compare it before and after listing and
// loading to show that those calls leave it where it was.
std::string Cwd() { return fs::current_path().string(); }

// Binary mode keeps CR LF pairs exactly as written. The temporary stream closes at the end of the
// statement, so the file is complete before the next line reads it.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Each case lists every slot it fills, and filledCount must equal that number, so any slot it does
// not list must read as empty.
TEST(LanguageScanner, CommentsStringsAndEmptySlots) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::pair<int, const char*>> filled;  // every filled slot, in order
  };
  const std::vector<Case> cases = {
      {"LF-only line comment runs to the end", "// English\n\"one\"\n\"two\"\n", {}},
      {"LF-only comment ends at the first CR LF", "// c\n\"x\"\r\n\"one\"", {{0, "one"}}},
      {"CR LF comment", "// title\r\n\"one\" // note \"no\"\r\n\"two\"", {{0, "one"}, {1, "two"}}},
      {"empty string leaves its slot empty", "\"a\"\"\"\"c\"", {{0, "a"}, {2, "c"}}},
      {"text outside quotes is ignored", "0: \"a\", 1: \"b\" / x", {{0, "a"}, {1, "b"}}},
      {"block comments", "/* \"no\" */\"a\"/*/\"b\"/**/\"c\"", {{0, "a"}, {1, "b"}, {2, "c"}}},
      {"line breaks are kept", "\"two\r\nlines\"", {{0, "two\r\nlines"}}},
      {"unterminated string leaves its slot empty", "\"a\" \"b", {{0, "a"}}},
      {"unterminated comment", "\"a\" /* \"b\"", {{0, "a"}}},
      {"UTF-8 bytes as they are", "\"\xD0\x9E\xD0\xB1\xD1\x89\xD0\xB8\xD0\xB5\"", {{0, "\xD0\x9E\xD0\xB1\xD1\x89\xD0\xB8\xD0\xB5"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LanguageTable t = LanguageTable::Parse(c.bytes);
    EXPECT_EQ(t.filledCount(), int(c.filled.size()));
    for (const auto& [slot, text] : c.filled) EXPECT_EQ(t.text(slot), text) << slot;
  }
}

// There are 900 strings but 860 slots, so parsing stops after slot 859 and the remaining 40
// strings are dropped.
TEST(LanguageScanner, MoreStringsThanSlotsFillAllSlotsAndStop) {
  std::string bytes;
  // The ",\r\n" after each string lies outside quotes and is skipped, so each string takes the
  // next slot.
  for (int i = 0; i < 900; ++i) bytes += "\"s" + std::to_string(i) + "\",\r\n";
  const LanguageTable t = LanguageTable::Parse(bytes);
  EXPECT_EQ(LanguageTable::kSlots, 860);
  EXPECT_EQ(t.filledCount(), 860);
  EXPECT_EQ(t.text(0), "s0");
  EXPECT_EQ(t.text(859), "s859");
  // Reading any index outside 0 to 859, negative included, gives an empty string rather than
  // failing.
  EXPECT_EQ(t.text(860), "");  // out of range reads as empty
  EXPECT_EQ(t.text(-1), "");
  EXPECT_TRUE(t.isEmpty(860));
}

// Only files ending in .lng, in any letter case, are listed, and only the last extension is cut
// ("my.lang.v2"). The listing skips notes.txt and the folder named folder.lng. Names sort without
// regard to letter case, so "my.lang.v2" falls between "English" and "Russian". FindLanguage
// returns a name's index in that order.
TEST(LanguageFiles, ListingNamesAndLoading) {
  const fs::path dir = check::tempDir("lang_list");
  WriteFile(dir / "Russian.LNG", "\"Da\"");
  WriteFile(dir / "English.lng", "\"Yes\"\"\"\"No\"");
  WriteFile(dir / "my.lang.v2.lng", "\"two dots\"");
  WriteFile(dir / "notes.txt", "\"not a language\"");
  fs::create_directory(dir / "folder.lng");
  const std::string before = Cwd();
  ASSERT_TRUE(ListLanguages(dir.string()));
  EXPECT_EQ(Cwd(), before);
  EXPECT_EQ(Languages().folder, dir.string());
  EXPECT_EQ(Languages().names, (std::vector<std::string>{"English", "my.lang.v2", "Russian"}));
  EXPECT_EQ(FindLanguage("Russian"), 2);
  EXPECT_EQ(FindLanguage("russian"), -1);  // names match with letter case

  // English holds "Yes", an empty string and "No", so slot 1 stays empty and "No" lands in slot 2.
  ASSERT_TRUE(LoadLanguage(0));
  EXPECT_EQ(Lng(0), "Yes");
  EXPECT_TRUE(LanguageTexts().isEmpty(1));
  EXPECT_EQ(Lng(2), "No");
  ASSERT_TRUE(LoadLanguage(2));  // "Russian.LNG" opens under its own name
  EXPECT_EQ(Lng(0), "Da");
  // Index 1 is my.lang.v2, whose single text replaces all earlier ones.
  ASSERT_TRUE(LoadLanguage(1));
  EXPECT_EQ(Lng(0), "two dots");
  EXPECT_EQ(Cwd(), before);

  // A failed load keeps the previous texts.
  EXPECT_FALSE(LoadLanguage(3));
  // Indexes past the end of the list and below zero both fail.
  EXPECT_FALSE(LoadLanguage(-1));
  // After the file is removed, index 0 is still listed but can no longer be read, so the load
  // fails and "two dots" stays loaded.
  fs::remove(dir / "English.lng");
  EXPECT_FALSE(LoadLanguage(0));
  EXPECT_EQ(Lng(0), "two dots");
  EXPECT_EQ(Cwd(), before);
}

// A folder with no .lng file gives false and an empty name list; a folder that does not exist
// gives false too.
TEST(LanguageFiles, NoLanguageFileGivesFalse) {
  const fs::path dir = check::tempDir("lang_none");
  WriteFile(dir / "readme.txt", "x");
  EXPECT_FALSE(ListLanguages(dir.string()));
  EXPECT_TRUE(Languages().names.empty());
  EXPECT_FALSE(ListLanguages((dir / "missing").string()));
}

// FindLanguageFolder takes the current directory's Language folder only while it holds a language
// file. Once that file is removed, the lookup moves on to the folder beside the executable.
TEST(LanguageFiles, FolderLookupPrefersCurrentDirectory) {
  const std::string before = Cwd();
  const fs::path dir = check::tempDir("lang_cwd");
  fs::create_directories(dir / "Language");
  WriteFile(dir / "Language" / "Local.lng", "\"local\"");
  fs::current_path(dir);
  EXPECT_EQ(FindLanguageFolder(), (dir / "Language").string());
  // Without one here, the folder next to the executable serves.
  fs::remove(dir / "Language" / "Local.lng");
  EXPECT_EQ(fs::path(FindLanguageFolder()), fs::path(check::binDir()) / "Language");
  // Without an argument, ListLanguages uses the same lookup; the working directory must stay
  // unchanged.
  ASSERT_TRUE(ListLanguages());
  EXPECT_EQ(Cwd(), dir.string());
  // Restores the working directory so that later tests start from the same place.
  fs::current_path(before);
}

// Each shipped language must fill exactly the slots in use and leave every other slot empty, with
// valid UTF-8 in each text.
TEST(LanguageFiles, ShippedFilesFillEverySlotInUse) {
  ASSERT_TRUE(ListLanguages(check::binDir() + "/Language"));
  const int english = FindLanguage("English");
  const int russian = FindLanguage("Russian");
  ASSERT_GE(english, 0);
  ASSERT_GE(russian, 0);
  for (int index : {english, russian}) {
    ASSERT_TRUE(LoadLanguage(index));
    const LanguageTable& t = LanguageTexts();
    for (int slot = 0; slot < LanguageTable::kSlots; ++slot) {
      // 396 is English's built-in text (the language files cannot quote).
      const bool jobText = slot >= kFirstJobTextSlot && slot <= kLastJobTextSlot &&
                           !(slot == kServerConvertsRateSlot && index == english);
      // The devices' texts whose English holds a double quote stay built in.
      const bool quotedEnglish = index == english && (slot == 772 || slot == 831 || slot == 832 || slot == 833 ||
                                                      slot == 834 || slot == 839 || slot == 842 || slot == 843);
      // These ranges are the slots in use; a slot outside all of them must be empty.
      const bool used = slot <= 105 || (slot >= 112 && slot <= 223) || (slot >= 266 && slot <= 308) ||
                        (slot >= 350 && slot <= 366) || (slot >= 420 && slot <= 599) ||
                        (slot >= 670 && slot <= 701) || (slot >= 703 && slot <= 715) || jobText ||
                        (slot >= 600 && slot <= 657) ||  // the run layer's texts
                        (slot >= 720 && slot <= 734) ||  // the file reader's reasons
                        (slot >= 760 && slot <= 771) ||  // refused options, the live analyzer's refusals
                        (slot >= 772 && slot <= 800 && !quotedEnglish) ||  // live streams, the JACK report
                        (slot >= 810 && slot <= 852 && !quotedEnglish);  // calibration file and devices
      const bool unused = !used;
      EXPECT_EQ(t.isEmpty(slot), unused) << Languages().names[size_t(index)] << " slot " << slot;
      const std::string& s = t.text(slot);
      // Decoding as UTF-8 and encoding again must give back the same bytes, so this fails on any
      // text that is not valid UTF-8.
      EXPECT_EQ(QString::fromUtf8(s.data(), qsizetype(s.size())).toUtf8().toStdString(), s) << "slot " << slot;
    }
  }
  ASSERT_TRUE(LoadLanguage(english));
  // Slots 96 and 212 both hold "Cancel": one word may fill several slots.
  const std::vector<std::pair<int, const char*>> english_texts = {
      {0, "Modes..."}, {10, "About..."}, {11, "General"}, {14, "Normalize amplitude of test signals before analysis"},
      {15, "Sound card"}, {18, "Signals"}, {20, "Display"}, {30, "Skin"}, {31, "Language"},
      {32, "Frequency response (multitone)"}, {35, "Noise level"}, {43, "Intermod distortion (IMD) + Noise"},
      {52, "IMD + NOISE (Swept frequency)"}, {60, "Total harmonic distortion (set of tones)"},
      {67, "Amp. threshold 2, dB"}, {68, "Run tests in loop-back mode (playback + recording)"}, {82, "Adjusting levels"},
      {96, "Cancel"}, {140, "Test results"}, {141, "Device:"}, {151, "THD (swept freq.), %"}, {155, "Select"},
      {201, "Spectrum analysis options"}, {212, "Cancel"}, {213, "Spectrum window options"}, {222, "OK"}};
  for (const auto& [slot, text] : english_texts) EXPECT_EQ(Lng(slot), text) << slot;
  ASSERT_TRUE(LoadLanguage(russian));
  EXPECT_EQ(Lng(11), "\xD0\x9E\xD0\xB1\xD1\x89\xD0\xB8\xD0\xB5");  // "Общие"
  // Russian keeps "OK" as it is in slot 222.
  EXPECT_EQ(Lng(222), "OK");
}

}  // namespace
}  // namespace tsaa
