#include "render/stylefont.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/widetext.h"

namespace sorvane {
namespace {

// The fields of a style value: the text between commas, the last one running to the end.
std::vector<std::u16string_view> stylefields(std::u16string_view value) {
  std::vector<std::u16string_view> fields;
  for (std::size_t comma; fields.size() < 3 && (comma = value.find(u',')) != std::u16string_view::npos;) {
    fields.push_back(value.substr(0, comma));
    value.remove_prefix(comma + 1);
  }
  fields.push_back(value.substr(0, kMaxStyleField));
  return fields;
}

// A decimal number with "." as separator; false for anything else, infinities and NaN included.
bool readfactor(std::u16string_view field, double& factor) {
  std::string narrow;
  for (char16_t c : widetrim(field)) {
    if (c > 0x7F) return false;
    narrow += char(c);
  }
  std::string_view digits = narrow;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return false;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), factor);
  return ec == std::errc() && end == digits.data() + digits.size() && std::isfinite(factor);
}

std::int32_t scaledsize(std::u16string_view field, std::int32_t basesize) {
  double factor = 0;
  if (!readfactor(field, factor)) return 0;
  const double size = std::nearbyint(factor * basesize);
  // A size that no font can have is no size: the font keeps its own.
  if (!(size >= std::numeric_limits<std::int32_t>::min() && size <= std::numeric_limits<std::int32_t>::max()))
    return 0;
  return std::int32_t(size);
}

std::int32_t integerfield(std::u16string_view field) {
  std::int32_t value = 0;
  return TryStrToInt(field, value) ? value : 0;
}

}  // namespace

bool splitstyleline(std::u16string_view line, std::u16string& tag, std::u16string& value) {
  tag.clear();
  value.clear();
  const std::size_t equals = line.find(u'=');
  if (equals == std::u16string_view::npos) return false;
  tag = line.substr(0, equals);
  value = line.substr(equals + 1);
  return true;
}

TTagStyle parsestyle(std::u16string_view value, const TTagStyle* basefont) {
  TTagStyle style;
  if (basefont) {
    style.face = basefont->face;
    style.size = basefont->size;
    style.colour = basefont->colour;
  }
  const std::vector<std::u16string_view> fields = stylefields(value);
  if (fields.size() < 2) return style;
  style.face = fields[0];
  if (fields.size() < 3) return style;
  style.size = scaledsize(fields[1], basefont ? basefont->size : kStyleSizeWithoutBaseFont);
  style.colour = std::uint32_t(integerfield(fields[2]));
  if (fields.size() > 3) style.flags = integerfield(fields[3]);
  return style;
}

}  // namespace sorvane
