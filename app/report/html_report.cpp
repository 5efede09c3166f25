// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/report/html_report.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "app/base/atomic_file.h"
#include "app/base/global_options.h"
#include "app/base/user_interaction.h"
#include "app/report/result_graphs.h"

namespace tsaa {

namespace {

// Alternating row backgrounds of the report tables.
constexpr uint32_t kEvenRow = 0xEAEAEA;
constexpr uint32_t kOddRow = 0xF0F0F0;
// Cell text is cut to this many bytes.
constexpr size_t kCellTextLimit = 1023;

// A figure that was not measured shows as "-".
std::string Format(const char* fmt, double a) {
  // Infinities count as unmeasured too. snprintf cuts any text longer than the buffer.
  if (!std::isfinite(a)) return kNoMeasurementText;
  char text[128];
  std::snprintf(text, sizeof text, fmt, a);
  return text;
}

std::string Format(const char* fmt, double a, double b) {
  // If either value is unmeasured, the whole pair shows as one mark.
  if (!std::isfinite(a) || !std::isfinite(b)) return kNoMeasurementText;
  char text[160];
  std::snprintf(text, sizeof text, fmt, a, b);
  return text;
}

// Names come from result files made elsewhere: markup in them must show as
// text, never become part of the page.
std::string EscapeHtml(std::string_view text) {
  // The result goes only into element text or double-quoted attributes, so these four characters
  // are enough.
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    switch (ch) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += ch;
    }
  }
  return out;
}

// Line breaks of a user's text kept as breaks of the page.
std::string EscapeHtmlLines(std::string_view text) {
  std::string out;
  // Escaping comes first so the added <br> is not escaped. '\r' is dropped, so "a\r\nb" and "a\nb"
  // both give one break.
  for (const char ch : EscapeHtml(text)) {
    if (ch == '\r') continue;
    out += ch == '\n' ? std::string("<br>\r\n") : std::string(1, ch);
  }
  return out;
}

