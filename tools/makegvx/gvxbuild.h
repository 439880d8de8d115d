#pragma once
// The component table "single.gvx" (its layout is in render/componenttable.h) made from an open character
// decomposition data set: the cjk-decomp data, one line per character or unnamed part,
//
//   <character or number>:<kind>(<part>,<part>,...)
//
// where a part is a character or the number of an unnamed part that has a line of its own, and the kind says
// how the parts are put together. What the table keeps of it:
// - each character's parts one level down, in the order of its line, so 林 is 木木, 河 is 氵可 and not
// 氵丁口:
//   the finder narrows by several parts, and splitting a character ("<->") splits it once;
// - a repeating kind gives its one part as often as it repeats: "ra", "rd" and the mirrored pairs ("rrefl",
//   "rrefr", ...) twice, "r3..." three times, "r4..." four times, and so on;
// - an unnamed part is replaced by its own parts (down to characters);
// - kinds that say a character is another form of one character ("me", "msp", "mc", ...) and "c()" give no
//   parts: the character is basic, as is every part character without a line of its own;
// - a character with several lines takes the first line that gives parts; text after ")" is not read.
//
// Basic characters get one record whose second byte is 0 and whose sixth is not: one zero mark, so the
// finder's "*" and "*1" list them all. In a composite's records the first must not look basic: a part whose
// key has 0 in its second byte (U+20000..U+200FF and the like) is not put first; a character all of whose
// parts are such counts as basic.

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

namespace sorvane::gvx {

// The characters of the data with their parts (empty for a basic character), by code point.
using TDecompositions = std::map<char32_t, std::vector<char32_t>>;

// At most this many parts are kept per character: the finder reads no more.
inline constexpr std::size_t kMaxParts = 255;
// Unnamed parts nested deeper than this are dropped (the data has no such chains; a loop would be one).
inline constexpr int kMaxNesting = 16;

// Reads the data, UTF-8 lines; the JavaScript module that carries it ("module.exports = `...`;") is read as
// well. Lines that do not have the form above are skipped.
TDecompositions parseDecompositions(std::string_view text);

// The bytes of the whole table: a filler entry of key 0 first (the first entry's range is the table's last
// entry), then one entry per character in code point order.
std::vector<std::uint8_t> componentTableImage(const TDecompositions& characters);

}  // namespace sorvane::gvx
