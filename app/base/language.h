// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Language files: "*.lng" files in a folder "Language", each a sequence of
// quoted strings that fill 860 numbered text slots. Texts are taken as bytes
// (the shipped files are UTF-8); a slot without text shows as "".

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tsaa {

class LanguageTable {
 public:
  static constexpr int kSlots = 860;

  // Scans a whole file's bytes: strings fill slots from 0, "" leaves a slot
  // empty, "//" comments run to the next CR LF, "/*" comments to the next "*/",
  // everything else outside strings is ignored; scanning stops after the last slot.
  static LanguageTable Parse(std::string_view bytes);

  // The slot's text; "" for an empty slot or a number outside 0..kSlots-1.
  const std::string& text(int slot) const;
  bool isEmpty(int slot) const;
  int filledCount() const;

 private:
  std::array<std::optional<std::string>, kSlots> slots_;
};

struct LanguageList {
  std::string folder;               // absolute path of the language folder
  std::vector<std::string> names;   // file names without their last extension
  std::vector<std::string> files;   // the matching file names, as found
};

// The process's one list and one table.
LanguageList& Languages();
LanguageTable& LanguageTexts();
// Shorthand for LanguageTexts().text(slot).
const std::string& Lng(int slot);

// The folder to list: "Language" under the current directory when it holds a
// ".lng" file; else the one next to the executable; else the installed data
// folder. When none holds a file, the current directory's "Language".
std::string FindLanguageFolder();

// Builds the list from FindLanguageFolder(), or from `folder` when given.
// Names are sorted by name, letter case ignored; ".lng" is matched in any case.
// False when no language file exists (the list is then empty). The current
// directory is never changed.
bool ListLanguages();
bool ListLanguages(const std::string& folder);

// Reads entry `index` of the list without loading it (a report in another
// language than the windows'); empty when it does not exist or cannot be read.
std::optional<LanguageTable> ReadLanguage(int index);

// Reads entry `index` of the list into the table. False when the entry does not
// exist or the file cannot be read; the previous texts then stay.
bool LoadLanguage(int index);

// The name of the language loaded last ("" before the first load): what the
// windows speak, and the report's language by default.
const std::string& LoadedLanguageName();

// Position of `name` in the list by exact, case-sensitive comparison; -1 when absent.
int FindLanguage(const std::string& name);

}  // namespace tsaa
