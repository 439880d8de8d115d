#include "render/ccgdll.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "render/charkey.h"
#include "render/gparser.h"

namespace sorvane {

namespace {

// What each entry point answers when the library cannot.
std::int32_t noErrorCode() {
  return -1;
}
const char* noFontName(std::int32_t, std::int32_t) {
  return nullptr;
}
void noGlyphChanges(std::int32_t, std::int32_t, const std::int32_t*, std::int32_t) {}
const std::int32_t* noGlyph(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
  return nullptr;
}
const std::int32_t* noDynamicGlyph(std::int32_t, const std::uint8_t*, std::int32_t, std::int32_t,
                                   std::int32_t) {
  return nullptr;
}
std::int32_t noFontValue(std::int32_t) {
  return 0;
}
std::int32_t noCodeValue(std::int32_t, std::int32_t) {
  return 0;
}
std::int32_t noRawData(std::int32_t, std::int32_t, char*) {
  return 0;
}
std::int32_t defaultDataLen() {
  return 10;
}

constexpr TCcgDll::Entries kFallbacks{
    noErrorCode, noFontName,  noGlyphChanges, noGlyph,     noDynamicGlyph, noFontValue, noCodeValue,
    noFontValue, noCodeValue, noCodeValue,    noCodeValue, noFontValue,    noRawData,   defaultDataLen,
};

template <typename Fn>
void resolve(void* handle, const char* name, Fn& entry, Fn fallback) {
  void* symbol = dlsym(handle, name);
  entry = symbol != nullptr ? reinterpret_cast<Fn>(symbol) : fallback;
}

TCcgDll::Entries resolveEntries(void* handle) {
  TCcgDll::Entries e = kFallbacks;
  resolve(handle, "geterrorcode", e.geterrorcode, kFallbacks.geterrorcode);
  resolve(handle, "getfontname", e.getfontname, kFallbacks.getfontname);
  resolve(handle, "setglyphchanges", e.setglyphchanges, kFallbacks.setglyphchanges);
  resolve(handle, "getglyph", e.getglyph, kFallbacks.getglyph);
  resolve(handle, "getdynamicglyph", e.getdynamicglyph, kFallbacks.getdynamicglyph);
  resolve(handle, "getfirstcomp", e.getfirstcomp, kFallbacks.getfirstcomp);
  resolve(handle, "getnextcomp", e.getnextcomp, kFallbacks.getnextcomp);
  resolve(handle, "getfirstbasic", e.getfirstbasic, kFallbacks.getfirstbasic);
  resolve(handle, "getnextbasic", e.getnextbasic, kFallbacks.getnextbasic);
  resolve(handle, "isbasic", e.isbasic, kFallbacks.isbasic);
  resolve(handle, "iscomp", e.iscomp, kFallbacks.iscomp);
  resolve(handle, "getglyphcount", e.getglyphcount, kFallbacks.getglyphcount);
  resolve(handle, "getrawdata", e.getrawdata, kFallbacks.getrawdata);
  resolve(handle, "getmindatalen", e.getmindatalen, kFallbacks.getmindatalen);
  return e;
}

// The key of the text's first character. Only surrogates from plane 2 on are joined, and only with a low
// surrogate after them; any other unit is looked up on its own.
std::int32_t firstCharKey(std::u16string_view text) {
  const char16_t c = text[0];
  if (c >= 0xD840 && c <= 0xDBFF && text.size() > 1 && isLowSurrogate(text[1]))
    return charKey(joinSurrogates(c, text[1]));
  return charKey(c);
}

}  // namespace

TGlyphOutline readGlyphOutline(const std::int32_t* data) {
  TGlyphOutline outline;
  if (data == nullptr) return outline;
  std::size_t points = 0;
  for (const std::int32_t* p = data; outline.size() < CCG_MAX_CONTOURS;) {
    const std::int32_t count = *p++;
    if (count <= 0 || std::size_t(count) > CCG_MAX_POINTS - points) break;
    TGlyphContour& contour = outline.emplace_back(std::size_t(count));
    for (TGlyphPoint& point : contour) {
      point.x = *p++;
      point.y = *p++;
    }
    points += std::size_t(count);
  }
  return outline;
}

void TCcgDll::Closer::operator()(void* handle) const {
  dlclose(handle);
}

TCcgDll::TCcgDll() : entries_(kFallbacks) {}

TCcgDll::~TCcgDll() = default;

bool TCcgDll::open(const std::filesystem::path& folder) {
  if (loaded()) return true;
  if (!folder.is_absolute()) return false;
  const std::string path = (folder / kLibraryName).string();
  // The library stays mapped for the life of the program even after this binding lets it go: it keeps
  // thread-local buffers, and unmapping those under threads that drew with it leaves their storage dangling.
  handle_.reset(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
  if (!loaded()) return false;
  entries_ = resolveEntries(handle_.get());
  return true;
}

void TCcgDll::close() {
  entries_ = kFallbacks;
  handle_.reset();
}

std::string TCcgDll::GetRawGlyphData(std::int32_t font, std::int32_t code) const {
  const std::int32_t size = entries_.getmindatalen();
  if (size <= 0 || size > kMaxRawDataLen) return {};
  // One byte more than the library was promised, always 0: the text ends inside the buffer whatever it wrote.
  std::vector<char> buffer(std::size_t(size) + 1, '\0');
  if (entries_.getrawdata(font, code, buffer.data()) == 0) return {};
  return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

bool TCcgDll::isbasic(std::int32_t font, std::int32_t code) const {
  return entries_.isbasic(font, code) != 0;
}

TGlyphOutline TCcgDll::GetGlyphOutline(std::u16string_view text) const {
  if (text.empty()) return {};
  // A library that cannot compose, and a sequence that composes into nothing (an operator on its own), give
  // the operator's own glyph.
  if (isDescriptionOperator(text[0]) && entries_.getdynamicglyph != kFallbacks.getdynamicglyph) {
    TGlyphOutline composed = composedOutline(text);
    if (!composed.empty()) return composed;
  }
  return readGlyphOutline(entries_.getglyph(0, firstCharKey(text), kEmSize, 0, 0));
}

TGlyphOutline TCcgDll::composedOutline(std::u16string_view text) const {
  Tglyphparser parser(*this);
  const std::vector<std::uint8_t> records = parser.Parse(0, text, kCompositionArea);
  std::array<std::uint8_t, kCompositionArea> area{};
  std::copy(records.begin(), records.end(), area.begin());
  return readGlyphOutline(entries_.getdynamicglyph(0, area.data(), kEmSize, 0, 0));
}

namespace {

TCcgDll& engine() {
  static TCcgDll instance;
  return instance;
}

}  // namespace

bool LoadGlyphEngine(const std::filesystem::path& folder) {
  return engine().open(folder);
}

void UnloadGlyphEngine() {
  engine().close();
}

const TCcgDll& GlyphEngine() {
  return engine();
}

}  // namespace sorvane
