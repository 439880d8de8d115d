#pragma once
// Text to the system clipboard.

#include <string>
#include <string_view>

namespace sorvane {

// Puts the text on the clipboard in place of what it held.
void SetClipboardWideText(std::u16string_view text);
// The clipboard's text; empty when it holds none.
std::u16string ClipboardWideText();

}  // namespace sorvane
