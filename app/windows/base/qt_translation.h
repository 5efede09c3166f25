// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Qt's own texts (the file dialog's "Look in", the message boxes' standard
// buttons) in the interface language, from the translations Qt installs
// (Debian's qt6-translations-l10n).

#include <QString>

#include <string>

namespace tsaa::ui {

// The two-letter code of the language a language file is named after
// ("Russian" -> "ru"); empty for English, Qt's own, and for a name Qt does not know.
QString QtLanguageCode(const std::string& languageName);

// Puts Qt's translation for `languageName` in place of the previous one, or
// only removes that for English. Without the file Qt's English stays. True
// when a translation is now installed.
bool UseQtTranslation(const std::string& languageName);

}  // namespace tsaa::ui
