#pragma once
// Conversions between the reader's UTF-16 text and the byte encodings of the files it reads and writes:
// UTF-8, UTF-16 with a byte-order mark, and code page 950 (Traditional Chinese, the code page that older
// files of the reader's books were written in).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bytes.h"

namespace sorvane {

// True iff the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no
// sequence cut short. The empty text is valid.
bool isValidUtf8(Bytes bytes);
inline bool isValidUtf8(std::string_view text) {
  return isValidUtf8(Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Each ill-formed part of the input (the longest prefix of a sequence that could still have been valid, or
// one byte) becomes U+FFFD.
std::u16string utf8ToUtf16(Bytes bytes);
inline std::u16string utf8ToUtf16(std::string_view text) {
  return utf8ToUtf16(Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// An unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

// The text form of a file name, which is bytes and usually UTF-8. Valid UTF-8 reads as its text, so names
// stored as text before keep their form; each byte that is not part of well-formed UTF-8 becomes the lone
// surrogate U+DC00 + byte (U+DC80..U+DCFF), which no valid UTF-8 can give. encodeFileName gives back the
// same bytes, and the text survives the UTF-16 settings files, so a stored name still names its file.
std::u16string decodeFileName(std::string_view bytes);
// The reverse of decodeFileName: a lone U+DC80..U+DCFF is its byte, any other unpaired surrogate U+FFFD,
// everything else UTF-8.
std::string encodeFileName(std::u16string_view text);

// Decodes code page 950 with the platform's own table; a byte sequence it cannot map becomes U+FFFD.
std::u16string cp950ToUtf16(Bytes bytes);

// Encodes in code page 950; each character outside it (a supplementary character counts as one, and so
// does an unpaired surrogate) becomes "?".
std::vector<std::uint8_t> utf16ToCp950(std::u16string_view text);

// The one reading of a text file in the reader. A byte-order mark decides: FF FE is UTF-16 little-endian,
// FE FF is UTF-16 big-endian (in both, an odd byte at the end is dropped), EF BB BF is UTF-8. Without one,
// the bytes are UTF-8 when they are valid UTF-8, else code page 950.
std::u16string decodeTextFile(Bytes bytes);

// True iff decodeTextFile reads the bytes as what they were written in: UTF-16 with a byte-order mark, or
// valid UTF-8 with or without one. Other bytes are taken for code page 950, which a file of another encoding
// (GBK, Latin-1) only seems to be, so writing its text back would lose what the file held.
bool isUnicodeTextFile(Bytes bytes);

// The one writing of a text file: the bytes FF FE, then the text as UTF-16 little-endian.
std::vector<std::uint8_t> encodeTextFile(std::u16string_view text);

}  // namespace sorvane
