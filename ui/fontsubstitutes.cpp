#include "ui/fontsubstitutes.h"

#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QString>
#include <array>

namespace sorvane {
namespace {

// Ming (Song) faces: a serif CJK face for Traditional Chinese. The ExtB faces exist for the characters
// beyond the first plane, which HanaMinB holds where the Noto face has none.
constexpr const char16_t* kMing = u"Noto Serif CJK TC";
constexpr const char16_t* kMingExtB = u"Noto Serif CJK TC,HanaMinB";
constexpr const char16_t* kKai = u"AR PL UKai TW";
constexpr const char16_t* kSans = u"DejaVu Sans";

constexpr std::array<TFontSubstitute, 18> kSubstitutes = {{
    {u"MingLiU", kMing},
    {u"PMingLiU", kMing},
    {u"MingLiU_HKSCS", kMing},
    {u"細明體", kMing},
    {u"新細明體", kMing},
    {u"細明體_HKSCS", kMing},
    {u"SimSun", kMing},
    {u"宋体", kMing},
    {u"MingLiU-ExtB", kMingExtB},
    {u"PMingLiU-ExtB", kMingExtB},
    {u"DFKai-SB", kKai},
    {u"標楷體", kKai},
    {u"KaiTi", kKai},
    {u"楷体", kKai},
    {u"Tahoma", kSans},
    {u"Arial", kSans},
    {u"Verdana", kSans},
    {u"Microsoft Sans Serif", kSans},
}};

}  // namespace

std::span<const TFontSubstitute> FontSubstitutes() {
  return kSubstitutes;
}

void InstallFontSubstitutes() {
  for (const TFontSubstitute& s : kSubstitutes)
    QFont::insertSubstitutions(QString::fromUtf16(s.face), QString::fromUtf16(s.installed).split(u','));
}

void InstallInterfaceFont() {
  QFont font = QGuiApplication::font();
  const QString cjk = QString::fromUtf16(kInterfaceCjkFace);
  if (font.families().contains(cjk)) return;
  // The face the font resolves to by name, not the name: a generic name ("Sans Serif") matches no face of
  // its own in a list, and the CJK face would then draw the Latin letters too.
  font.setFamilies({QFontInfo(font).family(), cjk});
  QGuiApplication::setFont(font);
}

}  // namespace sorvane
