#include "render/gparser.h"

#include <algorithm>
#include <cmath>

#include "ccg/ccg.h"
#include "engine/widetext.h"
#include "render/charkey.h"

namespace sorvane {

namespace {

enum Operator : std::int32_t {
  kLeftToRight = -1,   // ⿰
  kAboveToBelow = -2,  // ⿱
  kFullSurround = -3,  // ⿴
};

// ⿰ ⿱ ⿴ have a layout; the rest keep their own codes so that the prefix order still counts them.
std::int32_t operatorCode(char16_t c) {
  switch (c) {
    case 0x2FF0:
      return kLeftToRight;
    case 0x2FF1:
      return kAboveToBelow;
    case 0x2FF4:
      return kFullSurround;
    case 0x2FF2:
      return -4;
    case 0x2FF3:
      return -5;
    case 0x2FF5:
      return -6;
    case 0x2FF6:
      return -7;
    case 0x2FF7:
      return -8;
    case 0x2FF8:
      return -9;
    case 0x2FF9:
    case 0x2FFA:
      return -10;
    case 0x2FFB:
      return -11;
    default:
      return -12;  // ⿼ ⿽ ⿾ ⿿ ㇯
  }
}

constexpr TGlyphBox kRootBox{2, 2, 250, 253};
constexpr TGlyphBox kSurroundRootBox{10, 10, 245, 245};

struct Enclosure {
  char32_t cp;
  TGlyphBox inner;
};

// Where inside each enclosing component the enclosed part goes, in cell units.
constexpr Enclosure kEnclosures[] = {
    {U'門', {70, 112, 180, 220}}, {U'凵', {55, 40, 185, 170}},  {U'囗', {30, 20, 230, 210}},
    {U'匚', {50, 50, 205, 200}},  {U'疒', {108, 89, 222, 222}}, {U'广', {83, 87, 222, 222}},
    {U'辶', {70, 20, 242, 230}},
};
// An enclosure the table does not know is taken to surround on all four sides, like 囗.
constexpr TGlyphBox kDefaultInner{30, 20, 230, 210};

TGlyphBox innerBoxOf(std::int32_t code) {
  for (const Enclosure& e : kEnclosures)
    if (charKey(e.cp) == code) return e.inner;
  return kDefaultInner;
}

// Rounds to the nearest integer, ties to even.
std::int32_t roundEven(double v) {
  return std::int32_t(std::nearbyint(v));
}

// v of the 256 cell mapped onto a box side of `length` that starts at `origin`.
std::int32_t scaleInto(std::int32_t v, std::int32_t length, std::int32_t origin) {
  return roundEven(double(v) * length / 256) + origin;
}

// The weight-driven shift of a split: the heavier operand gets up to a twelfth more of the length.
double weightShift(std::int64_t wa, std::int64_t wb, std::int32_t length) {
  if (wa + wb == 0) return 0;
  return (double(wa) / double(wa + wb) - 0.5) * length / 6;
}

// The hexadecimal number in text[pos, pos + n), or -1 when a character is not a hexadecimal digit.
std::int64_t readHex(std::string_view text, std::size_t pos, std::size_t n) {
  std::int64_t v = 0;
  for (std::size_t k = pos; k < pos + n; ++k) {
    const int d = hexDigitValue(static_cast<unsigned char>(text[k]));
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

TGlyphBox unite(const TGlyphBox& a, const TGlyphBox& b) {
  return {std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

std::uint8_t toByte(std::int32_t v) {
  return std::uint8_t(std::clamp(v, 0, 255));
}

}  // namespace

std::vector<std::uint8_t> Tglyphparser::Parse(std::int32_t font, std::u16string_view text,
                                              std::size_t limit) {
  componentCount_ = 0;
  prefixCount_ = 0;
  scan(font, text);
  if (prefixCount_ > 0) Layout(0, prefix_[0] == kFullSurround ? kSurroundRootBox : kRootBox);
  return records(limit);
}

void Tglyphparser::scan(std::int32_t font, std::u16string_view text) {
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char16_t c = text[k];
    if (c == u'-') {
      ++k;  // "-" takes the unit after it out of the sequence
    } else if (isDescriptionOperator(c)) {
      if (prefixCount_ == kMaxPrefixItems) return;
      prefix_[prefixCount_++] = operatorCode(c);
    } else if (c >= 0x3400) {
      if (prefixCount_ == kMaxPrefixItems || componentCount_ == kMaxComponents) return;
      // A character beyond the BMP is one component, keyed by its code point as the glyph library keys it.
      char32_t cp = c;
      if (isHighSurrogate(c) && k + 1 < text.size() && isLowSurrogate(text[k + 1]))
        cp = joinSurrogates(c, text[++k]);
      addComponent(font, cp);
    }
  }
}

void Tglyphparser::addComponent(std::int32_t font, char32_t cp) {
  Component& component = components_[componentCount_];
  component.code = charKey(cp);
  component.box = {};
  component.weight = ComponentBox(font, component.code, component.box);
  prefix_[prefixCount_++] = std::int32_t(componentCount_++);
}

std::int32_t Tglyphparser::ComponentBox(std::int32_t font, std::int32_t code, TGlyphBox& box) const {
  int visits = 0;
  return componentBox(font, code, box, 0, visits);
}

std::int32_t Tglyphparser::componentBox(std::int32_t font, std::int32_t code, TGlyphBox& box, int depth,
                                        int& visits) const {
  if (depth > kMaxComponentDepth || visits >= kMaxComponentVisits) return 0;
  ++visits;
  const std::string raw = source_.GetRawGlyphData(font, code);
  if (source_.isbasic(font, code)) {
    TGlyphBox bounds{256, 256, 0, 0};
    bool anyPoint = false;
    const std::size_t dollar = raw.find('$');
    for (std::size_t p = dollar == std::string::npos ? raw.size() : dollar + 1; raw.size() - p >= 8; p += 8) {
      const std::int64_t x = readHex(raw, p + 4, 2), y = readHex(raw, p + 6, 2);
      if (x < 0 || y < 0) continue;
      bounds = unite(bounds, {std::int32_t(x), std::int32_t(y), std::int32_t(x), std::int32_t(y)});
      anyPoint = true;
    }
    box = anyPoint ? bounds : TGlyphBox{};
    return raw.empty() ? 0 : std::int32_t(raw.size() - 1);
  }
  std::int32_t weight = 0;
  for (std::size_t p = 0; raw.size() - p >= 16; p += 16) {
    const std::int64_t part = readHex(raw, p, 8);
    if (part < 0) continue;
    TGlyphBox partBox;
    weight = componentBox(font, std::int32_t(std::uint32_t(part)), partBox, depth + 1, visits);
    box = unite(box, partBox);
  }
  return weight;
}

std::size_t Tglyphparser::Skip(std::size_t i) const {
  std::int32_t open = -1;
  for (std::size_t k = i; k < prefixCount_; ++k) {
    open += prefix_[k] < 0 ? -1 : 1;
    if (open == 0) return k + 1;
  }
  return prefixCount_;  // an operand is missing: the subtree runs to the end
}

std::int64_t Tglyphparser::Weight(std::size_t i) const {
  if (i >= prefixCount_) return 0;
  if (isComponent(i)) return componentAt(i).weight;
  return Weight(i + 1) + Weight(Skip(i + 1));
}

std::int64_t Tglyphparser::Width(std::size_t i) const {
  if (i >= prefixCount_) return 0;
  if (isComponent(i)) return std::int64_t(componentAt(i).box.x2) - componentAt(i).box.x1;
  const std::int64_t a = Width(i + 1), b = Width(Skip(i + 1));
  switch (prefix_[i]) {
    case kLeftToRight:
      return a + b;
    case kAboveToBelow:
    case kFullSurround:
      return std::max(a, b);
    default:
      return 0;
  }
}

std::int64_t Tglyphparser::Height(std::size_t i) const {
  if (i >= prefixCount_) return 0;
  if (isComponent(i)) return std::int64_t(componentAt(i).box.y2) - componentAt(i).box.y1;
  const std::int64_t a = Height(i + 1), b = Height(Skip(i + 1));
  switch (prefix_[i]) {
    case kAboveToBelow:
      return a + b;
    case kLeftToRight:
    case kFullSurround:
      return std::max(a, b);
    default:
      return 0;
  }
}

void Tglyphparser::Layout(std::size_t i, TGlyphBox b) {
  if (i >= prefixCount_) return;
  switch (prefix_[i]) {
    case kLeftToRight:
      return layoutHorizontal(i, b);
    case kAboveToBelow:
      return layoutVertical(i, b);
    case kFullSurround:
      return layoutSurround(i, b);
    default:
      return;  // a component, or an operator without a layout
  }
}

void Tglyphparser::layoutHorizontal(std::size_t i, TGlyphBox b) {
  const std::size_t a = i + 1, second = Skip(a);
  const std::int64_t sa = Width(a), sb = Width(second);
  if (sa + sb == 0) return;
  const std::int32_t w = b.x2 - b.x1, h = b.y2 - b.y1;
  const double f = double(w) / double(sa + sb);
  const double d = weightShift(Weight(a), Weight(second), w);
  const std::int32_t la = roundEven(double(sa) * f + d), lb = roundEven(double(sb) * f - d);
  // The left operand gives up 5 % of its slot, and the same again opens the gap before the right one.
  const std::int32_t xa1 = b.x1, xa2 = b.x1 + la - la * 5 / 100;
  const std::int32_t xb1 = xa2 + (xa2 - xa1) * 5 / 100, xb2 = xb1 + lb;
  auto place = [&](std::size_t k, std::int32_t x1, std::int32_t x2) {
    if (!isComponent(k)) return Layout(k, {x1, b.y1, x2, b.y2});
    TGlyphBox& box = componentAt(k).box;
    box = {x1, scaleInto(box.y1, h, b.y1), x2, scaleInto(box.y2, h, b.y1)};
  };
  place(a, xa1, xa2);
  place(second, xb1, xb2);
}

void Tglyphparser::layoutVertical(std::size_t i, TGlyphBox b) {
  const std::size_t a = i + 1, second = Skip(a);
  const std::int64_t ha = Height(a), hb = Height(second);
  if (ha + hb == 0) return;
  const std::int32_t w = b.x2 - b.x1, h = b.y2 - b.y1;
  const double f = double(h) / double(ha + hb);
  const double d = weightShift(Weight(a), Weight(second), h);
  const std::int32_t la = roundEven(double(ha) * f + d), lb = roundEven(double(hb) * f - d);
  // Both slots are pulled up by 5 % of their absolute ends, which leaves room below the lower operand.
  const std::int32_t ya1 = b.y1, ya2 = (b.y1 + la) * 95 / 100;
  const std::int32_t yb1 = ya2, yb2 = (yb1 + lb) * 95 / 100;
  auto place = [&](std::size_t k, std::int32_t y1, std::int32_t y2) {
    if (!isComponent(k)) return Layout(k, {b.x1, y1, b.x2, y2});
    TGlyphBox& box = componentAt(k).box;
    box = {scaleInto(box.x1, w, b.x1), y1, scaleInto(box.x2, w, b.x1), y2};
  };
  place(a, ya1, ya2);
  place(second, yb1, yb2);
}

void Tglyphparser::layoutSurround(std::size_t i, TGlyphBox b) {
  const std::size_t a = i + 1, second = Skip(a);
  const std::int32_t w = b.x2 - b.x1, h = b.y2 - b.y1;
  TGlyphBox inner = kDefaultInner;
  if (isComponent(a)) {
    inner = innerBoxOf(componentAt(a).code);
    componentAt(a).box = b;
  } else {
    Layout(a, b);  // an enclosure that is itself composed fills the box
  }
  inner = {scaleInto(inner.x1, w, b.x1), scaleInto(inner.y1, h, b.y1), scaleInto(inner.x2, w, b.x1),
           scaleInto(inner.y2, h, b.y1)};
  if (isComponent(second))
    componentAt(second).box = inner;
  else
    Layout(second, inner);
}

std::vector<std::uint8_t> Tglyphparser::records(std::size_t limit) const {
  if (limit < kTerminatorSize) return {};
  const std::size_t count =
      std::min({componentCount_, (limit - kTerminatorSize) / kRecordSize, std::size_t(CCG_MAX_RECORDS)});
  std::vector<std::uint8_t> out;
  out.reserve(count * kRecordSize + kTerminatorSize);
  for (std::size_t k = 0; k < count; ++k) {
    const Component& c = components_[k];
    const auto code = std::uint32_t(c.code);
    out.insert(out.end(), {std::uint8_t(code >> 24), std::uint8_t(code >> 16), std::uint8_t(code >> 8),
                           std::uint8_t(code), toByte(c.box.x1), toByte(c.box.y1),
                           toByte(c.box.x2 - c.box.x1), toByte(c.box.y2 - c.box.y1)});
  }
  out.insert(out.end(), kTerminatorSize, 0);
  return out;
}

}  // namespace sorvane
