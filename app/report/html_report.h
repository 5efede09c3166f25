// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// HTML reports: the single-slot report (information table, rated summary, one
// graph and one table of figures per test) and the comparison report of
// several slots, in English or Russian (written in Windows-1251), with their
// PNG graphs in a folder beside the page.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>
#include <string_view>

#include "app/results/result_set.h"

namespace tsaa {

struct GlobalOptions;
class UserInteraction;

enum class ReportLanguage { English = 0, Russian = 1 };

inline constexpr int kReportTextCount = 63;
inline constexpr int kReportNotAvailable = 62;  // "N/A"
inline constexpr const char* kReportVersion = "6.0.4";
inline constexpr const char* kDefaultTestingConditions = "External loopback (line-out - line-in)";

// Entry `index` (0..62) of the report language table, UTF-8; "" outside it.
const char* ReportText(ReportLanguage language, int index);

// The built-in texts of the comparison report.
struct ComparisonTexts {
  const char* title;       // "<html>..." up to "</title>"
  const char* heading;     // "Tessaro Audio Analyzer test"
  const char* chain;       // "Testing chain: "
  const char* mode;        // "Sampling mode: "
  const char* summary;     // "Summary"
  const char* testColumn;  // "Test</strong>"
  std::array<const char*, 6> rowLabels;
  std::array<const char*, 6> sectionTitles;
  const char* footer;
};
const ComparisonTexts& ComparisonReportTexts(ReportLanguage language);

// What the report options dialog collects.
struct ReportOptions {
  std::string deviceName;    // single-slot report: the slot name
  std::string samplingMode;  // the slot's sampling-mode text
  std::string conditions = kDefaultTestingConditions;
  std::string comments;      // below the information table; line breaks kept
  ReportLanguage language = ReportLanguage::English;
  int style = 1;             // comparison report: 0 coloured page, 1 white background
};

// One slot as the reports see it.
struct ReportSlot {
  const ResultSet* results = nullptr;
  PolarityFlags polarity;
  std::string name;
  // What the check of the recording found, one line each (a heading first);
  // the single-slot page shows them under its summary.
  std::vector<std::string> problems = {};
};

// The table model the single-slot report fills: at most 32 rows x 4 columns.
inline constexpr int kReportTableRows = 32;
inline constexpr int kReportTableColumns = 4;
enum ReportAlign { kAlignNone = 0, kAlignCentre = 1, kAlignLeft = 2, kAlignRight = 3 };

struct ReportCell {
  uint32_t colour = 0;  // 0x00RRGGBB as written, 0 = none
  int align = kAlignNone;
  bool bold = false;
  std::string text;  // at most 1023 bytes
};
struct ReportRowStyle {
  uint32_t colour = 0;
  int align = kAlignNone;
};
struct ReportTable {
  std::array<std::array<ReportCell, kReportTableColumns>, kReportTableRows> cells{};
  std::array<ReportRowStyle, kReportTableRows> rows{};
  void clear() { *this = ReportTable(); }
  // Sets the text of a cell, cut to 1023 bytes; cells outside the model are ignored.
  void set(int row, int column, std::string_view text);
};

// The first rows x columns cells of the table (both limited to the model).
std::string HtmlTable(const ReportTable& table, int columns, int rows, int width);
// "<h%d>%s</h%d>\r\n".
std::string HtmlHeading(std::string_view text, int level);

// The folder for the images of `htmlPath`: the path without its extension
// (everything from the last "." of the file name); a name without an
// extension gets "_files" appended. The name used inside the page is the part
// after the last "/".
std::string ImageFolderPath(const std::string& htmlPath);
std::string ImageFolderName(const std::string& folderPath);

// "[MME] Speakers" gives interface "MME" and device " Speakers"; a name not
// starting with "[" gives an empty interface and the whole name.
struct DeviceNameParts {
  std::string interfaceName;
  std::string device;
};
DeviceNameParts SplitDeviceName(std::string_view name);

// The derived THD + noise row: 20 log10 of the mean A-weighted THD + N as a
// fraction, -400 dB when that is not above 1e-20; and its rating.
struct ThdNoiseRow {
  float db = 0;
  int rating = 5;
};
ThdNoiseRow DeriveThdNoiseRow(const TestDataTHD& thd);

// Mean of the ratings at positions 0..7 rounded half up; -1 with fewer than
// four rated results there (a result without a measurement has no rating).
int OverallRating(const ResultSet& results);

// Formats a label of the language table holding up to two "%d": a lone "%"
// (the Russian swept-IMD labels end in one) stays a literal "%".
std::string FormatLabel(std::string_view format, int a, int b = 0);

// UTF-8 to Windows-1251; characters the code page lacks become HTML
// character references ("&#26085;"), bytes that are not UTF-8 "?".
std::string EncodeWindows1251(std::string_view utf8);

// Where a page's graphs go: written into `folder`, linked from the page as
// "linkName/fr.png"; `failed` counts the graphs that could not be written.
struct ReportImages {
  std::string folder;
  std::string linkName;
  int failed = 0;
};

// The pages as UTF-8 text, exporting their graphs on the way; progress goes
// to `progress`.
class ProgressDisplay;
std::string BuildSlotReport(const ReportSlot& slot, const ReportOptions& report, const GlobalOptions& options,
                            ReportImages& images, UserInteraction* ui, ProgressDisplay* progress);
std::string BuildComparisonReport(std::span<const ReportSlot> slotList, const ReportOptions& report,
                                  const GlobalOptions& options, ReportImages& images, UserInteraction* ui,
                                  ProgressDisplay* progress);

enum class ReportStatus { Written, CannotCreate };

struct ReportOutcome {
  ReportStatus status = ReportStatus::Written;
  int failedGraphs = 0;  // graphs that could not be written (any makes the report CannotCreate)

  bool ok() const { return status == ReportStatus::Written; }
  explicit operator bool() const { return ok(); }
};

// Write the report to `path` and its graphs to ImageFolderPath(path), in
// Windows-1251 for Russian: all of it or, on any failure, nothing (an older
// report of that name stays whole). `ui` gives the progress window and hears
// the graph writers' own failures.
ReportOutcome WriteSlotReport(const std::string& path, const ReportSlot& slot, const ReportOptions& report,
                              const GlobalOptions& options, UserInteraction& ui);
ReportOutcome WriteComparisonReport(const std::string& path, std::span<const ReportSlot> slotList,
                                    const ReportOptions& report, const GlobalOptions& options, UserInteraction& ui);

}  // namespace tsaa
