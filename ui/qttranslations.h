#pragma once
// Qt's own texts (the buttons of message boxes, the file dialogs and their labels) in the interface
// language: the translations Qt ships for the locale a language file stands for. A language file is named
// after its locale, "lang_<locale>.ini" (lang_zh-TW.ini is zh_TW).

#include <QLocale>
#include <QString>
#include <filesystem>
#include <memory>

class QTranslator;

namespace sorvane {

// The locale of a language file by its name; the C locale for a name that gives none.
QLocale LanguageFileLocale(const std::filesystem::path& file);

// The translation of Qt's texts the program has installed, one at a time, and the default locale Qt
// describes things in (a file dialog's kinds of file); both as they were before once it goes.
class TQtTranslations {
 public:
  // folder holds Qt's translation files ("qtbase_<locale>.qm"); empty for Qt's own translations folder.
  explicit TQtTranslations(QString folder = QString());
  ~TQtTranslations();
  TQtTranslations(const TQtTranslations&) = delete;
  TQtTranslations& operator=(const TQtTranslations&) = delete;

  // Qt's texts in the locale's language, in place of those installed before; Qt's own English when it has
  // none for that language (English itself among them). The locale becomes the default one (the C locale
  // leaves the one from before). True iff a translation is installed now. The dates and sizes Qt writes
  // in the system's locale (the environment's) stay as they are.
  bool Follow(const QLocale& locale);

 private:
  void remove();

  QString folder_;
  QLocale before_;
  std::unique_ptr<QTranslator> translator_;
};

}  // namespace sorvane
