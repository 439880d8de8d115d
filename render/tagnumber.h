#pragma once
// Numbers written in the display tag language and in links: attribute values and link parts.

#include <cstdint>
#include <optional>
#include <string_view>

namespace sorvane {

// The text as a number in base 10 (an optional leading "-") or base 16 (digits only); nothing for anything
// else or for more than 10 characters.
std::optional<std::int64_t> tagnumber(std::u16string_view text, int base);

// The text as a whole non-negative number that fits 31 bits; -1 when it is none.
std::int32_t wholenumber(std::u16string_view text, int base = 10);

}  // namespace sorvane
