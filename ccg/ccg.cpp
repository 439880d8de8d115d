// The glyph library's entry points. Every character it knows is a basic component drawn from its own points:
// the outline of the character in an installed CJK font. There are no composite components.

#include "ccg/ccg.h"

#include <cstring>
#include <vector>

#include "ccg/composer.h"
#include "ccg/fontchain.h"

namespace {

using sorvane::ccg::Outline;
using sorvane::ccg::TFontChain;

enum ErrorCode : std::int32_t {
  kOk = 0,
  kNoFont = 1,       // no typeface installed, or a font other than 0 asked for
  kNoGlyph = 2,      // the font holds no such character
  kBadArgument = 3,  // a null buffer or a size outside 1..kMaxSize
  kReadOnly = 4,     // the outlines come from installed fonts and are not changed
};

constexpr std::int32_t kCell = 256;
constexpr std::int32_t kMaxSize = 4096;

thread_local std::int32_t lastError = kOk;
// The outline data handed out last on this thread; valid until the thread's next call.
thread_local std::vector<std::int32_t> outlineData;

const TFontChain& fonts() {
  static const TFontChain chain;
  return chain;
}

std::int32_t fail(ErrorCode code) {
  lastError = code;
  return 0;
}

const std::int32_t* noOutline(ErrorCode code) {
  lastError = code;
  return nullptr;
}

// The font chain for `font`, or nullptr (with the error set) when there is none.
const TFontChain* fontFor(std::int32_t font) {
  if (font != 0 || fonts().empty()) {
    lastError = kNoFont;
    return nullptr;
  }
  return &fonts();
}

char32_t codePointOf(std::int32_t code) {
  return char32_t(std::uint32_t(code) >> 8);
}
std::int32_t codeOf(char32_t cp) {
  return std::int32_t(cp << 8);
}

const std::int32_t* handOut(const Outline& outline) {
  if (outline.empty()) return noOutline(kNoGlyph);
  outlineData = sorvane::ccg::encodeOutline(outline);
  lastError = kOk;
  return outlineData.data();
}

bool validSize(std::int32_t size) {
  return size > 0 && size <= kMaxSize;
}

}  // namespace

extern "C" {

std::int32_t geterrorcode(void) {
  return lastError;
}

const char* getfontname(std::int32_t font, std::int32_t index) {
  const TFontChain* chain = fontFor(font);
  if (chain == nullptr) return nullptr;
  const char* name = chain->familyName(index);
  lastError = name != nullptr ? kOk : kBadArgument;
  return name;
}

void setglyphchanges(std::int32_t, std::int32_t, const std::int32_t*, std::int32_t) {
  lastError = kReadOnly;
}

const std::int32_t* getglyph(std::int32_t font, std::int32_t code, std::int32_t size, std::int32_t,
                             std::int32_t) {
  const TFontChain* chain = fontFor(font);
  if (chain == nullptr) return nullptr;
  if (!validSize(size)) return noOutline(kBadArgument);
  return handOut(chain->outline(codePointOf(code), size));
}

const std::int32_t* getdynamicglyph(std::int32_t font, const std::uint8_t* records, std::int32_t size,
                                    std::int32_t, std::int32_t) {
  const TFontChain* chain = fontFor(font);
  if (chain == nullptr) return nullptr;
  if (records == nullptr || !validSize(size)) return noOutline(kBadArgument);
  const auto list = sorvane::ccg::readRecords(records);
  auto outlineOf = [chain](char32_t cp) { return chain->outline(cp, kCell); };
  return handOut(sorvane::ccg::composeRecords(list, outlineOf, size));
}

std::int32_t getfirstcomp(std::int32_t) {
  return fail(kNoGlyph);
}
std::int32_t getnextcomp(std::int32_t, std::int32_t) {
  return fail(kNoGlyph);
}

std::int32_t getfirstbasic(std::int32_t font) {
  return getnextbasic(font, 0);
}

std::int32_t getnextbasic(std::int32_t font, std::int32_t code) {
  const TFontChain* chain = fontFor(font);
  if (chain == nullptr) return 0;
  const char32_t next = chain->nextChar(codePointOf(code));
  if (next == 0) return fail(kNoGlyph);
  lastError = kOk;
  return codeOf(next);
}

std::int32_t isbasic(std::int32_t font, std::int32_t code) {
  const TFontChain* chain = fontFor(font);
  if (chain == nullptr) return 0;
  if (!chain->covers(codePointOf(code))) return fail(kNoGlyph);
  lastError = kOk;
  return 1;
}

std::int32_t iscomp(std::int32_t, std::int32_t) {
  return fail(kNoGlyph);
}

std::int32_t getglyphcount(std::int32_t font) {
  const TFontChain* chain = fontFor(font);
  if (chain == nullptr) return 0;
  lastError = kOk;
  return chain->glyphCount();
}

std::int32_t getrawdata(std::int32_t font, std::int32_t code, char* buffer) {
  const TFontChain* chain = fontFor(font);
  if (chain == nullptr) return 0;
  if (buffer == nullptr) return fail(kBadArgument);
  const Outline outline = chain->outline(codePointOf(code), kCell);
  if (outline.empty()) return fail(kNoGlyph);
  // The outline holds at most CCG_MAX_POINTS points, so the text fits the buffer getmindatalen announces.
  const std::string text = sorvane::ccg::encodeRawData(outline);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  lastError = kOk;
  return 1;
}

std::int32_t getmindatalen(void) {
  return sorvane::ccg::maxRawDataLen(CCG_MAX_POINTS);
}

}  // extern "C"
