#pragma once
// The ideographic description parser: turns a sequence such as "⿰木羊" into composition records, one per
// component, each giving the box of the 256 x 256 cell that the glyph library draws the component into.
//
// Operators (isDescriptionOperator) come in prefix order, each with two operands. ⿰ splits its box left to
// right, ⿱ top to bottom, ⿴ puts its second operand inside the first; the other operators leave their
// operands' boxes as they are. Components are sized from the bounds of their own points, which come from a
// TGlyphSource.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "render/glyphsource.h"

namespace sorvane {

// The ideographic description operators of Unicode 15.1: U+2FF0..U+2FFF and U+31EF. Every glyph tool reads
// sequences by this one set. Each operator counts as taking two operands, the three-part and the one-part
// ones too, as the tokenizer counts them when it splits a book's text into sequences.
constexpr bool isDescriptionOperator(char16_t c) {
  return (c >= 0x2FF0 && c <= 0x2FFF) || c == 0x31EF;
}

// A box in cell units, y downwards.
struct TGlyphBox {
  std::int32_t x1 = 0;
  std::int32_t y1 = 0;
  std::int32_t x2 = 0;
  std::int32_t y2 = 0;
  bool operator==(const TGlyphBox&) const = default;
};

class Tglyphparser {
 public:
  static constexpr std::size_t kMaxComponents = 256;
  static constexpr std::size_t kMaxPrefixItems = 256;
  static constexpr std::size_t kRecordSize = 8;
  static constexpr std::size_t kTerminatorSize = 4;
  // How deep composite components are followed into their parts, and how many components one look-up may
  // visit: a composite that names itself, or a wide tree of them, ends there.
  static constexpr int kMaxComponentDepth = 8;
  static constexpr int kMaxComponentVisits = 256;

  // The source must outlive the parser.
  explicit Tglyphparser(const TGlyphSource& source) : source_(source) {}

  // Parses `text`, lays it out and returns the composition records followed by 4 zero bytes: 8 bytes a
  // record, the component's key most significant byte first, then x, y, width and height. Only as many
  // records as fit in `limit` bytes (and no more than the glyph library reads) are written; nothing when not
  // even the terminator fits.
  std::vector<std::uint8_t> Parse(std::int32_t font, std::u16string_view text, std::size_t limit);

  // The bounds of a component's points. A basic component's box is replaced by them; a composite's parts are
  // united with `box`. A component without points has the empty box (0, 0, 0, 0). Returns the component's
  // weight: the length of its raw data less one, for a composite that of its last part.
  std::int32_t ComponentBox(std::int32_t font, std::int32_t code, TGlyphBox& box) const;

 private:
  struct Component {
    std::int32_t code = 0;
    std::int32_t weight = 0;
    TGlyphBox box;
  };

  void scan(std::int32_t font, std::u16string_view text);
  void addComponent(std::int32_t font, char32_t cp);
  std::int32_t componentBox(std::int32_t font, std::int32_t code, TGlyphBox& box, int depth,
                            int& visits) const;
  std::vector<std::uint8_t> records(std::size_t limit) const;

  bool isComponent(std::size_t i) const { return i < prefixCount_ && prefix_[i] >= 0; }
  Component& componentAt(std::size_t i) { return components_[std::size_t(prefix_[i])]; }
  const Component& componentAt(std::size_t i) const { return components_[std::size_t(prefix_[i])]; }

  // Subtree operations; i is a prefix index, and an index past the end is an empty subtree.
  std::size_t Skip(std::size_t i) const;
  std::int64_t Weight(std::size_t i) const;
  std::int64_t Width(std::size_t i) const;
  std::int64_t Height(std::size_t i) const;

  void Layout(std::size_t i, TGlyphBox b);
  void layoutHorizontal(std::size_t i, TGlyphBox b);
  void layoutVertical(std::size_t i, TGlyphBox b);
  void layoutSurround(std::size_t i, TGlyphBox b);

  const TGlyphSource& source_;
  std::array<Component, kMaxComponents> components_;
  std::size_t componentCount_ = 0;
  // In input order: a component index (>= 0) or an operator code (< 0).
  std::array<std::int32_t, kMaxPrefixItems> prefix_{};
  std::size_t prefixCount_ = 0;
};

}  // namespace sorvane
