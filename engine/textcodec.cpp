/*
 * Converts between UTF-16 text and the byte forms that files use. UTF-8 is handled in this file:
 * utf8StepAt checks one sequence against the lead-byte table of utf8Lead, and isValidUtf8,
 * decodeUtf8 and encodeUtf8 build on it. TIllFormed decides whether bad input becomes U+FFFD or,
 * for file names, keeps each bad byte as a lone surrogate. Code page 950 goes through an ICU
 * converter that is opened fresh for each call and filled or drained in fixed chunks.
 * decodeTextFile picks a decoder from the byte-order mark, or else from UTF-8 validity;
 * encodeTextFile always writes UTF-16 little-endian with a mark.
 */
#include "engine/textcodec.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <memory>

#include "engine/errors.h"
#include "engine/widetext.h"

namespace sorvane {
namespace {

// U+FFFD is the Unicode replacement character.
constexpr char16_t kReplacement = 0xFFFD;
// A byte of a file name that is no UTF-8 is kept in text as this + the byte (decodeFileName).
constexpr char16_t kEscapedByte = 0xDC00;

// One step through UTF-8: a code point and the bytes it took, or, for an ill-formed part, valid = false and
// the length of the longest prefix that could have begun a valid sequence (at least one byte).
struct Utf8Step {
  char32_t codePoint;
  std::size_t length;
  bool valid;
};

// The lead byte fixes the length of a sequence and the range its second byte must lie in; that range is what
// rules out overlong forms, surrogates and code points above U+10FFFF.
struct Utf8Lead {
  std::size_t length;
  std::uint8_t secondLow, secondHigh;
};

// Lead bytes C0, C1, F5..FF and the continuation bytes 80..BF get length 0, so they are ill-formed
// on their own. E0 allows only A0..BF next, so the overlong E0 80 80 fails at its second byte.
Utf8Lead utf8Lead(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  return {0, 0, 0};
}

// REQUIRES: off < bytes.size().
Utf8Step utf8StepAt(Bytes bytes, std::size_t off) {
  const std::uint8_t lead = bytes[off];
  if (lead < 0x80) return {lead, 1, true};
  const Utf8Lead form = utf8Lead(lead);
  if (form.length == 0) return {0, 1, false};
  // The lead keeps 7 - length payload bits, with mask 1F, 0F or 07. For E2 82 AC, cp goes 02, then
  // 02<<6|02 = 0x82, then 0x82<<6|0x2C = 0x20AC.
  char32_t cp = lead & (0x7F >> form.length);
  for (std::size_t k = 1; k < form.length; ++k) {
    const std::size_t at = off + k;
    const std::uint8_t low = k == 1 ? form.secondLow : 0x80;
    const std::uint8_t high = k == 1 ? form.secondHigh : 0xBF;
    // A failure at byte k reports length k, so the bytes before it form one bad part and the
    // failing byte is read again as a new start. E2 82 41 gives one bad part of two bytes, then
    // "A".
    if (at >= bytes.size() || bytes[at] < low || bytes[at] > high) return {0, k, false};
    cp = cp << 6 | (bytes[at] & 0x3F);
  }
  return {cp, form.length, true};
}

void appendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(char16_t(cp));
  } else {
    out.push_back(highSurrogateOf(cp));
    out.push_back(lowSurrogateOf(cp));
  }
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | cp >> 6));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(char(0xE0 | cp >> 12));
    out.push_back(char(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | cp >> 18));
    out.push_back(char(0x80 | (cp >> 12 & 0x3F)));
    out.push_back(char(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

// What becomes of ill-formed input: U+FFFD, or (for file names) each byte kept as kEscapedByte + byte.
enum class TIllFormed { Replace, Escape };

std::u16string decodeUtf8(Bytes bytes, TIllFormed illFormed) {
  std::u16string out;
  // Each valid sequence, bad part or escaped byte yields at most one unit per byte, so the output
  // never outgrows this reserve.
  out.reserve(bytes.size());
  for (std::size_t off = 0; off < bytes.size();) {
    const Utf8Step step = utf8StepAt(bytes, off);
    if (step.valid) {
      appendUtf16(out, step.codePoint);
      off += step.length;
    } else if (illFormed == TIllFormed::Replace) {
      appendUtf16(out, kReplacement);
      off += step.length;
    } else {
      // Byte by byte, so that each byte of an ill-formed part comes back as it was.
      out.push_back(char16_t(kEscapedByte | bytes[off]));
      // Only one byte is taken, so a valid sequence right after a bad lead is still read as text.
      ++off;
    }
  }
  return out;
}

bool isEscapedByte(char16_t c) {
  // Only the range decodeFileName produces counts; U+DC00..U+DC7F stay ordinary lone surrogates
  // and become U+FFFD.
  return c >= kEscapedByte + 0x80 && c <= kEscapedByte + 0xFF;
}

std::string encodeUtf8(std::u16string_view text, TIllFormed illFormed) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // A high surrogate followed by a low one is one supplementary character; both units are
    // consumed, hence the extra ++i.
    if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      appendUtf8(out, joinSurrogates(c, text[i + 1]));
      ++i;
    } else if (illFormed == TIllFormed::Escape && isEscapedByte(c)) {
      // The low byte is the original file-name byte, so decoding then encoding gives the same
      // bytes back.
      out.push_back(char(c & 0xFF));
    } else {
      // Any other lone surrogate is written as U+FFFD, which is EF BF BD in UTF-8.
      appendUtf8(out, isHighSurrogate(c) || isLowSurrogate(c) ? kReplacement : c);
    }
  }
  return out;
}

