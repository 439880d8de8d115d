/*
 * Tests mapping a language file name to a locale, and the object that installs Qt's own
 * translations for a locale. qtCancel looks up a string that Qt translates, so its text shows
 * which translation is active. The default locale is checked alongside it.
 */
#include "ui/qttranslations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

QString qtCancel() {
  return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

TEST(QtTranslations, ALanguageFileIsNamedAfterItsLocale) {
  struct Case {
    const char* file;
    QLocale::Language language;
    QLocale::Territory territory;
  };
  // The locale comes from the name after "lang_", with either - or _, and any folder before it is
  // ignored. "lang_en" gives English with the United States territory. An empty code or a name not
  // starting "lang_" gives the C locale, whose territory is not checked.
  const Case cases[] = {
      {"lang_zh-TW.ini", QLocale::Chinese, QLocale::Taiwan},
      {"/program/lang_zh_CN.ini", QLocale::Chinese, QLocale::China},
      {"lang_en.ini", QLocale::English, QLocale::UnitedStates},
      {"lang_.ini", QLocale::C, QLocale::AnyTerritory},
      {"fonts.ini", QLocale::C, QLocale::AnyTerritory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const QLocale locale = LanguageFileLocale(c.file);
    EXPECT_EQ(locale.language(), c.language);
    if (c.language != QLocale::C) {
      EXPECT_EQ(locale.territory(), c.territory);
    }
  }
}

// Qt's texts, and the default locale, are those of the language followed last; English, a language Qt has
// no texts for, and the end of the object bring back Qt's own texts (the locale from before).
TEST(QtTranslations, QtsTextsFollowTheLanguageAndGoWithTheObject) {
  ASSERT_EQ(qtCancel(), QStringLiteral("Cancel"));
  const QLocale before;
  {
    TQtTranslations texts;
    // Follow returns true only when a translation was installed. This case needs Qt's translation
    // files to be present.
    ASSERT_TRUE(texts.Follow(QLocale(QStringLiteral("zh_TW")))) << "Qt's translations are not installed";
    EXPECT_EQ(qtCancel(), QStringLiteral("取消"));
    EXPECT_EQ(QLocale().territory(), QLocale::Taiwan);
    // Following English returns false, yet it still drops the Chinese texts and sets English as
    // the default locale.
    EXPECT_FALSE(texts.Follow(QLocale(QLocale::English)));
    EXPECT_EQ(qtCancel(), QStringLiteral("Cancel"));
    EXPECT_EQ(QLocale().language(), QLocale::English);
    EXPECT_TRUE(texts.Follow(QLocale(QStringLiteral("zh_TW"))));
    // Following the C locale returns false and restores the locale from before the object existed.
    EXPECT_FALSE(texts.Follow(QLocale::c()));
    EXPECT_EQ(qtCancel(), QStringLiteral("Cancel"));
    EXPECT_EQ(QLocale(), before);
    EXPECT_TRUE(texts.Follow(QLocale(QStringLiteral("zh_TW"))));
  }
  // Ending the object removes the translation and restores the earlier locale, even though zh_TW
  // was the last language followed.
  EXPECT_EQ(qtCancel(), QStringLiteral("Cancel"));
  EXPECT_EQ(QLocale(), before);

  test::TempFolder empty;
  // Translations are looked up in the given folder. It is empty, so Follow fails and Qt's texts
  // stay untranslated.
  TQtTranslations elsewhere(QString::fromStdString(empty.path().string()));
  EXPECT_FALSE(elsewhere.Follow(QLocale(QStringLiteral("zh_TW"))));
  EXPECT_EQ(qtCancel(), QStringLiteral("Cancel"));
}

}  // namespace
}  // namespace sorvane
