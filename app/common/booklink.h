#pragma once
// A book named with a link target, as the command line and a second start give it: "file?link".

#include <string>
#include <string_view>

namespace sorvane {

// A book file and the link target after its first "?"; without "?" the whole text is the file.
struct TBookLink {
  std::u16string file;
  std::u16string link;
};
TBookLink SplitBookLink(std::u16string_view text);

}  // namespace sorvane
