// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/base/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace tsaa::ui {

namespace {

// One program-wide slot that owns the installed translator between calls, so it can be removed
// later.
std::unique_ptr<QTranslator>& Installed() {
  static std::unique_ptr<QTranslator> translator;
  return translator;
}

}  // namespace

QString QtLanguageCode(const std::string& languageName) {
  const QString name = QString::fromStdString(languageName).trimmed();
  if (name.isEmpty()) return {};
  // Walks every language Qt knows and compares its English name case-insensitively; English is
  // skipped, so "English" yields an empty code, as does an unknown name.
  for (int l = QLocale::AnyLanguage + 1; l <= QLocale::LastLanguage; ++l) {
    const auto language = QLocale::Language(l);
    if (language == QLocale::English || QLocale::languageToString(language).compare(name, Qt::CaseInsensitive) != 0)
      continue;
    return QLocale::languageToCode(language, QLocale::ISO639Part1);
  }
  return {};
}

bool UseQtTranslation(const std::string& languageName) {
  std::unique_ptr<QTranslator>& installed = Installed();
  // The old translator is removed first, so any failure below leaves Qt's English in place.
  if (installed) {
    QCoreApplication::removeTranslator(installed.get());
    installed.reset();
  }
  const QString code = QtLanguageCode(languageName);
  if (code.isEmpty()) return false;
  auto translator = std::make_unique<QTranslator>();
  // Looks for "qtbase_<code>" in Qt's translations folder; when the file is missing, the new
  // translator is dropped and false is returned.
  if (!translator->load(QStringLiteral("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  if (!QCoreApplication::installTranslator(translator.get())) return false;
  // The slot takes ownership only after a successful install, keeping the translator alive as long
  // as Qt uses it.
  installed = std::move(translator);
  return true;
}

}  // namespace tsaa::ui