// A file or folder name as a link: every byte but letters, digits and
// "-._~" percent-escaped, so that "run #1" or a quote still loads.
std::string PercentEscape(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : name) {
    const auto b = static_cast<unsigned char>(ch);
    // The b < 0x80 test keeps out bytes that isalnum might accept in some locales. "run #1"
    // becomes run%20%231.
    if (std::isalnum(b) && b < 0x80) {
      out += ch;
    } else if (ch == '-' || ch == '.' || ch == '_' || ch == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

const char* Charset(ReportLanguage language) {
  // Must match the encoding WriteReport applies: Russian pages are converted to Windows-1251, all
  // others stay UTF-8.
  return language == ReportLanguage::Russian ? "windows-1251" : "utf-8";
}

std::string Hex6(uint32_t colour) {
  char text[8];
  // Only the low 24 bits are used: 0xEAEAEA gives "EAEAEA".
  std::snprintf(text, sizeof text, "%06X", unsigned(colour & 0xFFFFFF));
  return text;
}

// Any other value adds no attribute.
const char* AlignText(int align) {
  switch (align) {
    case kAlignCentre: return " align=\"center\"";
    case kAlignLeft: return " align=\"left\"";
    case kAlignRight: return " align=\"right\"";
    default: return "";
  }
}

// Only the folder name needs escaping; the image names are fixed literals.
std::string ImgTag(const std::string& folderName, const char* image, ImageSize size) {
  return "<img src=\"" + PercentEscape(folderName) + "/" + image + "\" alt=\"Spectrum graph\" width=\"" + std::to_string(size.width) +
         "\" height=\"" + std::to_string(size.height) + "\">\r\n";
}

// The file path inside the staging folder, not the link name the page uses.
std::string ImagePath(const std::string& folderPath, const char* image) { return folderPath + "/" + image; }

// The status is said in the language of whoever watches the window.
void Progress(ProgressDisplay* p, const SaidText* status, int percent = -1) {
  // A null display does nothing, and a negative percent leaves the bar where it is.
  if (!p) return;
  if (status) p->setStatus(p->words(*status));
  if (percent >= 0) p->setPercent(percent);
}

}  // namespace

void ReportTable::set(int row, int column, std::string_view text) {
  // Cells outside the table are ignored without notice.
  if (row < 0 || row >= kReportTableRows || column < 0 || column >= kReportTableColumns) return;
  cells[size_t(row)][size_t(column)].text = std::string(text.substr(0, kCellTextLimit));
}

// Cell text goes in as it is, so callers escape any user text before set(). A colour of 0 adds no
// background.
std::string HtmlTable(const ReportTable& t, int columns, int rows, int width) {
  columns = std::clamp(columns, 0, kReportTableColumns);
  rows = std::clamp(rows, 0, kReportTableRows);
  std::string out = "<table width=\"" + std::to_string(width) +
                    "\" align=\"center\" border=\"0\" cellspacing=\"0\" cellpadding=\"3\">\r\n";
  for (int r = 0; r < rows; ++r) {
    const ReportRowStyle& row = t.rows[size_t(r)];
    out += "<tr";
    out += AlignText(row.align);
    if (row.colour != 0) out += " bgcolor=#" + Hex6(row.colour);
    out += ">\r\n";
    for (int c = 0; c < columns; ++c) {
      const ReportCell& cell = t.cells[size_t(r)][size_t(c)];
      // Only alignments in the range kAlignCentre..kAlignRight get the wrapping div.
      const bool aligned = cell.align >= kAlignCentre && cell.align <= kAlignRight;
      out += "\t<td";
      if (aligned) out += std::string("><div") + AlignText(cell.align);
      if (cell.colour != 0) out += " bgcolor=#" + Hex6(cell.colour);
      out += ">";
      if (cell.bold) out += "<strong>";
      // An empty cell gets a non-breaking space so it keeps its row height.
      out += cell.text.empty() ? std::string("&nbsp;") : cell.text;
      if (cell.bold) out += "</strong>";
      if (aligned) out += "</div>";
      out += "</td>\r\n";
    }
    out += "</tr>\r\n";
  }
  out += "</table>\r\n";
  return out;
}

std::string HtmlHeading(std::string_view text, int level) {
  const std::string n = std::to_string(level);
  // The text goes in unescaped; callers pass report strings.
  return "<h" + n + ">" + std::string(text) + "</h" + n + ">\r\n";
}

// "/r/report.html" gives "/r/report" and "/r/report" gives "/r/report_files". A dot that starts
// the name or lies in a folder ("/a.b/report") also gives the "_files" form.
std::string ImageFolderPath(const std::string& htmlPath) {
  const size_t slash = htmlPath.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = htmlPath.find_last_of('.');
  if (dot == std::string::npos || dot <= nameStart) return htmlPath + "_files";
  return htmlPath.substr(0, dot);
}

std::string ImageFolderName(const std::string& folderPath) {
  const size_t slash = folderPath.find_last_of('/');
  // The part after the last '/', used as the page's relative link.
  return slash == std::string::npos ? folderPath : folderPath.substr(slash + 1);
}

// "[USB] Card" gives interface "USB" and device " Card" with its space. A ']' without a leading
// '[' gives no interface and keeps only the text after it.
DeviceNameParts SplitDeviceName(std::string_view name) {
  DeviceNameParts p;
  const size_t close = name.find(']');
  if (!name.empty() && name[0] == '[' && close != std::string_view::npos) p.interfaceName = name.substr(1, close - 1);
  p.device = close == std::string_view::npos ? std::string(name) : std::string(name.substr(close + 1));
  return p;
}

ThdNoiseRow DeriveThdNoiseRow(const TestDataTHD& thd) {
  // The two channels' THD+N (A-weighted) percentages are averaged and turned into a fraction: 0.1
  // % becomes 0.001, which is −60 dB and rates 4, because −60 > −65.
  const float mean = (thd.thdNA[0] + thd.thdNA[1]) / 2.0f;
  const float fraction = mean / 100.0f;
  ThdNoiseRow row;
  // Silence reads -400 dB, as every level of the program does, never minus infinity.
  row.db = fraction > 1e-20f ? 20.0f * std::log10(fraction) : -400.0f;
  // A NaN or infinite mean is shown as it is, with no rating. A zero or negative mean reads −400
  // and rates 0.
  if (!std::isfinite(mean)) {
    row.db = mean;
    row.rating = kNoRating;
    return row;
  }
  const float x = row.db;
  row.rating = x > -45 ? 5 : x > -65 ? 4 : x > -80 ? 3 : x > -90 ? 2 : x > -95 ? 1 : 0;
  return row;
}

int OverallRating(const ResultSet& results) {
  // Only the first eight positions are counted, and only results that have a rating.
  int count = 0, sum = 0;
  for (int i = 0; i < 8; ++i)
    if (const TestData* r = results.get(i); r && r->rating != kNoRating) {
      ++count;
      sum += std::clamp(int(r->rating), 0, kRatingCount - 1);
    }
  // Fewer than four rated results gives no overall rating (−1).
  if (count < 4) return -1;
  const float mean = float(sum) / float(count);
  // Rounds half up: ratings 5, 4, 3, 3 have a mean of 3.75 and give 4.
  return std::clamp(int(mean + 0.5f), 0, kRatingCount - 1);
}

std::string FormatLabel(std::string_view format, int a, int b) {
  std::string out;
  int used = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    // The first %d takes a and every later one takes b; %% gives '%', and any other '%' is copied
    // as it is.
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd') {
      out += std::to_string(used++ == 0 ? a : b);
      ++i;
    } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

namespace {

// Windows-1251 bytes 0x80..0xBF; 0 marks the one unused code.
constexpr char16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0000, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// The byte of `c`, or a character reference for a letter the code page lacks.
std::string Cp1251Bytes(char32_t c) {
  // ASCII passes through. U+0410..U+044F map in order onto 0xC0..0xFF; the rest are looked up in
  // the table, whose zero entries never match.
  if (c < 0x80) return std::string(1, char(c));
  if (c >= 0x0410 && c <= 0x044F) return std::string(1, char(0xC0 + (c - 0x0410)));
  for (int i = 0; i < 64; ++i)
    if (kCp1251High[i] != 0 && kCp1251High[i] == c) return std::string(1, char(0x80 + i));
  // A character the code page lacks becomes a numeric reference, so the browser still shows it.
  return "&#" + std::to_string(uint32_t(c)) + ";";
}

}  // namespace

// UTF-8 is decoded by hand. "Ж" (D0 96) gives 0x10 << 6 | 0x16 = U+0416, written as 0xC0 + 6 =
// 0xC6.
std::string EncodeWindows1251(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t extra = 0;
    char32_t c = b;
    if (b >= 0xC0 && b < 0xE0) {
      c = b & 0x1F;
      extra = 1;
    } else if (b >= 0xE0 && b < 0xF0) {
      c = b & 0x0F;
      extra = 2;
    } else if (b >= 0xF0 && b < 0xF8) {
      c = b & 0x07;
      extra = 3;
    } else if (b >= 0x80) {
      out += '?';  // a stray continuation byte or an invalid lead byte
      ++i;
      continue;
    }
    size_t j = 1;
    // Stops at the first byte that is not a continuation byte, or at the end of the text.
    while (j <= extra && i + j < s.size() && (static_cast<unsigned char>(s[i + j]) & 0xC0) == 0x80) {
      c = (c << 6) | (static_cast<unsigned char>(s[i + j]) & 0x3F);
      ++j;
    }
    // A sequence cut short becomes one '?'. The lead and the continuation bytes read are skipped,
    // and the next byte starts afresh.
    if (j <= extra) {
      out += '?';  // cut short: skip what was read
      i += j;
      continue;
    }
    out += Cp1251Bytes(c);
    i += extra + 1;
  }
  return out;
}

