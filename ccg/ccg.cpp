// The glyph library's entry points. Outlines are those of the characters in an installed CJK font. A
// character that the component table beside the library ("single.gvx", ccg/components.h) gives parts is a
// composite component of them; every other character the fonts hold is a basic component, drawn from its own
// points.

#include "ccg/ccg.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "ccg/components.h"
#include "ccg/composer.h"
#include "ccg/fontchain.h"

namespace {

using sorvane::ccg::Outline;
using sorvane::ccg::TComponentData;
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

// The folder the library was loaded from, as the loader names it; empty when it cannot tell.
std::filesystem::path libraryFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&getrawdata), &info) == 0 || info.dli_fname == nullptr) return {};
  return std::filesystem::path(info.dli_fname).parent_path();
}

// The component table beside the library, read once; empty when there is none, so every character is basic.
const TComponentData& components() {
  static const TComponentData table = [] {
    const std::filesystem::path folder = libraryFolder();
    if (!folder.is_absolute()) return TComponentData();
    return TComponentData((folder / "single.gvx").string());
  }();
  return table;
}

// The raw text of a composite: a group of 16 characters per part, the part's code in 8 hexadecimal digits and
// 8 reserved "0" digits.
std::string compositeRawData(std::span<const std::int32_t> parts) {
  std::string text;
  char group[17];
  for (std::int32_t part : parts) {
    std::snprintf(group, sizeof group, "%08X00000000", unsigned(part));
    text += group;
  }
  return text;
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

std::int32_t getfirstcomp(std::int32_t font) {
  return getnextcomp(font, 0);
}

std::int32_t getnextcomp(std::int32_t font, std::int32_t code) {
  if (font != 0) return fail(kNoFont);
  const std::int32_t next = components().nextComposite(code);
  if (next == 0) return fail(kNoGlyph);
  lastError = kOk;
  return next;
}

std::int32_t getfirstbasic(std::int32_t font) {
  return getnextbasic(font, 0);
}

std::int32_t getnextbasic(std::int32_t font, std::int32_t code) {
  const TFontChain* chain = fontFor(font);
  if (chain == nullptr) return 0;
  char32_t next = codePointOf(code);
  do next = chain->nextChar(next);
  while (next != 0 && components().composite(codeOf(next)));
  if (next == 0) return fail(kNoGlyph);
  lastError = kOk;
  return codeOf(next);
}

std::int32_t isbasic(std::int32_t font, std::int32_t code) {
  if (iscomp(font, code) != 0) return 0;  // composite: no error
  const TFontChain* chain = fontFor(font);
  if (chain == nullptr) return 0;
  if (!chain->covers(codePointOf(code))) return fail(kNoGlyph);
  lastError = kOk;
  return 1;
}

std::int32_t iscomp(std::int32_t font, std::int32_t code) {
  if (font != 0) return fail(kNoFont);
  if (!components().composite(code)) return fail(kNoGlyph);
  lastError = kOk;
  return 1;
}

std::int32_t getglyphcount(std::int32_t font) {
  const TFontChain* chain = fontFor(font);
  if (chain == nullptr) return 0;
  lastError = kOk;
  return chain->glyphCount();
}

std::int32_t getrawdata(std::int32_t font, std::int32_t code, char* buffer) {
  if (buffer == nullptr) return fail(kBadArgument);
  if (iscomp(font, code) != 0) {
    // At most TComponentData::kMaxParts groups: far less than the buffer getmindatalen announces.
    const std::string text = compositeRawData(components().parts(code));
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    lastError = kOk;
    return 1;
  }
  const TFontChain* chain = fontFor(font);
  if (chain == nullptr) return 0;
  const Outline outline = chain->outline(codePointOf(code), kCell);
  if (outline.empty()) return fail(kNoGlyph);
  // The outline holds at most CCG_MAX_POINTS points, so the text fits the buffer getmindatalen announces.
  const std::string text = sorvane::ccg::encodeRawData(outline);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  lastError = kOk;
  return 1;
}

std::int32_t getmindatalen(void) {
  static_assert(16 * TComponentData::kMaxParts + 1 <= sorvane::ccg::maxRawDataLen(CCG_MAX_POINTS));
  return sorvane::ccg::maxRawDataLen(CCG_MAX_POINTS);
}

}  // extern "C"
