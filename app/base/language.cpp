// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/base/language.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

namespace tsaa {
namespace fs = std::filesystem;

namespace {

// The check looks at the last four characters, ignoring case: "A.LNG" passes, and a name shorter
// than four characters never does.
bool HasLngExtension(const std::string& file) {
  if (file.size() < 4) return false;
  std::string ext = file.substr(file.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext == ".lng";
}

// Any listing error ends the loop, so a folder that cannot be read counts as holding no language.
bool FolderHasLanguage(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && HasLngExtension(it->path().filename().string())) return true;
  }
  return false;
}

// This resolves the running executable through /proc and returns an empty path when the link
// cannot be read; the caller then skips the folders relative to the executable.
fs::path ExecutableFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

}  // namespace

// Each double-quoted string fills the next slot in file order, and text outside strings is
// ignored. There is no escape: a string ends at the next quote. Comment markers inside a string
// are kept as text, and quotes inside comments open no string.
LanguageTable LanguageTable::Parse(std::string_view b) {
  enum class State { Normal, LineComment, BlockComment, String };
  LanguageTable table;
  State state = State::Normal;
  int slot = 0;
  std::string current;
  const size_t n = b.size();
  size_t i = 0;
  // Scanning stops after kSlots strings; any later strings are never read.
  while (i < n && slot < kSlots) {
    const char c = b[i];
    switch (state) {
      case State::Normal:
        if (c == '/' && i + 1 < n && b[i + 1] == '/') {
          state = State::LineComment;  // onto the second "/"
        } else if (c == '/' && i + 1 < n && b[i + 1] == '*') {
          state = State::BlockComment;  // onto the "*", which may also close the comment
        } else if (c == '"') {
          state = State::String;
          current.clear();
        }
        ++i;
        break;
      case State::LineComment:
        // The CR LF pair is consumed whole, so scanning resumes after the line feed.
        if (c == '\r' && i + 1 < n && b[i + 1] == '\n') {
          i += 2;
          state = State::Normal;
        } else {
          ++i;
        }
        break;
      case State::BlockComment:
        if (c == '*' && i + 1 < n && b[i + 1] == '/') {
          i += 2;
          state = State::Normal;
        } else {
          ++i;
        }
        break;
      case State::String:
        if (c == '"') {
          // An empty string "" still uses up a slot but leaves it unset, so isEmpty reports it.
          if (!current.empty()) table.slots_[size_t(slot)] = current;
          ++slot;
          state = State::Normal;
        } else {
          current.push_back(c);
        }
        ++i;
        break;
    }
  }
  // A file that ends inside a string leaves that slot empty: nothing was stored for it.
  return table;
}

// The static empty string gives a lasting reference for slots that are out of range or unset.
const std::string& LanguageTable::text(int slot) const {
  static const std::string empty;
  if (slot < 0 || slot >= kSlots || !slots_[size_t(slot)]) return empty;
  return *slots_[size_t(slot)];
}

bool LanguageTable::isEmpty(int slot) const { return slot < 0 || slot >= kSlots || !slots_[size_t(slot)]; }

int LanguageTable::filledCount() const {
  return int(std::count_if(slots_.begin(), slots_.end(), [](const auto& s) { return s.has_value(); }));
}

LanguageList& Languages() {
  static LanguageList list;
  return list;
}

LanguageTable& LanguageTexts() {
  static LanguageTable table;
  return table;
}

const std::string& Lng(int slot) { return LanguageTexts().text(slot); }

// The candidates are tried in order: ./Language, the folder next to the executable,
// ../share/tsaa/Language, then the build-time data folder. The first that holds a .lng file wins;
// otherwise the working-folder path is returned even if it holds nothing.
std::string FindLanguageFolder() {
  std::error_code ec;
  const fs::path here = fs::absolute("Language", ec);
  std::vector<fs::path> candidates{here};
  const fs::path exeDir = ExecutableFolder();
  if (!exeDir.empty()) {
    candidates.push_back(exeDir / "Language");
    // An installed tree moved to another prefix keeps bin/ and share/ side by side.
    candidates.push_back(exeDir / ".." / "share" / "tsaa" / "Language");
  }
#ifdef TSAA_DATA_DIR
  candidates.push_back(fs::path(TSAA_DATA_DIR) / "Language");
#endif
  for (const fs::path& c : candidates) {
    if (FolderHasLanguage(c)) return c.lexically_normal().string();
  }
  return here.lexically_normal().string();
}

bool ListLanguages() { return ListLanguages(FindLanguageFolder()); }

// The list is built locally and then replaces the global in one step. A folder that cannot be read
// leaves an empty list and returns false.
bool ListLanguages(const std::string& folder) {
  LanguageList list;
  std::error_code ec;
  list.folder = fs::absolute(folder, ec).lexically_normal().string();
  std::vector<std::string> files;
  for (fs::directory_iterator it(list.folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    if (it->is_regular_file(ec) && HasLngExtension(file)) files.push_back(file);
  }
  // A stable order a user recognises, whatever order the file system lists in.
  std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
    const std::string la = Lower(a), lb = Lower(b);
    // Case is ignored first, and byte order breaks ties: "English.lng" sorts before "english.lng".
    return la != lb ? la < lb : a < b;
  });
  for (const std::string& file : files) {
    // The name is everything before the last dot: "Deutsch.lng" gives "Deutsch".
    list.names.push_back(file.substr(0, file.rfind('.')));
    list.files.push_back(file);
  }
  Languages() = std::move(list);
  return !Languages().names.empty();
}

namespace {
std::string& LoadedName() {
  static std::string name;
  return name;
}
}  // namespace

// The index refers to the list from the last ListLanguages call; a bad index or an open failure
// gives nothing.
std::optional<LanguageTable> ReadLanguage(int index) {
  const LanguageList& list = Languages();
  if (index < 0 || size_t(index) >= list.files.size()) return std::nullopt;
  // The file actually listed is opened, so "Name.LNG" loads as well as "Name.lng".
  std::ifstream in(fs::path(list.folder) / list.files[size_t(index)], std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only a read error is refused; reaching the end of the file is the normal way the read
  // finishes.
  if (in.bad()) return std::nullopt;
  return LanguageTable::Parse(bytes);
}

// The texts and the name are replaced only on success, so a failed load keeps the previous
// language.
bool LoadLanguage(int index) {
  std::optional<LanguageTable> table = ReadLanguage(index);
  if (!table) return false;
  LanguageTexts() = std::move(*table);
  LoadedName() = Languages().names[size_t(index)];
  return true;
}

const std::string& LoadedLanguageName() { return LoadedName(); }

// The match is exact and case-sensitive; -1 means the name is not in the current list.
int FindLanguage(const std::string& name) {
  const auto& names = Languages().names;
  const auto it = std::find(names.begin(), names.end(), name);
  return it == names.end() ? -1 : int(it - names.begin());
}

}  // namespace tsaa
