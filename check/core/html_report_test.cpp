// SPDX-License-Identifier: GPL-3.0-or-later
// HTML reports: the single-slot page byte for byte in both languages, the
// comparison page, the image folder, the derived rows and the code page.
//
// The expected pages live in check/data/report/. After a deliberate change of
// the report, TSAA_WRITE_EXPECTED=1 rewrites them; review the diff line by line.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/base/global_options.h"
#include "app/report/html_report.h"
#include "app/results/slot_operations.h"
#include "app/words/report_words.h"
#include "plot_test_support.h"
#include "result_fixture.h"
#include "support/check_paths.h"
#include "support/recording_interaction.h"

namespace tsaa {
namespace {

const auto* const kGui = ::testing::AddGlobalTestEnvironment(new plotcheck::GuiEnvironment);


// Compares a generated page with its stored copy in check/data/report. With TSAA_WRITE_EXPECTED
// set, the copy is rewritten first and then read back, so the comparison passes by construction in
// that mode. An empty or absent copy fails at once, because readFile yields nothing to compare
// against.
void ExpectMatchesExpected(const std::string& bytes, const std::string& name) {
  const std::string path = check::dataDir() + "/report/" + name;
  if (std::getenv("TSAA_WRITE_EXPECTED")) {
    std::filesystem::create_directories(check::dataDir() + "/report");
    std::ofstream(path, std::ios::binary) << bytes;
  }
  const std::string expected = check::readFile(path);
  ASSERT_FALSE(expected.empty()) << path;
  // The size check uses EXPECT rather than ASSERT so that the first differing byte is still
  // reported below.
  EXPECT_EQ(bytes.size(), expected.size()) << name;
  // First difference, with a little context, rather than two whole pages.
  const auto diff = std::mismatch(bytes.begin(), bytes.end(), expected.begin(), expected.end());
  // A page that is a prefix of the expected one, or the reverse, also lands here, because mismatch
  // stops at the shorter end.
  if (diff.first != bytes.end() || diff.second != expected.end()) {
    const size_t at = size_t(diff.first - bytes.begin());
    // Shows up to 80 bytes starting 40 before the difference, for example a difference at byte 100
    // prints bytes 60 to 139 of both pages, while one at byte 10 starts from byte 0.
    ADD_FAILURE() << name << " differs at byte " << at << ": got \"" << bytes.substr(at > 40 ? at - 40 : 0, 80)
                  << "\" expected \"" << expected.substr(at > 40 ? at - 40 : 0, 80) << "\"";
  }
}

// Builds the options a single-slot page needs. The sampling mode text is taken from the slot
// itself, and every other field keeps its default.
ReportOptions SlotOptions(const ResultSet& slot, const std::string& name, ReportLanguage lang) {
  ReportOptions o;
  o.deviceName = name;
  o.samplingMode = SamplingModeText(slot);
  o.language = lang;
  return o;
}

// The graph files a full slot page must produce, one per section, all expected inside the page's
// image folder.
constexpr const char* kImages[] = {"fr.png", "noise.png", "dynamics.png", "thd.png", "cross.png", "imdswept.png",
                                   "imd.png"};

// Runs the same slot through both languages. Each language gets its own folder so that the image
// folders of the two runs do not overwrite each other.
TEST(HtmlReport, SingleSlotPageInBothLanguages) {
  const std::string dir = check::tempDir("report_single");
  const ResultSet slot = fixture::FullSlot("[ALSA] Test card");
  const ReportSlot s{&slot, PolarityFlags{0, 1}, "[ALSA] Test card"};
  for (ReportLanguage lang : {ReportLanguage::English, ReportLanguage::Russian}) {
    const bool ru = lang == ReportLanguage::Russian;
    // The double extension checks that only the last one is dropped: the folder must be
    // "card.old", not "card".
    const std::string path = dir + (ru ? "/ru/card.old.htm" : "/en/card.old.htm");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    check::RecordingInteraction ui;
    ASSERT_TRUE(WriteSlotReport(path, s, SlotOptions(slot, s.name, lang), GlobalOptions{}, ui));
    EXPECT_TRUE(ui.messages.empty());
    const std::string page = check::readFile(path);
    ExpectMatchesExpected(page, ru ? "slot_ru.htm" : "slot_en.htm");
    // The image folder is the page's name without its last extension.
    const std::string folder = std::filesystem::path(path).parent_path().string() + "/card.old";
    for (const char* image : kImages) {
      const auto png = plotcheck::ReadPng(folder + "/" + image);
      EXPECT_TRUE(png.ok) << image;
      // Every graph is checked for a width of 520 pixels, and the page must reference it with the
      // fixed 520 by 353 size and the "Spectrum graph" alt text.
      EXPECT_EQ(png.width, 520);
      EXPECT_NE(page.find(std::string("<img src=\"card.old/") + image +
                          "\" alt=\"Spectrum graph\" width=\"520\" height=\"353\">\r\n"),
                std::string::npos)
          << image;
    }
    // Crosstalk rounds to the nearest whole dB: -80.4 and -79.6 both read -80.
    EXPECT_NE(page.find("<div align=\"center\">-80</div></td>\r\n\t<td><div align=\"center\">-80</div>"),
              std::string::npos);
    if (ru) {
      // Windows-1251: "Отчет о тестировании" and no UTF-8 left anywhere.
      EXPECT_NE(page.find("\xCE\xF2\xF7\xE5\xF2 \xEE \xF2\xE5\xF1\xF2\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE8"), std::string::npos);
      // A UTF-8 lead byte pair left anywhere in the Russian page would mean some text skipped the
      // code page conversion.
      EXPECT_EQ(page.find("\xD0\x9E"), std::string::npos);
    }
    // Progress: the sections in order, ending at 75 %.
    ASSERT_EQ(ui.progress.size(), 1u);
    const auto& p = *ui.progress[0];
    EXPECT_EQ(p.title, "Generating HTML file...");
    // Eight steps from 5 to 75 in tens, one status per section in page order, and the dialog must
    // be closed when the writer returns.
    EXPECT_EQ(p.percents, (std::vector<int>{5, 15, 25, 35, 45, 55, 65, 75}));
    EXPECT_EQ(p.statuses[1], "Generating HTML file (summary report)...");
    EXPECT_EQ(p.statuses.back(), "Generating HTML file (swept IMD test)...");
    EXPECT_TRUE(p.closed);
  }
}

// Puts the two crosstalk figures on either side of the halfway point to check rounding in both
// directions and around zero.
TEST(HtmlReport, CrosstalkRowsRoundNegativeFiguresToTheNearestWholeDb) {
  const std::string dir = check::tempDir("report_crosstalk_rounding");
  ResultSet slot = fixture::FullSlot();
  // The cast relies on the fixture storing a crosstalk result in the CT position.
  auto& ct = static_cast<TestDataCT&>(*slot.get(ResultKind::CT));
  ct.crosstalk100 = {-92.2f, -92.7f};
  // Expected readings: -92.2 gives -92, -92.7 gives -93, -0.4 gives "0" with no minus sign, and
  // 3.6 gives 4.
  ct.crosstalk1k = {-0.4f, 3.6f};
  check::RecordingInteraction ui;
  const std::string path = dir + "/ct.htm";
  ASSERT_TRUE(WriteSlotReport(path, {&slot, {}, "Card"}, SlotOptions(slot, "Card", ReportLanguage::English),
                              GlobalOptions{}, ui));
  const std::string page = check::readFile(path);
  auto row = [](const char* label, const char* l, const char* r) {
    return std::string("<td>") + label + "</td>\r\n\t<td><div align=\"center\">" + l +
           "</div></td>\r\n\t<td><div align=\"center\">" + r + "</div>";
  };
  EXPECT_NE(page.find(row("Crosstalk at 100 Hz, dB", "-92", "-93")), std::string::npos);
  EXPECT_NE(page.find(row("Crosstalk at 1000 Hz, dB", "0", "4")), std::string::npos);
}

TEST(HtmlReport, MissingResultsReadNotAvailable) {
  const std::string dir = check::tempDir("report_missing");
  const ResultSet full = fixture::FullSlot("Speakers");
  ResultSet slot;
  // Only three results are copied from a full slot; cloning leaves the full slot untouched.
  for (ResultKind k : {ResultKind::FR, ResultKind::Noise, ResultKind::THD}) slot.put(full.get(k)->Clone());
  for (ReportLanguage lang : {ReportLanguage::English, ReportLanguage::Russian}) {
    // The Russian page marks a missing figure with a character reference, the English one with
    // plain text.
    const std::string na = lang == ReportLanguage::Russian ? "&#151;" : "N/A";
    check::RecordingInteraction ui;
    const std::string path = dir + (lang == ReportLanguage::Russian ? "/ru.htm" : "/en.htm");
    ASSERT_TRUE(WriteSlotReport(path, {&slot, {}, "Speakers"}, SlotOptions(slot, "Speakers", lang), GlobalOptions{}, ui));
    const std::string page = check::readFile(path);
    // Three rated results are too few for an overall rating.
    const std::string overall = EncodeWindows1251(ReportText(lang, 32));
    const size_t row = page.find(overall);
    ASSERT_NE(row, std::string::npos);
    const std::string cells =
        overall + "</strong></td>\r\n\t<td><div align=\"center\">&nbsp;</div></td>\r\n\t<td><div align=\"center\"><strong>" +
        na + "</strong></div>";
    // Checks the whole run of cells from the label on: an empty middle cell and the missing mark
    // in bold.
    EXPECT_EQ(page.substr(row, cells.size()), cells);
    // Dynamic range (row 2) reads N/A in both columns.
    const std::string dr = EncodeWindows1251(ReportText(lang, 26));
    EXPECT_NE(page.find(dr + "</td>\r\n\t<td><div align=\"center\">" + na + "</div></td>\r\n\t<td><div align=\"center\">" +
                        na + "</div>"),
              std::string::npos);
    // A device name without "[...]" has no interface; sections only for what exists.
    EXPECT_NE(page.find("<td>Speakers</td>"), std::string::npos);
    EXPECT_EQ(page.find("dynamics.png"), std::string::npos);
    // The image folder of "/ru.htm" is "/ru", so a graph for a result that exists must still be
    // written there.
    EXPECT_TRUE(std::filesystem::exists(dir + (lang == ReportLanguage::Russian ? "/ru/thd.png" : "/en/thd.png")));
  }
}

TEST(HtmlReport, ComparisonPage) {
  const std::string dir = check::tempDir("report_comparison");
  // Three slots; only the second has a crosstalk result.
  ResultSet a = fixture::FullSlot("Card A"), b = fixture::FullSlot("Card B"), c = fixture::FullSlot("Card C");
  // Removing crosstalk from the outer slots leaves the middle one as the only column with a
  // figure.
  a.clear(int(ResultKind::CT));
  c.clear(int(ResultKind::CT));
  const ReportSlot slotList[] = {{&a, {}, "Card A"}, {&b, {}, "Card B"}, {&c, {}, "Card C"}};
  ReportOptions options;
  options.samplingMode = SamplingModeText(a);
  options.comments = "Bench 2";
  for (int style : {0, 1}) {
    options.style = style;
    check::RecordingInteraction ui;
    const std::string path = dir + "/cmp" + std::to_string(style) + ".htm";
    ASSERT_TRUE(WriteComparisonReport(path, slotList, options, GlobalOptions{}, ui));
    const std::string page = check::readFile(path);
    if (style == 0) ExpectMatchesExpected(page, "comparison_en_style0.htm");
    // Columns follow the order of slotList, so the crosstalk row reads missing, B's summary,
    // missing.
    EXPECT_NE(page.find("Stereo crosstalk, dB:</strong></td>\r\n<td>N/A</td><td>" + b.get(ResultKind::CT)->Summary() +
                        "</td><td>N/A</td></tr>"),
              std::string::npos);
    // Each style is recognised by a marker that only it produces: a body colour for style 0, a
    // grey left-aligned cell for style 1.
    EXPECT_NE(page.find(style == 0 ? "<body bgcolor=#D6DBCA>" : "<td bgcolor=#C0C0C0 align=\"left\">"), std::string::npos);
    const std::string folder = dir + "/cmp" + std::to_string(style);
    for (const char* image : {"fr.png", "ns.png", "dr.png", "thd.png", "imd.png", "ct.png"})
      EXPECT_TRUE(plotcheck::ReadPng(folder + "/" + image).ok) << image;
    EXPECT_TRUE(ui.messages.empty());
    // The comparison page's progress ends at 99, unlike the single-slot page's 75.
    EXPECT_EQ(ui.progress[0]->percents.back(), 99);
  }
  // Russian texts and Windows-1251.
  options.language = ReportLanguage::Russian;
  check::RecordingInteraction ui;
  ASSERT_TRUE(WriteComparisonReport(dir + "/ru.htm", slotList, options, GlobalOptions{}, ui));
  const std::string page = check::readFile(dir + "/ru.htm");
  // rfind with position 0 can only match at the very start, so this checks that the page begins
  // with the encoded title.
  EXPECT_EQ(page.rfind(EncodeWindows1251("<html>\r\n<head><title>Тест программы Tessaro Audio Analyzer: сравнение</title>"), 0),
            0u);
  EXPECT_NE(page.find(EncodeWindows1251("Этот отчет был сгенерирован")), std::string::npos);
}

TEST(HtmlReport, MarkupInNamesShowsAsText) {
  // A result file from elsewhere may carry any bytes in its slot name.
  const std::string dir = check::tempDir("report_markup");
  // The name holds each character that HTML escaping must handle: angle brackets, an ampersand and
  // double quotes.
  const std::string evil = "[MME] <script>alert(1)</script> & \"x\"";
  ResultSet slot = fixture::FullSlot(evil.c_str());
  check::RecordingInteraction ui;
  ASSERT_TRUE(WriteSlotReport(dir + "/one.htm", {&slot, {}, evil}, SlotOptions(slot, evil, ReportLanguage::English),
                              GlobalOptions{}, ui));
  const std::string one = check::readFile(dir + "/one.htm");
  EXPECT_EQ(one.find("<script>"), std::string::npos);
  // Each special character must come out as its entity, in the same order as in the name.
  EXPECT_NE(one.find("&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;x&quot;"), std::string::npos);

  ResultSet other = fixture::FullSlot("Card B");
  const ReportSlot slotList[] = {{&slot, {}, evil}, {&other, {}, "Card B"}};
  ReportOptions options;
  options.samplingMode = SamplingModeText(slot);
  // The comparison page gets the same hostile name and must escape it as well.
  ASSERT_TRUE(WriteComparisonReport(dir + "/cmp.htm", slotList, options, GlobalOptions{}, ui));
  const std::string cmp = check::readFile(dir + "/cmp.htm");
  EXPECT_EQ(cmp.find("<script>"), std::string::npos);
  EXPECT_NE(cmp.find("&lt;script&gt;"), std::string::npos);
}

TEST(HtmlReport, EveryUserTextShowsAsText) {
  // Conditions, comments and names typed by the user or read from files.
  const std::string dir = check::tempDir("report_user_texts");
  const ResultSet slot = fixture::FullSlot("Card");
  ResultSet other = fixture::FullSlot("Card B");
  struct Case {
    const char* what;
    std::string conditions, comments;
    // Every case is checked against the single-slot page and the comparison page alike.
    const char* expected;  // in both pages
  };
  const Case cases[] = {
      {"script in conditions", "<script>alert(1)</script>", "", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"broken markup", "gain < 3 dB &", "", "gain &lt; 3 dB &amp;"},
      {"script in comments", "", "<script>x()</script>", "&lt;script&gt;x()&lt;/script&gt;"},
      {"comment lines", "", "line 1\nline <2>", "line 1<br>\r\nline &lt;2&gt;"},
      {"quote", "\"quoted\" & 'single'", "", "&quot;quoted&quot; &amp; 'single'"},
  };
  for (const Case& c : cases) {
    ReportOptions o = SlotOptions(slot, "Card", ReportLanguage::English);
    o.conditions = c.conditions;
    o.comments = c.comments;
    check::RecordingInteraction ui;
    ASSERT_TRUE(WriteSlotReport(dir + "/one.htm", {&slot, {}, "Card"}, o, GlobalOptions{}, ui)) << c.what;
    const std::string one = check::readFile(dir + "/one.htm");
    const ReportSlot slotList[] = {{&slot, {}, "Card"}, {&other, {}, "Card B"}};
    ASSERT_TRUE(WriteComparisonReport(dir + "/cmp.htm", slotList, o, GlobalOptions{}, ui)) << c.what;
    const std::string cmp = check::readFile(dir + "/cmp.htm");
    for (const std::string* page : {&one, &cmp}) {
      EXPECT_NE(page->find(c.expected), std::string::npos) << c.what;
      EXPECT_EQ(page->find("<script>"), std::string::npos) << c.what;
      // The raw, unescaped condition text must not appear in any case, not only in the case that
      // uses it.
      EXPECT_EQ(page->find("gain < 3"), std::string::npos) << c.what;
    }
  }
}

TEST(HtmlReport, PagesNameTheirEncoding) {
  const std::string dir = check::tempDir("report_charset");
  const ResultSet slot = fixture::FullSlot("Card");
  ResultSet other = fixture::FullSlot("Card B");
  const ReportSlot slotList[] = {{&slot, {}, "Card"}, {&other, {}, "Card B"}};
  for (ReportLanguage lang : {ReportLanguage::English, ReportLanguage::Russian}) {
    const bool ru = lang == ReportLanguage::Russian;
    ReportOptions o = SlotOptions(slot, "Card", lang);
    // Mixes letters that Windows-1251 has with characters it lacks (CJK and a Latin accent), so
    // both conversion paths are exercised.
    o.comments = "Ёж 日本 é";
    check::RecordingInteraction ui;
    ASSERT_TRUE(WriteSlotReport(dir + "/one.htm", slotList[0], o, GlobalOptions{}, ui));
    ASSERT_TRUE(WriteComparisonReport(dir + "/cmp.htm", slotList, o, GlobalOptions{}, ui));
    // English pages declare UTF-8 and Russian pages Windows-1251, on both page kinds.
    const std::string meta = std::string("content=\"text/html; charset=") + (ru ? "windows-1251" : "utf-8") + "\">";
    for (const char* name : {"/one.htm", "/cmp.htm"}) {
      const std::string page = check::readFile(dir + name);
      EXPECT_NE(page.find(meta), std::string::npos) << name;
      // Letters the code page has become its bytes, the others references.
      EXPECT_NE(page.find(ru ? "\xA8\xE6 &#26085;&#26412; &#233;" : "Ёж 日本 é"), std::string::npos) << name;
      EXPECT_EQ(page.find("??"), std::string::npos) << name;
    }
  }
}

TEST(HtmlReport, ImageLinksArePercentEscaped) {
  const std::string dir = check::tempDir("report_links");
  const ResultSet slot = fixture::FullSlot("Card");
  check::RecordingInteraction ui;
  // The page name holds a space, a hash, double quotes and a percent sign, each of which must be
  // escaped inside a link.
  const std::string path = dir + "/run #1 \"100%\".htm";
  ASSERT_TRUE(WriteSlotReport(path, {&slot, {}, "Card"}, SlotOptions(slot, "Card", ReportLanguage::English),
                              GlobalOptions{}, ui));
  const std::string page = check::readFile(path);
  // Inside the link each character is percent-escaped (%20, %23, %22, %25), while the folder on
  // disk keeps the raw name.
  EXPECT_NE(page.find("<img src=\"run%20%231%20%22100%25%22/fr.png\""), std::string::npos);
  EXPECT_TRUE(plotcheck::ReadPng(dir + "/run #1 \"100%\"/fr.png").ok);
}

TEST(HtmlReport, ReportIsWrittenWholeOrNotAtAll) {
  const ResultSet slot = fixture::FullSlot("Card");
  const ResultSet changed = fixture::FullSlot("Other card");
  const ReportOptions options = SlotOptions(slot, "Card", ReportLanguage::English);
  const std::string dir = check::tempDir("report_whole");
  const std::string path = dir + "/r.htm";
  check::RecordingInteraction ui;
  // A first report supplies the old page and images whose survival is checked further down.
  ASSERT_TRUE(WriteSlotReport(path, {&slot, {}, "Card"}, options, GlobalOptions{}, ui));
  const std::string oldPage = check::readFile(path);
  const std::string oldImage = check::readFile(dir + "/r/fr.png");
  ASSERT_FALSE(oldImage.empty());

  // A graph that cannot be written (a full disk) fails the whole report; the
  // older report of that name stays as it was, page and images.
  {
    const std::string disk = check::tempDir("report_full_disk");
    // Mounting a tmpfs normally requires privileges. When mount returns non-zero, the full-disk
    // part is skipped and nothing is reported.
    if (::mount("tsaa-check", disk.c_str(), "tmpfs", 0, "size=512k") == 0) {
      const std::string page = disk + "/r.htm";
      check::RecordingInteraction first;
      ASSERT_TRUE(WriteSlotReport(page, {&slot, {}, "Card"}, options, GlobalOptions{}, first));
      const std::string before = check::readFile(page);
      const std::string image = check::readFile(disk + "/r/thd.png");
      {
        std::ofstream filler(disk + "/filler", std::ios::binary);
        const std::string block(4096, 'x');
        // Up to 200 blocks of 4096 bytes, 819200 bytes in all, against a 512k disk. The loop stops
        // as soon as a write fails, leaving the disk full.
        for (int i = 0; i < 200 && filler.write(block.data(), std::streamsize(block.size())); ++i) filler.flush();
      }
      check::RecordingInteraction failing;
      // A different slot under the same page name must fail rather than mix new and old files.
      EXPECT_FALSE(WriteSlotReport(page, {&changed, {}, "Other"}, options, GlobalOptions{}, failing));
      EXPECT_EQ(check::readFile(page), before);
      EXPECT_EQ(check::readFile(disk + "/r/thd.png"), image);
      std::vector<std::string> names;
      for (const auto& e : std::filesystem::directory_iterator(disk)) names.push_back(e.path().filename().string());
      std::sort(names.begin(), names.end());
      // The directory listing shows that the failed run left no temporary files beside the old
      // page and folder.
      EXPECT_EQ(names, (std::vector<std::string>{"filler", "r", "r.htm"}));
      ::umount2(disk.c_str(), MNT_DETACH);
    }
  }
  // The image folder's place is taken by a file: nothing is written.
  const std::string blocked = dir + "/b.htm";
  // A plain file named "b" occupies the place of the image folder of "b.htm", so the folder cannot
  // be created.
  std::ofstream(dir + "/b") << "not a folder";
  std::ofstream(blocked) << "old page";
  check::RecordingInteraction ui2;
  const ReportOutcome refused = WriteSlotReport(blocked, {&changed, {}, "Other"}, options, GlobalOptions{}, ui2);
  EXPECT_EQ(refused.status, ReportStatus::CannotCreate);
  // The writer only returns the outcome. TellReportOutcome turns it into the user's message.
  TellReportOutcome(ui2, refused);
  EXPECT_EQ(check::readFile(blocked), "old page");
  EXPECT_EQ(check::readFile(dir + "/b"), "not a folder");
  ASSERT_FALSE(ui2.messages.empty());
  EXPECT_EQ(ui2.messages.back().text, "Cannot create HTML file.");
  // Nothing hidden is left beside the pages.
  for (const auto& e : std::filesystem::directory_iterator(dir))
    EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
}

TEST(HtmlReport, ImageFolderRule) {
  struct Case {
    const char* page;
    const char* folder;
    const char* name;
  };
  // A name with an extension loses only its last one. A name without one gets "_files" appended. A
  // dot in a directory name does not count, and a name that starts with a dot is treated as having
  // no extension.
  const Case cases[] = {
      {"/reports/card.old.htm", "/reports/card.old", "card.old"},
      {"card.htm", "card", "card"},
      {"/a.b/report", "/a.b/report_files", "report_files"},  // no extension in the name itself
      {"/x/.htm", "/x/.htm_files", ".htm_files"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImageFolderPath(c.page), c.folder) << c.page;
    EXPECT_EQ(ImageFolderName(ImageFolderPath(c.page)), c.name) << c.page;
  }
}

TEST(HtmlReport, OverallRatingAndDerivedThdRow) {
  struct Case {
    std::vector<std::pair<int, int>> positionRatings;
    int overall;
  };
  // The cases expect a rating only when at least four results sit at positions below 8. Their mean
  // is rounded half up, for example 5, 4, 5 and 4 give 4.5 and so 5.
  const Case cases[] = {
      {{{0, 0}, {1, 1}, {2, 1}, {3, 2}}, 1},          // 1.0
      {{{0, 0}, {1, 0}, {2, 1}, {3, 1}}, 1},          // 0.5 rounds up
      {{{0, 0}, {1, 0}, {2, 0}, {3, 1}}, 0},          // 0.25
      {{{0, 0}, {1, 1}, {3, 5}}, -1},                 // three results: no rating
      {{{0, 2}, {1, 2}, {2, 2}, {8, 5}}, -1},         // position 8 does not count
      {{{4, 5}, {5, 4}, {6, 5}, {7, 4}, {8, 0}}, 5},  // 4.5 rounds up
  };
  for (const Case& c : cases) {
    ResultSet set;
    for (auto [position, rating] : c.positionRatings) {
      auto r = NewTestData(ResultKind(position));
      r->rating = rating;
      set.put(std::move(r));
    }
    EXPECT_EQ(OverallRating(set), c.overall);
  }
  struct ThdCase {
    float left, right, db;
    int rating;
  };
  // The decibel figures match 20·log10 of the mean of both channels' percentages divided by 100.
  // For example (0.0101 + 0.0098) / 2 = 0.00995 %, and 20·log10(0.0000995) ≈ -80.04.
  const ThdCase thd[] = {
      {1.0f, 1.0f, -40.0f, 5},   {0.1f, 0.1f, -60.0f, 4},       {0.02f, 0.02f, -73.98f, 3},
      {0.0101f, 0.0098f, -80.04f, 2}, {0.002f, 0.002f, -93.98f, 1}, {0.001f, 0.001f, -100.0f, 0},
      {0.0f, 0.0f, -400.0f, 0},  // silence reads -400 dB, not minus infinity
  };
  for (const ThdCase& c : thd) {
    TestDataTHD r;
    r.thdNA = {c.left, c.right};
    const ThdNoiseRow row = DeriveThdNoiseRow(r);
    EXPECT_NEAR(row.db, c.db, 0.01) << c.left;
    EXPECT_EQ(row.rating, c.rating) << c.left;
  }
}

TEST(HtmlReport, DeviceNameAndLabels) {
  EXPECT_EQ(SplitDeviceName("[MME] Speakers").interfaceName, "MME");
  // The device part keeps the space that follows the closing bracket.
  EXPECT_EQ(SplitDeviceName("[MME] Speakers").device, " Speakers");
  EXPECT_EQ(SplitDeviceName("Speakers").interfaceName, "");
  EXPECT_EQ(SplitDeviceName("Speakers").device, "Speakers");
  EXPECT_EQ(SplitDeviceName("Card [2] x").device, " x");  // only a leading "[" names an interface
  EXPECT_EQ(SplitDeviceName("Card [2] x").interfaceName, "");
  // With two numbers the label takes both limits, and 15 is shown as 15 kHz.
  EXPECT_EQ(FormatLabel(ReportText(ReportLanguage::English, 24), 40, 15),
            "Frequency response (from 40 Hz to 15 kHz), dB");
  // With one number only the frequency is filled in, and the rest of the label text stays as the
  // language gives it.
  EXPECT_EQ(FormatLabel(ReportText(ReportLanguage::English, 59), 5000), "IMD + Noise at 5000 Hz, ");
  EXPECT_EQ(FormatLabel(ReportText(ReportLanguage::Russian, 59), 5000),
            "Интермодуляционные искажения + шум на 5000 Гц, %");
  EXPECT_EQ(HtmlHeading("Summary", 4), "<h4>Summary</h4>\r\n");
}

TEST(HtmlReport, TableModel) {
  ReportTable t;
  // A colour of 0 and kAlignNone are expected to produce no attribute at all, as the second row's
  // tr shows.
  t.rows[0] = {0xEAEAEA, kAlignNone};
  t.rows[1] = {0, kAlignLeft};
  t.set(0, 0, "a");
  t.cells[0][1] = {0x00FF10, kAlignCentre, true, "b"};
  t.cells[1][0].align = kAlignRight;
  // Empty cells are expected to print a non-breaking space, and a cell's align, colour and bold
  // setting wrap its text in a div and a strong tag.
  EXPECT_EQ(HtmlTable(t, 2, 2, 600),
            "<table width=\"600\" align=\"center\" border=\"0\" cellspacing=\"0\" cellpadding=\"3\">\r\n"
            "<tr bgcolor=#EAEAEA>\r\n\t<td>a</td>\r\n"
            "\t<td><div align=\"center\" bgcolor=#00FF10><strong>b</strong></div></td>\r\n</tr>\r\n"
            "<tr align=\"left\">\r\n\t<td><div align=\"right\">&nbsp;</div></td>\r\n\t<td>&nbsp;</td>\r\n</tr>\r\n"
            "</table>\r\n");
  t.set(2, 0, std::string(2000, 'x'));
  // set keeps at most 1023 characters of a longer text.
  EXPECT_EQ(t.cells[2][0].text.size(), 1023u);
  // There is no expectation here: the call with an out-of-range row and column only has to return.
  t.set(40, 9, "ignored");  // outside the model
}

TEST(HtmlReport, Windows1251) {
  // Every Cyrillic letter of the alphabet and the characters around it.
  std::string upper, lower;
  // Builds the two-byte UTF-8 form of each capital letter from U+0410 to U+042F: a lead byte 0xD0
  // or 0xD1 carrying the top bits, and a continuation byte carrying the low six bits.
  for (char32_t c = 0x0410; c < 0x0430; ++c) {
    upper += char(0xD0 | (c >> 6 & 0x1F));
    upper += char(0x80 | (c & 0x3F));
  }
  const std::string enc = EncodeWindows1251(upper);
  ASSERT_EQ(enc.size(), 32u);
  // The 32 capitals are expected to map to consecutive single bytes starting at 0xC0.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(uint8_t(enc[size_t(i)]), 0xC0 + i);
  EXPECT_EQ(EncodeWindows1251("яЁё№€—«»"), "\xFF\xA8\xB8\xB9\x88\x97\xAB\xBB");
  EXPECT_EQ(EncodeWindows1251("plain <ascii>\r\n"), "plain <ascii>\r\n");
  EXPECT_EQ(EncodeWindows1251("日本"), "&#26085;&#26412;");  // outside the code page: character references
  // A lead byte with no continuation at the end of the input becomes one question mark.
  EXPECT_EQ(EncodeWindows1251("a\xD0"), "a?");             // cut short
  // Each byte that cannot start a UTF-8 sequence becomes its own question mark, and plain ASCII
  // after it is kept.
  EXPECT_EQ(EncodeWindows1251("\x80\xFF" "b"), "??b");     // not UTF-8 at all
}

TEST(HtmlReport, UnwritablePageIsReported) {
  const ResultSet slot = fixture::FullSlot();
  check::RecordingInteraction ui;
  // The page's parent directories do not exist, and the writer is expected not to create them.
  const std::string path = check::tempDir("report_unwritable") + "/missing/dir/r.htm";
  const ReportOutcome outcome = WriteSlotReport(path, {&slot, {}, "x"}, ReportOptions{}, GlobalOptions{}, ui);
  EXPECT_FALSE(outcome);
  EXPECT_TRUE(ui.messages.empty());  // the writer itself says nothing
  TellReportOutcome(ui, outcome);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Cannot create HTML file.");
  EXPECT_EQ(ui.messages[0].caption, "Error");
  // The failure happens before any progress dialog is opened, and no page file is left behind.
  EXPECT_TRUE(ui.progress.empty());
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace tsaa
