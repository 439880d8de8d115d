#pragma once
// Which contents trees of a book may become the table of contents of an ePub file: the trees whose
// attribute "s" is exactly "*", listed as "t=caption".

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sorvane {

// One occurrence of a book's tree tag.
struct TTreeOccurrence {
  std::uint32_t ref = 0;  // the tag reference
  std::u16string caption;
  std::u16string s;  // attribute "s"
  std::u16string t;  // attribute "t"
};

struct TTocItem {
  std::u16string text;  // "t=caption" with the caption's markup removed
  std::uint32_t ref = 0;
};

// The most occurrences of one tag a tag reference can tell apart.
inline constexpr std::int32_t kMaxTagOccurrence = 0xFFFFFF;

// Walks occurrence(1), occurrence(2), ... until a caption that is empty once trimmed (or the last
// occurrence a reference can name), and lists those whose "s" is exactly "*".
std::vector<TTocItem> FillToc(const std::function<TTreeOccurrence(std::int32_t n)>& occurrence);

}  // namespace sorvane