namespace {

// Per-test sections of the single-slot report, in ResultSet order 0..6.
struct SectionInfo {
  // title is a ReportText index, image the file in the image folder, and progress and percent what
  // the display shows while that section's graph is made.
  int title;
  const char* image;
  const SaidText& progress;
  int percent;
};
// Indexed by ResultSet position, so the order must match the cases of FillSectionTable and the
// result kinds stored at each position.
constexpr SectionInfo kSections[7] = {
    {33, "fr.png", said::kReportResponse, 5},  {36, "noise.png", said::kReportNoise, 15},
    {43, "dynamics.png", said::kReportRange, 25}, {47, "thd.png", said::kReportThd, 35},
    {51, "imd.png", said::kReportImd, 45},     {54, "cross.png", said::kReportCrosstalk, 55},
    {58, "imdswept.png", said::kReportSweptImd, 65},
};

void SetPair(ReportTable& t, int row, const std::string& label, const std::string& left, const std::string& right) {
  t.set(row, 0, label);
  t.set(row, 1, left);
  t.set(row, 2, right);
}

// Fills the section table of result `position`; returns its columns and rows.
std::pair<int, int> FillSectionTable(ReportTable& t, int position, const TestData& r, ReportLanguage lang,
                                     const GlobalOptions& o) {
  // Report text by index in the report's language.
  auto L = [lang](int i) { return std::string(ReportText(lang, i)); };
  auto f1 = [](float v) { return Format("%+1.1f", double(v)); };
  auto f2 = [](float v) { return Format("%+1.2f", double(v)); };
  auto f4 = [](float v) { return Format("%+1.4f", double(v)); };
  // Row 0 gives the column headings above the left and right values.
  auto header = [&] { SetPair(t, 0, "", L(37), L(38)); };
  switch (position) {
    case 0: {
      // Each cast assumes the ResultSet holds the matching result type at this position.
      const auto& d = static_cast<const TestDataFR&>(r);
      t.set(0, 0, L(34));
      t.set(0, 1, Format("%+1.2f, %+1.2f", double(d.minFull), double(d.maxFull)));
      // The upper limit is given in kHz and truncated: 20 and 20000 give 20 and 20.
      t.set(1, 0, FormatLabel(L(35), int(o.frLow), int(o.frHigh / 1000)));
      t.set(1, 1, Format("%+1.2f, %+1.2f", double(d.minBand), double(d.maxBand)));
      // The columns and rows filled, passed on to HtmlTable so that leftover cells of earlier
      // sections are not shown.
      return {2, 2};
    }
    case 1: {
      const auto& d = static_cast<const TestDataNoise&>(r);
      header();
      SetPair(t, 1, L(39), f1(d.rms[0]), f1(d.rms[1]));
      SetPair(t, 2, L(40), f1(d.rmsA[0]), f1(d.rmsA[1]));
      SetPair(t, 3, L(41), f1(d.peak[0]), f1(d.peak[1]));
      SetPair(t, 4, L(42), f1(d.dcOffset[0]), f1(d.dcOffset[1]));
      return {3, 5};
    }
    case 2: {
      const auto& d = static_cast<const TestDataDR&>(r);
      header();
      SetPair(t, 1, L(44), f1(d.dr[0]), f1(d.dr[1]));
      SetPair(t, 2, L(45), f1(d.drA[0]), f1(d.drA[1]));
      SetPair(t, 3, L(46), f2(d.dcOffset[0]), f2(d.dcOffset[1]));
      return {3, 4};
    }
    case 3: {
      const auto& d = static_cast<const TestDataTHD&>(r);
      header();
      SetPair(t, 1, L(48), f4(d.thd[0]), f4(d.thd[1]));
      SetPair(t, 2, L(49), f4(d.thdN[0]), f4(d.thdN[1]));
      SetPair(t, 3, L(50), f4(d.thdNA[0]), f4(d.thdNA[1]));
      return {3, 4};
    }
    case 4: {
      const auto& d = static_cast<const TestDataIMD&>(r);
      header();
      SetPair(t, 1, L(52), f4(d.imdN[0]), f4(d.imdN[1]));
      SetPair(t, 2, L(53), f4(d.imdNA[0]), f4(d.imdNA[1]));
      return {3, 3};
    }
    case 5: {
      const auto& d = static_cast<const TestDataCT&>(r);
      // Nearest whole dB, negative figures included (-92.2 is -92, not -91).
      auto db = [](float v) {
        // lround rounds halves away from zero, so −92.5 gives −93.
        return std::isfinite(v) ? std::to_string(std::lround(double(v))) : std::string(kNoMeasurementText);
      };
      header();
      const FigurePair* pairs[3] = {&d.crosstalk100, &d.crosstalk1k, &d.crosstalk10k};
      for (int i = 0; i < 3; ++i)
        SetPair(t, 1 + i, FormatLabel(L(55 + i), int(o.ctFreq[size_t(i)])), db((*pairs[i])[0]), db((*pairs[i])[1]));
      return {3, 4};
    }
    case 6: {
      const auto& d = static_cast<const TestDataImdSwept&>(r);
      auto pct = [](float v) { return Format("%1.4f", double(v)); };
      header();
      const FigurePair* pairs[3] = {&d.imd5k, &d.imd10k, &d.imd15k};
      for (int i = 0; i < 3; ++i)
        SetPair(t, 1 + i, FormatLabel(L(59 + i), int(o.simdFreq[size_t(i)])), pct((*pairs[i])[0]),
                pct((*pairs[i])[1]));
      return {3, 4};
    }
    default: return {0, 0};
  }
}

void SetRowColours(ReportTable& t, bool skipGap) {
  for (int r = 0; r < kReportTableRows; ++r)
    t.rows[size_t(r)].colour = (skipGap && (r == 5 || r == 6)) ? 0 : (r % 2 == 0 ? kEvenRow : kOddRow);
}

}  // namespace

