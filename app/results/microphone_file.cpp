// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/results/microphone_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "app/base/regular_file.h"

namespace tsaa {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  return s;
}

// Lines without their line ending; blank (all-space) lines are skipped by the caller.
class LineSource {
 public:
  explicit LineSource(std::string_view text) : rest_(text) {}
  // The next non-blank line with its leading white space removed.
  std::optional<std::string_view> nextItem() {
    while (!rest_.empty()) {
      const size_t end = rest_.find('\n');
      std::string_view line = rest_.substr(0, end);
      rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
      while (!line.empty() && (line.back() == '\r')) line.remove_suffix(1);
      line = TrimLeft(line);
      if (!line.empty()) return line;
    }
    return std::nullopt;
  }

 private:
  std::string_view rest_;
};

// The text after `key`, which must begin the item and be followed by at least one character.
std::optional<std::string_view> After(std::string_view item, std::string_view key) {
  if (item.substr(0, key.size()) != key || item.size() == key.size()) return std::nullopt;
  return item.substr(key.size());
}

// A number at the front of `s` (after white space), leaving `s` behind it; locale-independent.
template <class T>
std::optional<T> TakeNumber(std::string_view& s) {
  s = TrimLeft(s);
  std::string_view digits = s;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  T v{};
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec != std::errc()) return std::nullopt;
  s = std::string_view(end, size_t(digits.data() + digits.size() - end));
  return v;
}

// Finite, a frequency above 0 Hz and up to 10 MHz, a level within +-1000 dB:
// anything else would make the interpolation or the graphs meaningless.
bool InRange(float frequency, float level) {
  return std::isfinite(frequency) && std::isfinite(level) && frequency > 0.0f && frequency <= 1e7f &&
         std::fabs(level) <= 1000.0f;
}

bool IsSeparator(char c) { return IsSpace(c) || c == ',' || c == ';'; }

bool StartsWithNumber(std::string_view s) {
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
  if (!s.empty() && s.front() == '.') s.remove_prefix(1);
  return !s.empty() && s.front() >= '0' && s.front() <= '9';
}

// The next separated field of `s` as a number; the whole field must be one.
std::optional<float> TakeField(std::string_view& s) {
  while (!s.empty() && IsSeparator(s.front())) s.remove_prefix(1);
  size_t n = 0;
  while (n < s.size() && !IsSeparator(s[n])) ++n;
  std::string_view field = s.substr(0, n);
  s.remove_prefix(n);
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  float v{};
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
  if (field.empty() || ec != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return v;
}

// `*1000Hz -38.6` or `"Sens Factor =-1.2dB, SERNO: 7001234"`: kept as written,
// and the serial number taken from the second form.
void ReadSensitivity(std::string_view line, MicrophoneTable& t) {
  std::string_view body = line.substr(1);
  while (!body.empty() && (body.back() == '"' || IsSpace(body.back()))) body.remove_suffix(1);
  body = TrimLeft(body);
  std::string lower(body);
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  const bool factor = lower.find("sens") != std::string::npos;
  const size_t hz = lower.find("hz");
  const bool atFrequency = line.front() == '*' && StartsWithNumber(body) && hz != std::string::npos;
  if (!factor && !atFrequency) return;
  t.sensitivity.assign(body);
  const size_t serno = lower.find("serno:");
  if (serno != std::string::npos) {
    std::string_view serial = TrimLeft(body.substr(serno + 6));
    size_t n = 0;
    while (n < serial.size() && !IsSeparator(serial[n])) ++n;
    t.serial.assign(serial.substr(0, n));
  }
}

}  // namespace

std::optional<MicrophoneTable> ParseMicrophoneText(std::string_view text) {
  LineSource lines(text);
  MicrophoneTable t;
  auto item = lines.nextItem();
  // "MDF" and something more than white space.
  if (!item || !After(*item, "MDF") || TrimLeft(*After(*item, "MDF")).empty()) return std::nullopt;
  for (int i = 0; i < 2; ++i)
    if (!lines.nextItem()) return std::nullopt;
  item = lines.nextItem();
  if (!item || !After(*item, "Model=")) return std::nullopt;
  t.model = std::string(*After(*item, "Model="));
  item = lines.nextItem();
  if (!item || !After(*item, "Serial=")) return std::nullopt;
  t.serial = std::string(*After(*item, "Serial="));
  for (int i = 0; i < 2; ++i)
    if (!lines.nextItem()) return std::nullopt;
  item = lines.nextItem();
  std::optional<std::string_view> pointsText = item ? After(*item, "Points=") : std::nullopt;
  if (!pointsText) return std::nullopt;
  const std::optional<long> points = TakeNumber<long>(*pointsText);
  if (!points || *points < 2) return std::nullopt;
  if (!lines.nextItem()) return std::nullopt;
  for (long p = 0; p < *points; ++p) {
    item = lines.nextItem();
    if (!item) return std::nullopt;
    std::string_view rest = *item;
    // The index and the third number are not used; frequency and level must be
    // real numbers, or the table would interpolate through undefined values.
    const auto index = TakeNumber<long>(rest);
    const auto frequency = TakeNumber<float>(rest);
    const auto level = TakeNumber<float>(rest);
    if (!index || !frequency || !level || !InRange(*frequency, *level)) return std::nullopt;
    if (!t.frequencies.empty() && !(*frequency > t.frequencies.back())) return std::nullopt;
    t.frequencies.push_back(*frequency);
    t.levels.push_back(*level);
  }
  // The announced count must be the whole table.
  if (lines.nextItem()) return std::nullopt;
  return t;
}

