#pragma once
// Text to the system clipboard.

#include <string_view>

namespace sorvane {

// Puts the text on the clipboard in place of what it held.
void SetClipboardWideText(std::u16string_view text);

}  // namespace sorvane