// Builds the page as UTF-8 text. Each present result's graph is exported into images.folder while
// the page is built, and failures are counted in images.failed for WriteReport. Without results,
// every summary row reads "not available".
std::string BuildSlotReport(const ReportSlot& slot, const ReportOptions& report, const GlobalOptions& o,
                            ReportImages& images, ProgressDisplay* progress) {
  const ReportLanguage lang = report.language;
  auto L = [lang](int i) { return std::string(ReportText(lang, i)); };
  const ResultSet empty;
  const ResultSet& results = slot.results ? *slot.results : empty;
  // Escaped once here; the title, the meta fields and the information table all use this form.
  // Escaping leaves the brackets SplitDeviceName looks for unchanged.
  const std::string device = EscapeHtml(report.deviceName);
  const std::string head1 = L(1) + ": " + device;

  std::string out;
  out += "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n<html>\r\n<head><title>" + head1 +
         "</title>\r\n<style type=\"text/css\"> H1 { TEXT-ALIGN: center } H2 { FONT-SIZE: 14pt } H3 {FONT-FAMILY: "
         "Verdana,Arial; FONT-SIZE: 14pt; TEXT-ALIGN: center} H4 { FONT-FAMILY: Verdana,Arial; FONT-SIZE: 12pt ; "
         "TEXT-ALIGN: center } BODY { FONT-FAMILY: Verdana,Arial; FONT-SIZE: 10pt } TD { FONT-FAMILY: Verdana,Arial; "
         "FONT-SIZE: 10pt } </style>\r\n<META NAME=\"Keywords\" CONTENT=\"" +
         head1 + "\">\r\n<META NAME=\"Description\" CONTENT=\"" + head1 +
         "\">\r\n<meta http-equiv=\"Content-Language\" content=\"" + L(0) +
         "\">\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + Charset(lang) +
         "\">\r\n</head>\r\n<body>\r\n<div "
         "align=\"center\">\r\n";
  out += HtmlHeading(L(2), 3);

  // Information table.
  const DeviceNameParts parts = SplitDeviceName(device);
  ReportTable t;
  SetRowColours(t, true);
  auto onOff = [&](bool on) { return on ? L(16) : L(17); };
  t.set(0, 0, L(3));
  t.set(0, 1, parts.device);
  t.set(1, 0, L(4));
  t.set(1, 1, EscapeHtml(report.samplingMode));
  t.set(2, 0, L(5));
  t.set(2, 1, parts.interfaceName);
  t.set(3, 0, L(6));
  t.set(3, 1, EscapeHtml(report.conditions));
  t.set(4, 0, L(7));
  t.set(4, 1, kReportVersion);
  t.set(7, 0, L(8));
  t.set(7, 1, onOff(o.range2020 != 0));
  t.set(8, 0, L(9));
  t.set(8, 1, onOff(o.normalize != 0));
  t.set(9, 0, L(10));
  t.set(9, 1, onOff(o.mono));
  t.set(10, 0, L(11));
  t.set(10, 1, Format("%.0f", double(o.calFreq)));
  t.set(11, 0, L(12));
  // A channel the slot holds no measurement of has no polarity either.
  const auto polarity = [&](int32_t channel, uint8_t inverted) {
    if (slot.results && ChannelUnmeasured(slot.results->all(), channel)) return std::string(kNoMeasurementText);
    return inverted ? L(14) : L(13);
  };
  t.set(11, 1, polarity(0, slot.polarity.left) + "/" + polarity(1, slot.polarity.right));
  // The information table uses rows 0..11, with the gap at rows 5 and 6.
  out += HtmlTable(t, 2, 12, 600);
  if (!report.comments.empty()) out += "<p align=\"center\">" + EscapeHtmlLines(report.comments) + "</p>\r\n";
  out += "<br><br><br>\r\n";

  // Summary table.
  t.clear();
  // After the clear, the summary table centres its value and rating columns.
  for (int r = 0; r < kReportTableRows; ++r) {
    t.cells[size_t(r)][1].align = kAlignCentre;
    t.cells[size_t(r)][2].align = kAlignCentre;
  }
  SetRowColours(t, false);
  out += HtmlHeading(L(15), 4);
  Progress(progress, &said::kReportSummary);
  auto ratingText = [&](int rating) {
    return rating == kNoRating ? std::string(kNoMeasurementText) : L(18 + std::clamp(rating, 0, kRatingCount - 1));
  };
  auto summaryRow = [&](int row, const std::string& label, const TestData* r) {
    t.set(row, 0, label);
    t.set(row, 1, r ? r->Summary() : L(kReportNotAvailable));
    t.set(row, 2, r ? ratingText(r->rating) : L(kReportNotAvailable));
  };
  // Table rows 0..3 show positions 0..3. Row 4 is derived from the THD result, so rows 5..7 show
  // positions 4..6.
  summaryRow(0, FormatLabel(L(24), int(o.frLow), int(o.frHigh / 1000)), results.get(0));
  summaryRow(1, L(25), results.get(1));
  summaryRow(2, L(26), results.get(2));
  summaryRow(3, L(27), results.get(3));
  t.set(4, 0, L(28));
  if (const TestData* thd = results.get(3)) {
    // The cast assumes position 3 holds the THD result.
    const ThdNoiseRow row = DeriveThdNoiseRow(static_cast<const TestDataTHD&>(*thd));
    t.set(4, 1, Format("%+1.1f", double(row.db)));
    t.set(4, 2, ratingText(row.rating));
  } else {
    t.set(4, 1, L(kReportNotAvailable));
    t.set(4, 2, L(kReportNotAvailable));
  }
  summaryRow(5, L(29), results.get(4));
  summaryRow(6, L(30), results.get(5));
  summaryRow(7, L(31), results.get(6));
  t.set(8, 0, L(32));
  t.cells[8][0].bold = true;
  t.cells[8][2].bold = true;
  // Counts position 7 when present, though the table shows only positions 0..6.
  const int overall = OverallRating(results);
  t.set(8, 2, overall < 0 ? L(kReportNotAvailable) : ratingText(overall));
  out += HtmlTable(t, 3, 9, 600);
  if (!slot.problems.empty()) {
    out += "<p>";
    // Each problem is escaped and placed on its own line.
    for (size_t i = 0; i < slot.problems.size(); ++i) out += (i ? "<br>\r\n" : "") + EscapeHtml(slot.problems[i]);
    out += "</p>\r\n";
  }
  out += "<br><br><br>\r\n";

  const std::string& folderName = images.linkName;
  for (int position = 0; position < 7; ++position) {
    TestData* r = results.get(position);
    // A missing result gets no heading, image or table.
    if (!r) continue;
    const SectionInfo& s = kSections[position];
    Progress(progress, &s.progress, s.percent);
    out += HtmlHeading(L(s.title), 4);
    GraphNotes notes;
    const ImageSize size = ExportGraph(*r, ImagePath(images.folder, s.image), o, &notes);
    // A failed graph still gets its tag, sized 0 × 0, but any failure makes WriteReport discard
    // the page.
    if (size == ImageSize{}) ++images.failed;
    if (!notes.empty()) images.notes.push_back(notes);
    out += ImgTag(folderName, s.image, size);
    out += "<br><br>\r\n";
    t.set(0, 0, "");
    const auto [columns, rows] = FillSectionTable(t, position, *r, lang, o);
    out += HtmlTable(t, columns, rows, 400);
    out += "<br><br><br>\r\n";
  }
  out += "</div>\r\n</body>\r\n</html>\r\n";
  // The slot page ends at 75 %; the comparison page ends at 99 %.
  Progress(progress, nullptr, 75);
  return out;
}

