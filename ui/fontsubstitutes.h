#pragma once
// The books' styles, fonts.ini and the settings name the faces of the system the reader was made for
// (Tahoma, MingLiU, 標楷體 ...). Each is mapped to an installed face of the same kind, so that the body text
// is set in a Ming face and the headings in a Kai face rather than in whatever face fontconfig picks.

#include <QStringList>
#include <span>

namespace sorvane {

struct TFontSubstitute {
  const char16_t* face;       // the face a style may name
  const char16_t* installed;  // the installed faces that stand in for it, first choice first, comma-separated
};

// The table, one line per face (English and Chinese names alike).
std::span<const TFontSubstitute> FontSubstitutes();

// Makes every face of the table resolve to its stand-ins (QFont::insertSubstitutions). Run once the
// application object exists.
void InstallFontSubstitutes();

// The sans-serif CJK face that draws the Chinese of the interface.
inline constexpr const char16_t* kInterfaceCjkFace = u"Noto Sans CJK TC";
// The interface's font (the application font, a Latin face) draws Chinese with the face fontconfig offers
// first for it, a Kai face whose characters look a size smaller and fainter than the Latin letters beside
// them. Put after the Latin face, the sans-serif CJK face, made to stand beside Latin text, draws them
// instead: lists, boxes and buttons show both at one size. Run once the application object exists.
void InstallInterfaceFont();

}  // namespace sorvane