std::optional<MicrophoneTable> ParseCalibrationText(std::string_view text, SaidLine* error) {
  MicrophoneTable t;
  auto fail = [&](int line, const SaidText& why) -> std::optional<MicrophoneTable> {
    if (error) *error = SaidLine{why, line > 0 ? std::vector<std::string>{std::to_string(line)} : std::vector<std::string>{}};
    return std::nullopt;
  };
  int lineNumber = 0;
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    ++lineNumber;
    while (!line.empty() && IsSpace(line.back())) line.remove_suffix(1);
    line = TrimLeft(line);
    if (line.empty()) continue;
    if (line.front() == '*' || line.front() == '#' || line.front() == ';' || line.front() == '"') {
      if (t.sensitivity.empty()) ReadSensitivity(line, t);
      continue;
    }
    std::string_view fields = line;
    const auto frequency = TakeField(fields);
    const auto level = frequency ? TakeField(fields) : std::nullopt;
    if (!frequency || !level) {
      // Column headings may precede the table; text inside it is an error.
      if (t.frequencies.empty() && !StartsWithNumber(line)) continue;
      return fail(lineNumber, said::kCalibrationNotPair);
    }
    if (!InRange(*frequency, *level)) return fail(lineNumber, said::kCalibrationOutOfRange);
    if (!t.frequencies.empty() && !(*frequency > t.frequencies.back())) {
      return fail(lineNumber, said::kCalibrationNotIncreasing);
    }
    t.frequencies.push_back(*frequency);
    t.levels.push_back(*level);
  }
  if (t.frequencies.size() < 2) return fail(0, said::kCalibrationTooFew);
  return t;
}

float MicrophoneLevelAt(const MicrophoneTable& t, float f) {
  const size_t p = std::min(t.frequencies.size(), t.levels.size());
  if (p == 0) return 0.0f;
  // Outside the table nothing is known: its end values hold.
  if (f < t.frequencies[0]) return t.levels[0];
  if (!(f < t.frequencies[p - 1])) return t.levels[p - 1];
  size_t a = 1;
  while (a < p - 1 && t.frequencies[a] <= f) ++a;
  const size_t k = a - 1;
  const float f0 = t.frequencies[k], f1 = t.frequencies[k + 1];
  const float l0 = t.levels[k], l1 = t.levels[k + 1];
  // Two rows at one frequency make no segment; the later row holds from there on.
  if (f1 == f0) return f >= f1 ? l1 : l0;
  return ((f - f0) * l1 + (f1 - f) * l0) / (f1 - f0);
}

MicrophoneFileOutcome ReadMicrophoneFile(const std::string& path, const TestDataFR& base, ResultSet& out,
                                         std::string* sensitivity) {
  MicrophoneFileOutcome outcome;
  outcome.mdf = path.size() >= 4 &&
                (path.compare(path.size() - 4, 4, ".mdf") == 0 || path.compare(path.size() - 4, 4, ".MDF") == 0);
  // Regular files only (a FIFO or device is refused without waiting on it), none above the cap.
  const FileBytes file = ReadRegularFile(path, uint64_t(kMaxCalibrationFileBytes));
  switch (file.fault) {
    case ReadFault::None: break;
    case ReadFault::Open:
    case ReadFault::Read: outcome.status = MicrophoneFileStatus::CannotOpen; return outcome;
    case ReadFault::NotRegular: outcome.status = MicrophoneFileStatus::NotRegular; return outcome;
    case ReadFault::TooLarge: outcome.status = MicrophoneFileStatus::TooLarge; return outcome;
  }
  const std::string_view text(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
  const bool mdf = outcome.mdf || TrimLeft(text).substr(0, 3) == "MDF";
  SaidLine reason;
  std::optional<MicrophoneTable> table = mdf ? ParseMicrophoneText(text) : ParseCalibrationText(text, &reason);
  if (!table || !base.curves) {
    if (!table && !mdf) outcome.reason = std::move(reason);
    outcome.status = MicrophoneFileStatus::Invalid;
    return outcome;
  }
  if (!mdf) {
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    table->model = name;
  }
  if (sensitivity) *sensitivity = table->sensitivity;

  auto result = std::make_unique<TestDataFR>(base);
  FRData& d = *result->curves;
  for (int32_t i = 0; i < d.points && size_t(i) < d.frequencies.size(); ++i) {
    const float v = MicrophoneLevelAt(*table, d.frequencies[size_t(i)]);
    for (auto& row : d.levels)
      if (size_t(i) < row.size()) row[size_t(i)] = v;
  }
  const MinMax full = d.WorseRangeMinMax(20.0f, 20000.0f);
  const MinMax band = d.WorseRangeMinMax(40.0f, 15000.0f);
  result->maxFull = full.max;
  result->minFull = full.min;
  result->maxBand = band.max;
  result->minBand = band.min;
  result->SetName(table->serial.empty() ? table->model : table->model + " #" + table->serial);
  result->Summarize();

  ResultSet loaded;
  loaded.put(std::move(result));
  out = std::move(loaded);
  return outcome;
}

}  // namespace tsaa
