#pragma once
// The binding of the rare-glyph library libccg.so (entry points in ccg/ccg.h). The library is loaded at run
// time from the program folder; when it is absent, or lacks an entry point, a fallback answers in its place,
// so every glyph feature works without it and simply shows nothing.
//
// Everything the library returns is copied at once into owned values, and every walk over its data is
// bounded: a library with defective data yields a shorter outline or an empty text, never a read without end.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ccg/ccg.h"
#include "render/glyphsource.h"

namespace sorvane {

struct TGlyphPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const TGlyphPoint&) const = default;
};

// One open polyline; no segment joins the last point back to the first.
using TGlyphContour = std::vector<TGlyphPoint>;
// Contours in a 256 em square, y downwards.
using TGlyphOutline = std::vector<TGlyphContour>;

// Copies outline data (counts and points ended by a count of 0). Stops at a count <= 0, and before a contour
// that would pass CCG_MAX_CONTOURS contours or CCG_MAX_POINTS points in all. A null pointer gives no
// contours.
TGlyphOutline readGlyphOutline(const std::int32_t* data);

class TCcgDll final : public TGlyphSource {
 public:
  static constexpr const char* kLibraryName = "libccg.so";
  static constexpr std::int32_t kEmSize = 256;
  // The composition records that getdynamicglyph reads lie in an area of this many bytes.
  static constexpr std::size_t kCompositionArea = 1023;
  // A library asking for a larger raw-data buffer than this gets no call of getrawdata.
  static constexpr std::int32_t kMaxRawDataLen = 1 << 20;

  // The entry points, each resolved from the library or its fallback.
  struct Entries {
    decltype(&::geterrorcode) geterrorcode;
    decltype(&::getfontname) getfontname;
    decltype(&::setglyphchanges) setglyphchanges;
    decltype(&::getglyph) getglyph;
    decltype(&::getdynamicglyph) getdynamicglyph;
    decltype(&::getfirstcomp) getfirstcomp;
    decltype(&::getnextcomp) getnextcomp;
    decltype(&::getfirstbasic) getfirstbasic;
    decltype(&::getnextbasic) getnextbasic;
    decltype(&::isbasic) isbasic;
    decltype(&::iscomp) iscomp;
    decltype(&::getglyphcount) getglyphcount;
    decltype(&::getrawdata) getrawdata;
    decltype(&::getmindatalen) getmindatalen;
  };

  // Not loaded: every entry is its fallback.
  TCcgDll();
  ~TCcgDll() override;
  TCcgDll(const TCcgDll&) = delete;
  TCcgDll& operator=(const TCcgDll&) = delete;

  // Loads folder/libccg.so unless a library is loaded already, and resolves its entry points. Only an
  // absolute folder is looked in, so that a library in the current folder is never picked up. Returns true
  // iff a library is loaded.
  bool open(const std::filesystem::path& folder);
  // Releases the library; the fallbacks answer again.
  void close();
  bool loaded() const { return handle_ != nullptr; }

  const Entries& entries() const { return entries_; }

  // The raw component text of a character key; empty when the library has none or reports failure.
  std::string GetRawGlyphData(std::int32_t font, std::int32_t code) const override;
  bool isbasic(std::int32_t font, std::int32_t code) const override;

  // The outline of the first character of `text`, or of the whole text composed when it begins with an
  // ideographic description operator (isDescriptionOperator, render/gparser.h); the operator's own outline
  // when the sequence composes into nothing. Empty for an empty text and when the library has no outline.
  TGlyphOutline GetGlyphOutline(std::u16string_view text) const;

 private:
  struct Closer {
    void operator()(void* handle) const;
  };

  TGlyphOutline composedOutline(std::u16string_view text) const;

  std::unique_ptr<void, Closer> handle_;
  Entries entries_;
};

// The process-wide binding that the reader's windows share. Used from the GUI thread only.
// Loads the library from `folder` (the program folder) when it is not loaded yet; true iff it is loaded.
bool LoadGlyphEngine(const std::filesystem::path& folder);
// Releases the library; the glyph features then show nothing.
void UnloadGlyphEngine();
const TCcgDll& GlyphEngine();

}  // namespace sorvane