// Only positions 0..5 appear. The summary table has one column per slot. Each graph is drawn from
// the slots that hold that result and is left out when none does.
std::string BuildComparisonReport(std::span<const ReportSlot> slotList, const ReportOptions& report,
                                  const GlobalOptions& o, ReportImages& images, ProgressDisplay* progress) {
  const ComparisonTexts& c = ComparisonReportTexts(report.language);
  // Style 0 is the coloured layout; any other value is plain.
  const bool coloured = report.style == 0;
  auto result = [&](const ReportSlot& s, int position) -> TestData* {
    return s.results ? s.results->get(position) : nullptr;
  };
  std::string out = c.title;
  out += "\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=";
  out += Charset(report.language);
  out += "\">\r\n";
  out +=
      "<style type=\"text/css\"> H1 { TEXT-ALIGN: center } H2 { FONT-SIZE: 14pt } H3 { FONT-SIZE: 11pt } H4 { "
      "FONT-FAMILY: Verdana,Arial; FONT-SIZE: 10pt } BODY { FONT-FAMILY: Verdana,Arial; FONT-SIZE: 10pt } TD { "
      "FONT-FAMILY: Verdana,Arial; FONT-SIZE: 10pt } </style>";
  out += coloured ? "</head>\r\n<body bgcolor=#D6DBCA>\r\n<h1 align=\"center\">"
                  : "</head>\r\n<body>\r\n<h1 align=\"center\">";
  // Each slot's name becomes one line of the main heading.
  for (const ReportSlot& s : slotList) out += EscapeHtml(s.name) + "<br>\r\n";
  out += "</h1>\r\n<h2 align=\"center\">";
  out += c.heading;
  out += "</h2><br>\r\n<h4 align=\"center\">";
  out += c.chain + EscapeHtml(report.conditions) + "<br>\r\n" + c.mode + EscapeHtml(report.samplingMode) + "<br><br>\r\n";
  if (!report.comments.empty()) out += EscapeHtmlLines(report.comments);
  Progress(progress, &said::kReportSummary);
  out += "</h4><br><br><br>\r\n<h3 align=\"center\">";
  out += c.summary;
  out += coloured ? "</h3>\r\n<table align=\"center\" cellspacing=\"0\" cellpadding=\"3\" border=\"1\">\r\n<tr "
                    "align=\"center\" bgcolor=#C0C8AF>\r\n<td><strong>"
                  : "</h3>\r\n<table align=\"center\" width=\"600\" cellspacing=\"0\" cellpadding=\"3\" "
                    "border=\"1\">\r\n<tr align=\"center\" bgcolor=#C0C0C0>\r\n<td><strong>";
  out += c.testColumn;
  // Every piece closes the cell opened before it, and rowStart also closes the previous row; the
  // order of these appends builds the table.
  for (const ReportSlot& s : slotList) out += "</strong></td><td><strong>" + EscapeHtml(s.name);
  const char* rowStart = coloured ? "</td></tr>\r\n<tr align=\"center\">\r\n<td bgcolor=#C0C8AF align=\"left\"><strong>"
                                  : "</td></tr>\r\n<tr align=\"center\">\r\n<td bgcolor=#C0C0C0 align=\"left\"><strong>";
  for (int position = 0; position < 6; ++position) {
    out += rowStart;
    out += c.rowLabels[size_t(position)];
    out += "</strong></td>\r\n<td>";
    for (size_t i = 0; i < slotList.size(); ++i) {
      if (i > 0) out += "</td><td>";
      const TestData* r = result(slotList[i], position);
      // Unlike the slot page, a missing result here shows a fixed "N/A".
      out += r ? r->Summary() : std::string("N/A");
    }
  }
  out += "</td></tr>\r\n</table>\r\n<br><br><br><h3 align=\"center\">";

  static constexpr const char* kImages[6] = {"fr.png", "ns.png", "dr.png", "thd.png", "imd.png", "ct.png"};
  static constexpr const SaidText* kProgress[6] = {&said::kReportResponse, &said::kReportNoise,
                                                   &said::kReportRange,    &said::kReportThd,
                                                   &said::kReportImd,      &said::kReportCrosstalk};
  static constexpr int kPercent[6] = {5, 15, 25, 35, 45, 55};
  const std::string& folderName = images.linkName;
  for (int position = 0; position < 6; ++position) {
    std::vector<TestData*> present;
    for (const ReportSlot& s : slotList)
      if (TestData* r = result(s, position)) present.push_back(r);
    if (present.empty()) continue;
    Progress(progress, kProgress[position], kPercent[position]);
    GraphNotes notes;
    // Only the slots that hold this result are passed, so the graph shows just those.
    const ImageSize size = ExportComparisonGraph(present, ImagePath(images.folder, kImages[position]), o, &notes);
    if (size == ImageSize{}) ++images.failed;
    if (!notes.empty()) images.notes.push_back(notes);
    out += c.sectionTitles[size_t(position)];
    out += "</h3>\r\n<p align=\"center\"><img src=\"" + PercentEscape(folderName) + "/" + kImages[position] +
           "\" alt=\"Spectrum graph\" width=\"" + std::to_string(size.width) + "\" height=\"" +
           std::to_string(size.height) + "\">\r\n</p><p><br><h3 align=\"center\">";
  }
  out += "\r\n<br><p><center><font size=1>";
  out += c.footer;
  out += "\r\n</body>\r\n</html>\r\n";
  Progress(progress, nullptr, 99);
  return out;
}

