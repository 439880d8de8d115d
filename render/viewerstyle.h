#pragma once
// Tag styles of the text viewer, as plain values: the style-line format and the viewer's style stack.
//
// A style line is "tag=face,sizefactor,colour,flags":
//   face        a font face; empty: the face a new font has
//   sizefactor  a decimal number ("." separates the fraction); the style's size is factor x base size,
//               rounded (factor x 16 before there is a base font); 0 keeps the new font's size
//   colour      decimal, or hexadecimal after "$", as 0xRRGGBB; -1 leaves the new font's colour alone
//   flags       bit 0 bold, bit 1 italic, bit 2 underline, bit 3 strikeout
// A value without any comma is ignored; with one comma only the face is read; with two the face, size and
// colour; with three the flags as well. A field that is not a number reads as 0.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace sorvane {

struct TStyleValue {
  static constexpr std::uint32_t kNoColour = 0xFFFFFFFFu;

  std::u16string face;
  std::int32_t size = 0;
  std::uint32_t colour = kNoColour;
  std::int32_t flags = 0;

  bool bold() const { return flags & 1; }
  bool italic() const { return flags & 2; }
  bool underline() const { return flags & 4; }
  bool strikeout() const { return flags & 8; }
  bool operator==(const TStyleValue&) const = default;
};

// One style value parsed over the base style's face, size and colour (flags start at 0). `basesize` is the
// base font's size, 0 when there is no base font yet.
TStyleValue parsestyle(std::u16string_view value, const TStyleValue& base, std::int32_t basesize);

// A style line split at its first "=": false for a line without "=".
bool splitstyleline(std::u16string_view line, std::u16string& tag, std::u16string& value);

// The number a style field holds: decimal, or hexadecimal after "$"; 0 when it holds none.
std::int64_t stylenumber(std::u16string_view field);

// The viewer's stack of styles: indices into its font lists, eight deep. Deeper pushes are counted so that
// pops still match, but the base style (index 0) is used while the stack is that deep.
class TStyleStack {
 public:
  static constexpr std::int32_t kDepth = 8;

  // Depth -1 until the base style is pushed.
  std::int32_t depth() const { return depth_; }
  void push(std::int32_t index);
  // False when the stack is at depth 0 or below, which a pop leaves alone.
  bool pop();
  // Back to the base style, depth 0 (a stack not yet used stays as it is).
  void popall();
  // The index of the current style in lists of `count` styles: the top entry, or 0 when the stack is too
  // deep, empty, or the entry is not below `count`.
  std::int32_t current(std::int32_t count) const;

 private:
  std::int32_t depth_ = -1;
  std::array<std::int32_t, kDepth> entries_{};
};

}  // namespace sorvane
