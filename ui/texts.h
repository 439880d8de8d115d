#pragma once
// The reader's UTF-16 texts as Qt shows them: any text, and a text of the current language named by its key.

#include <QString>
#include <string_view>

namespace sorvane {

// The same UTF-16 units as a QString; a lone surrogate is kept as it is.
QString qtext(std::u16string_view text);

// The current language's text for the key (TranslateStr), as a QString.
QString translated(std::u16string_view key);
// The same, or fallback when the language has no text for the key or no language is loaded.
QString translated(std::u16string_view key, std::u16string_view fallback);

}  // namespace sorvane
