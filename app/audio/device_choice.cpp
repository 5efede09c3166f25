// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/audio/device_choice.h"

#include <QString>

#include <charconv>

namespace tsaa {

namespace {

// Passes the view's length explicitly, so a view without a terminating null, such as a slice of a
// longer string, converts without reading past its end.
QString Text(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

}  // namespace

DeviceChoice ResolveStoredDevice(const std::vector<DeviceInfo>& list, int storedIndex, std::string_view storedName,
                                 std::string_view direction) {
  DeviceChoice choice;
  const int count = int(list.size());
  // A name match wins over the stored index: a stored index 3 with a stored name now found at
  // entry 5 gives index 5 and no warning.
  if (!storedName.empty()) {
    for (int i = 0; i < count; ++i) {
      if (storedName == list[size_t(i)].name) {
        choice.index = i;
        return choice;
      }
    }
  }
  // An index outside the list falls back to 0; with an empty list this is still 0, which names no
  // entry.
  choice.index = storedIndex >= 0 && storedIndex < count ? storedIndex : 0;
  if (!storedName.empty()) {
    choice.warning = "The " + std::string(direction) + " device \"" + std::string(storedName) +
                     "\" is not present; using entry " + std::to_string(choice.index);
    // Guarded because entry 0 does not exist in an empty list; the warning then ends without a
    // name.
    if (choice.index < count) choice.warning += " \"" + std::string(list[size_t(choice.index)].name) + "\"";
    choice.warning += " instead.";
  }
  return choice;
}

bool FindDevice(const std::vector<DeviceInfo>& list, std::string_view text, std::string_view direction, int& index,
                std::string& error) {
  const std::string what(direction);
  int number = 0;
  // from_chars accepts a leading minus, so "-1" is refused as an index below rather than searched
  // as a name; "2x" stops early and goes to the name search.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (!text.empty() && ec == std::errc() && end == text.data() + text.size()) {
    if (number < 0 || number >= int(list.size())) {
      error = "no " + what + " entry " + std::string(text) + " (see 'tsaa-cli devices')";
      return false;
    }
    index = number;
    return true;
  }
  // Whitespace around the text is ignored for matching, but the errors quote the text as the user
  // gave it.
  const QString wanted = Text(text).trimmed();
  if (wanted.isEmpty()) {
    error = "empty " + what + " device name";
    return false;
  }
  std::vector<int> partial;
  for (size_t i = 0; i < list.size(); ++i) {
    const QString name = QString::fromUtf8(list[i].name);
    // An exact match returns at once, even after partial matches were collected, so a text equal
    // to one name is never ambiguous.
    if (name.compare(wanted, Qt::CaseInsensitive) == 0) {
      index = int(i);
      return true;
    }
    if (name.contains(wanted, Qt::CaseInsensitive)) partial.push_back(int(i));
  }
  if (partial.size() == 1) {
    index = partial.front();
    return true;
  }
  if (partial.empty()) {
    error = "no " + what + " device matches \"" + std::string(text) + "\" (see 'tsaa-cli devices')";
  } else {
    error = "\"" + std::string(text) + "\" matches several " + what + " devices:";
    for (int i : partial) error += " " + std::to_string(i) + " \"" + list[size_t(i)].name + "\",";
    // Turns the comma after the last candidate into a semicolon before the hint.
    error.back() = ';';
    error += " give more of the name or the index";
  }
  return false;
}

}  // namespace tsaa
