#pragma once
// Letter folding: accented Latin, Greek and Cyrillic letters reduce to their base letters so that a search
// typed without accents finds accented words. The fold table also decides which units the tokenizer treats
// as letters.

#include <array>
#include <string>
#include <string_view>

namespace sorvane {

// Entry c is the base letter of the unit c (c below U+2000); a unit without a base letter maps to itself.
// Constant data: safe to read from any thread at any time, including during static initialisation.
extern const std::array<char16_t, 0x2000> FoldTable;

// The folded form of a search term or word:
//   - a text whose first unit is U+2000 or above comes back unchanged (Latin after a CJK start stays too);
//   - otherwise every unit below U+2000 becomes its base letter and then "A".."Z" become "a".."z"; no other
//     letter changes case.
std::u16string folddiacritics(std::u16string_view text);

}  // namespace sorvane
