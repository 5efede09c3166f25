#include "app/results/microphone_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/shell/user_interaction.h"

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
    if (!index || !frequency || !level || !std::isfinite(*frequency) || !std::isfinite(*level)) return std::nullopt;
    t.frequencies.push_back(*frequency);
    t.levels.push_back(*level);
  }
  return t;
}

float MicrophoneLevelAt(const MicrophoneTable& t, float f) {
  const size_t p = std::min(t.frequencies.size(), t.levels.size());
  if (p < 2) return p == 1 ? t.levels[0] : 0.0f;
  size_t a = 0;
  while (a < p - 1 && t.frequencies[a] <= f) ++a;
  const size_t k = a > 0 ? a - 1 : 0;
  const float f0 = t.frequencies[k], f1 = t.frequencies[k + 1];
  const float l0 = t.levels[k], l1 = t.levels[k + 1];
  // Two rows at one frequency make no segment; the later row holds from there on.
  if (f1 == f0) return f >= f1 ? l1 : l0;
  return ((f - f0) * l1 + (f1 - f) * l0) / (f1 - f0);
}

bool ReadMicrophoneFile(const std::string& path, const TestDataFR& base, ResultSet& out, UserInteraction& ui) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ui.message("Cannot open MDF file.", "Error", MessageIcon::Warning);
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  const std::optional<MicrophoneTable> table = ParseMicrophoneText(text.str());
  if (!table || !base.curves) {
    ui.message("Cannot read file or invalid MDF file.", "Error", MessageIcon::Warning);
    return false;
  }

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
  result->SetName(table->model + " #" + table->serial);
  result->Summarize();

  ResultSet loaded;
  loaded.put(std::move(result));
  out = std::move(loaded);
  return true;
}

}  // namespace tsaa