namespace {

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // Keeps the trailing '/'. Without a slash the result is empty, and the staging folder is made
  // relative to the working directory.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Moves the finished image folder `staged` to `folder`. An older folder of
// that name ends up at `staged` (to be removed, or moved back when the page
// cannot be written); `swapped` tells whether there was one.
bool PlaceFolder(const std::string& staged, const std::string& folder, bool& swapped) {
  std::error_code ec;
  // symlink_status makes a symbolic link at that name count as no folder, so the plain rename
  // replaces the link itself. An existing folder is swapped with the staged one in a single
  // renameat2 exchange.
  swapped = std::filesystem::is_directory(std::filesystem::symlink_status(folder, ec));
  if (swapped) return ::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) == 0;
  return ::rename(staged.c_str(), folder.c_str()) == 0;
}

// Undoes PlaceFolder: either swaps back, or moves the new folder back to the staged name. Either
// way the new images end up at `staged`, for abandon to remove.
void RestoreFolder(const std::string& staged, const std::string& folder, bool swapped) {
  if (swapped) {
    ::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE);
  } else {
    ::rename(folder.c_str(), staged.c_str());
  }
}

// The page and its image folder are written whole or not at all: the images
// go into a hidden folder that takes the place of the old one only when every
// graph was written, and the page follows it; a failure on the way puts the
// older report back as it was.
template <class Build>
ReportOutcome WriteReport(const std::string& path, ReportLanguage language, UserInteraction& ui, Build build) {
  const ReportOutcome refused{ReportStatus::CannotCreate, 0, {}};
  AtomicFile page(path);
  // If the page cannot be opened, nothing has been made yet.
  if (!page.Open()) return refused;
  const std::string folder = ImageFolderPath(path);
  ReportImages images;
  images.linkName = ImageFolderName(folder);
  // A hidden folder beside the target, named after it and the process ID: for "/r/report.html" and
  // process 1234 it is "/r/.report.1234.part". The name part is cut to 200 characters.
  images.folder = DirectoryOf(folder) + "." + images.linkName.substr(0, 200) + "." + std::to_string(::getpid()) + ".part";
  std::error_code ec;
  // A leftover of the same name is removed first. create_directory returns false if the folder
  // still exists, as well as on error.
  std::filesystem::remove_all(images.folder, ec);
  if (!std::filesystem::create_directory(images.folder, ec)) return refused;
  // Removes whatever is left at the staging name and reports the failed image count and the notes.
  auto abandon = [&] {
    std::filesystem::remove_all(images.folder, ec);
    return ReportOutcome{ReportStatus::CannotCreate, images.failed, std::move(images.notes)};
  };
  std::string text;
  try {
    // An exception from the build, such as a cancelled job, removes the staging folder and is
    // thrown on; the page is never committed.
    std::unique_ptr<ProgressDisplay> progress = ui.openProgress(ui.words(said::kGeneratingHtml));
    if (progress) progress->setStatus(ui.words(said::kGeneratingHtml));
    text = build(images, progress.get());
    if (progress) progress->close();
  } catch (...) {
    // A job cancelled at a progress step: its images go with it.
    std::filesystem::remove_all(images.folder, ec);
    throw;
  }
  // One failed image discards the whole report.
  if (images.failed > 0) return abandon();
  // Encoded after the build, because the page is built as UTF-8 text while its meta tag already
  // names windows-1251.
  if (language == ReportLanguage::Russian) text = EncodeWindows1251(text);
  if (!page.Write(text)) return abandon();
  bool swapped = false;
  // The folder is placed before the page is committed, so a new page never links to images that
  // were not placed.
  if (!PlaceFolder(images.folder, folder, swapped)) return abandon();
  if (!page.Commit()) {
    RestoreFolder(images.folder, folder, swapped);
    return abandon();
  }
  // After a swap, the old images are here. Without a swap nothing is left, and remove_all only
  // sets ec.
  std::filesystem::remove_all(images.folder, ec);  // the older report's images
  return ReportOutcome{ReportStatus::Written, 0, std::move(images.notes)};
}

}  // namespace

ReportOutcome WriteSlotReport(const std::string& path, const ReportSlot& slot, const ReportOptions& report,
                              const GlobalOptions& options, UserInteraction& ui) {
  // The lambda defers the build until WriteReport has opened the page and made the staging folder.
  return WriteReport(path, report.language, ui, [&](ReportImages& images, ProgressDisplay* progress) {
    return BuildSlotReport(slot, report, options, images, progress);
  });
}

ReportOutcome WriteComparisonReport(const std::string& path, std::span<const ReportSlot> slotList,
                                    const ReportOptions& report, const GlobalOptions& options, UserInteraction& ui) {
  // Same order as the slot report, with the comparison page built in its place.
  return WriteReport(path, report.language, ui, [&](ReportImages& images, ProgressDisplay* progress) {
    return BuildComparisonReport(slotList, report, options, images, progress);
  });
}

}  // namespace tsaa
