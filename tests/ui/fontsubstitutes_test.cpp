#include "ui/fontsubstitutes.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>
#include <QString>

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

}  // namespace
}  // namespace sorvane
