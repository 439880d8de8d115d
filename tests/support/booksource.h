#pragma once
// A book source: the text a book is made from (tools/makebook). UTF-8 (a leading byte-order mark is skipped),
// lines ended by LF or CR LF. A header of "key=value" lines comes first and ends at the first empty line;
// every line after it is one line of the book, markup included:
//
//   title=全唐詩
//   identifier=quantangshi
//
//   <TREE s="*" n="目錄" t="部,作者,首."/><書>全唐詩</書>
//   ...
//
// Header keys: title (at most 31 characters), identifier (printable ASCII without blanks, at most 31
// bytes), simplified and dictionary (0 or 1), blocksize (the bytes of a text block: even, 4096 to 1048576).
// Header lines beginning "#" are comments.

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/bookmaker.h"

namespace sorvane::bookwriter {

struct BookSource {
  BookOptions options;
  std::vector<std::u16string> lines;
};

// Throws std::invalid_argument with a message that names the line at fault: a header line without "=", an
// unknown key or a bad value, a header that never ends, a line that is not UTF-8 or that holds a control
// character other than a tab (a CR or a 0 would break the book's lines).
BookSource parseBookSource(std::string_view text);

}  // namespace sorvane::bookwriter
