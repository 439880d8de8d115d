#include "render/viewerstyle.h"

#include <charconv>
#include <cmath>
#include <string>

namespace sorvane {

namespace {

constexpr std::size_t kMaxLastField = 256;

std::u16string_view trimmed(std::u16string_view text) {
  while (!text.empty() && text.front() <= u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() <= u' ') text.remove_suffix(1);
  return text;
}

// The field as ASCII, or empty when it holds anything else: such a field is no number.
std::string asciifield(std::u16string_view field) {
  std::string out;
  for (char16_t c : trimmed(field)) {
    if (c > 0x7F) return {};
    out.push_back(char(c));
  }
  return out;
}

double sizefactor(std::u16string_view field) {
  const std::string text = asciifield(field);
  if (text.empty()) return 0;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return 0;
  return value;
}

std::int32_t scaledsize(double factor, std::int32_t basesize) {
  const double size = std::round(factor * (basesize > 0 ? basesize : 16));
  // A size beyond any font is no size.
  if (!(size > -10000 && size < 10000)) return 0;
  return std::int32_t(size);
}

}  // namespace

std::int64_t stylenumber(std::u16string_view field) {
  std::string text = asciifield(field);
  int base = 10;
  std::size_t from = 0;
  bool negative = false;
  if (!text.empty() && text[0] == '-') negative = true, from = 1;
  if (from < text.size() && text[from] == '$') base = 16, ++from;
  if (from >= text.size()) return 0;
  std::uint64_t value = 0;
  const char* first = text.data() + from;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, value, base);
  if (error != std::errc() || end != last || value > 0xFFFFFFFFu) return 0;
  return negative ? -std::int64_t(value) : std::int64_t(value);
}

TStyleValue parsestyle(std::u16string_view value, const TStyleValue& base, std::int32_t basesize) {
  TStyleValue style{base.face, base.size, base.colour, 0};
  const std::size_t c1 = value.find(u',');
  if (c1 == value.npos) return style;
  style.face = std::u16string(value.substr(0, c1));
  const std::size_t c2 = value.find(u',', c1 + 1);
  if (c2 == value.npos) return style;
  const std::size_t c3 = value.find(u',', c2 + 1);
  style.size = scaledsize(sizefactor(value.substr(c1 + 1, c2 - c1 - 1)), basesize);
  const std::u16string_view colour =
      c3 == value.npos ? value.substr(c2 + 1, kMaxLastField) : value.substr(c2 + 1, c3 - c2 - 1);
  style.colour = std::uint32_t(stylenumber(colour));
  if (c3 != value.npos) style.flags = std::int32_t(stylenumber(value.substr(c3 + 1, kMaxLastField)));
  return style;
}

bool splitstyleline(std::u16string_view line, std::u16string& tag, std::u16string& value) {
  const std::size_t eq = line.find(u'=');
  if (eq == line.npos) return false;
  tag = line.substr(0, eq);
  value = line.substr(eq + 1);
  return true;
}

void TStyleStack::push(std::int32_t index) {
  ++depth_;
  if (depth_ >= 0 && depth_ < kDepth) entries_[std::size_t(depth_)] = index;
}

bool TStyleStack::pop() {
  if (depth_ <= 0) return false;
  --depth_;
  return true;
}

void TStyleStack::popall() {
  while (pop()) {
  }
}

std::int32_t TStyleStack::current(std::int32_t count) const {
  if (depth_ < 0 || depth_ >= kDepth) return 0;
  const std::int32_t index = entries_[std::size_t(depth_)];
  return index >= 0 && index < count ? index : 0;
}

}  // namespace sorvane