std::u16string utf16FromBytes(Bytes bytes, bool bigEndian) {
  // Half the byte count, rounded down, so a trailing odd byte is dropped.
  std::u16string out(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint8_t first = bytes[2 * i], second = bytes[2 * i + 1];
    // Little-endian puts the low byte first: 41 00 reads as U+0041.
    out[i] = bigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first);
  }
  return out;
}

bool startsWith(Bytes bytes, std::initializer_list<std::uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// The platform's own table of code page 950, with its extensions (the euro sign, the box-drawing row).
Converter openCp950() {
  UErrorCode err = U_ZERO_ERROR;
  Converter c(ucnv_open("windows-950-2000", &err));
  if (U_FAILURE(err) || !c) throw EEngineError("Code page 950 is not available");
  // This substitution is what utf16ToCp950 writes for text the table cannot encode.
  ucnv_setSubstChars(c.get(), "?", 1, &err);
  if (U_FAILURE(err)) throw EEngineError("Code page 950 is not available");
  return c;
}

}  // namespace

bool isValidUtf8(Bytes bytes) {
  for (std::size_t off = 0; off < bytes.size();) {
    const Utf8Step step = utf8StepAt(bytes, off);
    if (!step.valid) return false;
    off += step.length;
  }
  return true;
}

std::u16string utf8ToUtf16(Bytes bytes) {
  return decodeUtf8(bytes, TIllFormed::Replace);
}

std::string utf16ToUtf8(std::u16string_view text) {
  return encodeUtf8(text, TIllFormed::Replace);
}

std::u16string decodeFileName(std::string_view bytes) {
  return decodeUtf8(Bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                    TIllFormed::Escape);
}

std::string encodeFileName(std::u16string_view text) {
  return encodeUtf8(text, TIllFormed::Escape);
}

std::u16string cp950ToUtf16(Bytes bytes) {
  std::u16string out;
  // Empty input returns before any converter is opened.
  if (bytes.empty()) return out;
  const Converter cnv = openCp950();
  const char* source = reinterpret_cast<const char*>(bytes.data());
  const char* const sourceEnd = source + bytes.size();
  char16_t chunk[4096];
  UErrorCode err;
  // With flush set, ICU converts what fits in the chunk, advances source and reports
  // U_BUFFER_OVERFLOW_ERROR when the chunk fills. The loop resets the error and continues until
  // the input is done.
  do {
    err = U_ZERO_ERROR;
    char16_t* target = chunk;
    ucnv_toUnicode(cnv.get(), &target, std::end(chunk), &source, sourceEnd, nullptr, true, &err);
    out.append(chunk, target);
  } while (err == U_BUFFER_OVERFLOW_ERROR);
  if (U_FAILURE(err)) throw EEngineError("Cannot decode code page 950 text");
  return out;
}

std::vector<std::uint8_t> utf16ToCp950(std::u16string_view text) {
  std::vector<std::uint8_t> out;
  // The same chunked loop as cp950ToUtf16, run in the other direction.
  if (text.empty()) return out;
  const Converter cnv = openCp950();
  const char16_t* source = text.data();
  const char16_t* const sourceEnd = source + text.size();
  char chunk[4096];
  UErrorCode err;
  do {
    err = U_ZERO_ERROR;
    char* target = chunk;
    ucnv_fromUnicode(cnv.get(), &target, std::end(chunk), &source, sourceEnd, nullptr, true, &err);
    out.insert(out.end(), chunk, target);
  } while (err == U_BUFFER_OVERFLOW_ERROR);
  if (U_FAILURE(err)) throw EEngineError("Cannot encode text in code page 950");
  return out;
}

std::u16string decodeTextFile(Bytes bytes) {
  // The UTF-16 marks are tested before the UTF-8 mark, and the mark is not part of the returned
  // text.
  if (startsWith(bytes, {0xFF, 0xFE})) return utf16FromBytes(bytes.subspan(2), false);
  if (startsWith(bytes, {0xFE, 0xFF})) return utf16FromBytes(bytes.subspan(2), true);
  if (startsWith(bytes, {0xEF, 0xBB, 0xBF})) return utf8ToUtf16(bytes.subspan(3));
  // Without a mark, one ill-formed byte anywhere sends the whole file to code page 950. Plain
  // ASCII is valid UTF-8.
  return isValidUtf8(bytes) ? utf8ToUtf16(bytes) : cp950ToUtf16(bytes);
}

bool isUnicodeTextFile(Bytes bytes) {
  if (startsWith(bytes, {0xFF, 0xFE}) || startsWith(bytes, {0xFE, 0xFF})) return true;
  // A UTF-8 mark followed by bad bytes gives false here, even though decodeTextFile still reads
  // such a file as UTF-8 with U+FFFD.
  return isValidUtf8(startsWith(bytes, {0xEF, 0xBB, 0xBF}) ? bytes.subspan(3) : bytes);
}

std::vector<std::uint8_t> encodeTextFile(std::u16string_view text) {
  std::vector<std::uint8_t> out;
  // Surrogates are written as they stand, so decodeTextFile reads back exactly this text.
  out.reserve(2 + 2 * text.size());
  out.push_back(0xFF);
  out.push_back(0xFE);
  for (char16_t c : text) {
    // Low byte first: U+4E2D is written 2D 4E.
    out.push_back(std::uint8_t(c & 0xFF));
    out.push_back(std::uint8_t(c >> 8));
  }
  return out;
}

}  // namespace sorvane
