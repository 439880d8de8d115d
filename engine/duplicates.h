#pragma once
// What a sorted list does with a value it already holds: both the string lists and the integer lists use it.

#include <cstdint>

namespace sorvane {

enum class TDuplicates : std::uint8_t { dupIgnore = 0, dupAccept = 1, dupError = 2 };

}  // namespace sorvane
