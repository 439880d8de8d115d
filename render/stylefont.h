#pragma once
// The tag-style lines a text viewer builds its fonts from, one line per display tag that has a look of its
// own (the style file "fonts.ini", then the book's own style file):
//
//   tag=face,sizefactor,colour,flags
//
//   tag         a display tag name as the text writes it, Chinese or English; a line without "=" is no style
//   face        a font face; empty: the face a new font has
//   sizefactor  a decimal number with "." as separator; the style's size is this times the base font's size
//   colour      0xRRGGBB, decimal or hexadecimal after "$" ("$7F3F00", "$3F"); -1 leaves the colour alone
//   flags       bit 0 bold, bit 1 italic, bit 2 underline, bit 3 strikeout
//
// A size, colour or flags field that is no number counts as 0. The viewer's fonts and the HTML exporter's
// spans both come from here, so the two read a line alike.

#include <cstdint>
#include <string>
#include <string_view>

namespace sorvane {

// A colour field of -1: the font keeps the colour it has.
inline constexpr std::uint32_t kStyleColourUnset = 0xFFFFFFFF;
// The base size a size factor scales before the viewer has a base font.
inline constexpr std::int32_t kStyleSizeWithoutBaseFont = 16;
// The last field of a style value is read up to this many characters.
inline constexpr std::size_t kMaxStyleField = 256;

// What a style value makes of a font.
struct TTagStyle {
  std::u16string face;                       // empty: a new font's face
  std::int32_t size = 0;                     // points; 0: a new font's size
  std::uint32_t colour = kStyleColourUnset;  // 0xRRGGBB as the line writes it
  std::int32_t flags = 0;
};

// Splits a style line at its first "=" into the tag and the style value. False, both left empty, for a line
// without "=".
bool splitstyleline(std::u16string_view line, std::u16string& tag, std::u16string& value);

// Reads one style value over the base font's face, size and colour (null: no base font yet, so no face, no
// size and no colour of its own, and factors scale 16 points). The fields count by the commas the value
// holds: none, the whole value is ignored and the base font's look kept; one, the face alone is taken; two,
// face, size and colour; three, the flags too. The last field runs to the end of the value. The size is the
// factor times the base size, rounded half to even; 0 when it is no number or does not fit.
TTagStyle parsestyle(std::u16string_view value, const TTagStyle* basefont);

}  // namespace sorvane
