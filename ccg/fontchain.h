#pragma once
// The typefaces the glyph library draws from, read through FreeType. A character is taken from the first
// typeface that holds it: Hanazono Mincho A and B (the Unified Ideographs with Extensions A and B), then Noto
// CJK, which covers what Hanazono lacks among the common characters.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "ccg/outline.h"

namespace sorvane::ccg {

class TFontChain {
 public:
  // Opens every typeface that is installed; a missing one is left out.
  TFontChain();
  ~TFontChain();
  TFontChain(const TFontChain&) = delete;
  TFontChain& operator=(const TFontChain&) = delete;

  bool empty() const { return faces_.empty(); }
  bool covers(char32_t cp) const;
  // The character's outline flattened to polylines in an em square of `size`; empty when no typeface holds
  // it.
  Outline outline(char32_t cp, std::int32_t size) const;
  // The family name of the index-th typeface; nullptr past the last one.
  const char* familyName(std::int32_t index) const;
  std::int32_t glyphCount() const;
  // The smallest code point above `after` that some typeface holds; 0 when there is none.
  char32_t nextChar(char32_t after) const;

 private:
  // FreeType's handles are kept opaque so that its headers stay in the .cpp.
  struct Face {
    void* handle = nullptr;  // FT_Face
    std::string family;
    double unitsPerEm = 1000;
    double emTop = 880;  // the top of the ideographic em box, in font units above the baseline
  };
  const Face* faceFor(char32_t cp) const;

  void* library_ = nullptr;  // FT_Library
  std::vector<Face> faces_;
  mutable std::mutex mutex_;  // FreeType faces are not safe to use from two threads at once
};

}  // namespace sorvane::ccg
