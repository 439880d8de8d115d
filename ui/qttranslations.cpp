/*
 * Derives a locale from a language file's name and keeps at most one Qt translator installed for
 * Qt's own texts. It removes the previous translator before following a new locale, and on
 * destruction restores the default locale held from construction.
 */
#include "ui/qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <string>
#include <string_view>

namespace sorvane {

QLocale LanguageFileLocale(const std::filesystem::path& file) {
  static constexpr std::string_view kPrefix = "lang_";
  const std::string stem = file.stem().string();
  // The stem of lang_zh-TW.ini is "lang_zh-TW", which gives "zh-TW" and then zh_TW; the stems
  // "lang_" and "fr" give C.
  if (!stem.starts_with(kPrefix) || stem.size() == kPrefix.size()) return QLocale::c();
  QString name = QString::fromStdString(stem.substr(kPrefix.size()));
  return QLocale(name.replace(u'-', u'_'));
}

TQtTranslations::TQtTranslations(QString folder)
    : folder_(folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : std::move(folder)) {}

TQtTranslations::~TQtTranslations() {
  remove();
  QLocale::setDefault(before_);
}

void TQtTranslations::remove() {
  if (translator_) QCoreApplication::removeTranslator(translator_.get());
  translator_.reset();
}

bool TQtTranslations::Follow(const QLocale& locale) {
  remove();
  // What Qt names by the default locale (the kinds of files a file dialog lists) follows too.
  QLocale::setDefault(locale.language() == QLocale::C ? before_ : locale);
  // English is the language Qt's texts are written in.
  if (locale.language() == QLocale::C || locale.language() == QLocale::English) return false;
  auto translator = std::make_unique<QTranslator>();
  // If loading or installing fails, the new translator is destroyed here and Qt's English remains,
  // because the old one was already removed.
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder_)) return false;
  if (!QCoreApplication::installTranslator(translator.get())) return false;
  translator_ = std::move(translator);
  return true;
}

}  // namespace sorvane
