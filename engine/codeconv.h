#pragma once
// Traditional/Simplified conversion of Chinese text, one UTF-16 unit for one, and two small text codecs: the
// hexadecimal form in which wide text is kept in settings files, and the one-line form of a note text.

#include <cstdint>
#include <string>
#include <string_view>

namespace sorvane::codeconv {

// The modes of convert.
inline constexpr std::int32_t kKeepScript = 0;
inline constexpr std::int32_t kToSimplified = 1;
inline constexpr std::int32_t kToTraditional = 2;

// The text with every unit outside markup replaced by its form in the other script: kToSimplified gives
// Traditional characters their Simplified form, kToTraditional the reverse; kKeepScript and every other mode
// return the text unchanged. Markup is everything from a "<" up to and including the next ">" (an unclosed
// "<" protects the rest of the text); a ">" outside a tag changes nothing. Each unit is looked up once: a
// Simplified character whose Traditional form is itself a Simplified one (馀 gives 余) is not followed
// further. Units without a pair, and all units after the first U+0000, are copied unchanged.
std::u16string convert(std::u16string_view text, std::int32_t mode);

// Each UTF-16 unit of the text up to its first U+0000 as four upper-case hexadecimal digits.
std::u16string widetohex(std::u16string_view text);
// The inverse of widetohex: each group of four characters gives one unit, high byte first. A pair of
// characters that is not two hexadecimal digits reads as 0; a final group of fewer than four characters, and
// everything from the first U+0000 on, is ignored.
std::u16string hextowide(std::u16string_view text);

// The one-line form of a note text, which the annotation file keeps one per line:
//   backslash -> "\\"   CR LF -> "\n"   TAB -> "\t"   CR alone -> "\r"   LF alone -> "\l"
// So the result holds no line break, and unescape(escape(t)) == t for every text t.
std::u16string escape(std::u16string_view text);
// The inverse of escape, in one pass from left to right. A backslash followed by any other character, or
// standing last, is copied unchanged.
std::u16string unescape(std::u16string_view text);

}  // namespace sorvane::codeconv
