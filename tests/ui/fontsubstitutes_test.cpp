#include "ui/fontsubstitutes.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRawFont>
#include <QString>
#include <QTextLayout>
#include <map>

namespace sorvane {
namespace {

QString resolvedFamily(const QString& face) {
  return QFontInfo(QFont(face)).family();
}

TEST(FontSubstitutes, EachWindowsFaceResolvesToAnInstalledFaceOfItsKind) {
  InstallFontSubstitutes();
  struct Case {
    const char16_t* face;
    const char* family;
  };
  const Case cases[] = {
      {u"MingLiU", "Noto Serif CJK TC"},
      {u"PMingLiU", "Noto Serif CJK TC"},
      {u"細明體", "Noto Serif CJK TC"},
      {u"新細明體", "Noto Serif CJK TC"},
      {u"MingLiU-ExtB", "Noto Serif CJK TC"},
      {u"DFKai-SB", "AR PL UKai TW"},
      {u"標楷體", "AR PL UKai TW"},
      {u"Tahoma", "DejaVu Sans"},
      {u"Arial", "DejaVu Sans"},
  };
  for (const Case& c : cases) {
    const QString face = QString::fromUtf16(c.face);
    SCOPED_TRACE(face.toStdString());
    EXPECT_EQ(resolvedFamily(face), QString::fromLatin1(c.family));
  }
  // Every face of the table has its first stand-in installed.
  for (const TFontSubstitute& s : FontSubstitutes()) {
    const QString face = QString::fromUtf16(s.face);
    SCOPED_TRACE(face.toStdString());
    EXPECT_EQ(resolvedFamily(face), QString::fromUtf16(s.installed).section(u',', 0, 0));
  }
}

// The ink height and face of each character of text as the font draws it.
std::map<QChar, std::pair<qreal, QString>> drawnCharacters(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  std::map<QChar, std::pair<qreal, QString>> drawn;
  for (int i = 0; i < text.size(); ++i)
    for (const QGlyphRun& run : layout.glyphRuns(i, 1)) {
      const QRawFont face = run.rawFont();
      for (const quint32 glyph : run.glyphIndexes())
        drawn[text[i]] = {face.pathForGlyph(glyph).boundingRect().height(), face.familyName()};
    }
  return drawn;
}

// A book title as the book list shows it, Latin and Chinese side by side: the Latin in the interface's own
// face, the Chinese in the sans-serif CJK face made to stand beside it, not in the Kai face fontconfig
// offers first, whose light strokes look a size smaller.
TEST(FontSubstitutes, TheInterfaceDrawsChineseInTheSansCjkFaceBesideItsLatin) {
  const QFont before = QGuiApplication::font();
  InstallInterfaceFont();
  InstallInterfaceFont();
  const QString cjk = QString::fromUtf16(kInterfaceCjkFace);
  EXPECT_EQ(QGuiApplication::font().families().count(cjk), 1);
  const auto drawn = drawnCharacters(QStringLiteral("CC-CEDICT 漢英詞典"), QGuiApplication::font());
  QGuiApplication::setFont(before);
  ASSERT_TRUE(drawn.contains(u'E'));
  EXPECT_EQ(drawn.at(u'E').second, QFontInfo(before).family());
  for (const QChar c : {u'漢', u'英', u'詞', u'典'}) {
    SCOPED_TRACE(QString(c).toStdString());
    ASSERT_TRUE(drawn.contains(c));
    EXPECT_EQ(drawn.at(c).second, cjk);
    EXPECT_GT(drawn.at(c).first, drawn.at(u'E').first);
  }
}

}  // namespace
}  // namespace sorvane
