/*
 * Opens a fixed list of font files through FreeType and keeps each face that has a Unicode charmap
 * and a nonzero em size. A character is served by the first kept face that maps it to a glyph.
 * outline loads that glyph unscaled and lets FreeType walk it through four callbacks into a
 * TFlattener, which flips y downwards, scales to the em size, splits curves into straight segments
 * and clamps points to the cells. The public lookups hold the mutex around their face use.
 */
#include "ccg/fontchain.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>

#include "ccg/ccg.h"

namespace sorvane::ccg {

namespace {

struct FontFile {
  const char* path;
  FT_Long index;  // the face inside a collection: Noto CJK's Traditional Chinese face
};

// The order is the lookup priority, because faceFor returns the first face that holds a character.
constexpr FontFile kFontFiles[] = {
    {"/usr/share/fonts/truetype/hanazono/HanaMinA.ttf", 0},
    {"/usr/share/fonts/truetype/hanazono/HanaMinB.ttf", 0},
    {"/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", 3},
    {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 3},
};

FT_Library ftLibrary(void* p) {
  return static_cast<FT_Library>(p);
}
FT_Face ftFace(void* p) {
  return static_cast<FT_Face>(p);
}

// CJK fonts place the ideographic em box from 0.12 em below the baseline to 0.88 em above it. Fonts that say
// where their box lies do so in the OS/2 table's typographic ascender and descender.
double emTopOf(FT_Face face) {
  // The typographic metrics are used only when they span exactly one em: ascender 880 and
  // descender -120 at 1000 units give a top of 880.
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 != nullptr && os2->sTypoAscender - os2->sTypoDescender == face->units_per_EM)
    return os2->sTypoAscender;
  return 0.88 * face->units_per_EM;
}

// Collects the flattened contours of one glyph, mapping font units into the em square as it goes.
class TFlattener {
 public:
  // At 1000 units per em and size 256, scale_ is 0.256; limit_ is the largest cell index.
  TFlattener(double unitsPerEm, double emTop, std::int32_t size)
      : scale_(size / unitsPerEm), emTop_(emTop), limit_(size - 1) {}

  // The last contour is still open after decomposition, because only moveTo closes the previous
  // one; so take must run once, after the walk.
  Outline take() {
    closeContour();
    return std::move(outline_);
  }

  void moveTo(const FT_Vector& v) {
    closeContour();
    current_ = map(v);
    start_ = current_;
    contour_.clear();
    add(current_);
  }

  void lineTo(const FT_Vector& v) {
    current_ = map(v);
    add(current_);
  }

  void conicTo(const FT_Vector& c, const FT_Vector& to) {
    const Vec p0 = current_, p1 = map(c), p2 = map(to);
    // The control polygon is at least as long as the curve, so it is used as the length when
    // choosing the segment count.
    const int n = segmentsFor(length(p0, p1) + length(p1, p2));
    for (int i = 1; i <= n; ++i) {
      // t starts at 1/n because the curve's start point is already in the contour as current_.
      const double t = double(i) / n, u = 1 - t;
      add({u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x, u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
    }
    current_ = p2;
  }

  void cubicTo(const FT_Vector& c1, const FT_Vector& c2, const FT_Vector& to) {
    const Vec p0 = current_, p1 = map(c1), p2 = map(c2), p3 = map(to);
    const int n = segmentsFor(length(p0, p1) + length(p1, p2) + length(p2, p3));
    for (int i = 1; i <= n; ++i) {
      const double t = double(i) / n, u = 1 - t;
      const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
      add({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
    }
    current_ = p3;
  }

 private:
  struct Vec {
    double x = 0;
    double y = 0;
  };

  // Font y grows upwards from the baseline; emTop_ - y measures downwards from the em box top.
  // With emTop 880 and scale 0.256, y = -120 maps to 256.
  Vec map(const FT_Vector& v) const { return {v.x * scale_, (emTop_ - v.y) * scale_}; }
  static double length(Vec a, Vec b) { return std::hypot(b.x - a.x, b.y - a.y); }
  // About one segment for every 4 units of curve: at the reader's 256 em that is finer than a pixel.
  static int segmentsFor(double length) { return std::clamp(int(std::ceil(length / 4)), 1, 16); }

  std::int32_t toCell(double v) const { return std::clamp(std::int32_t(std::lround(v)), 0, limit_); }

  void add(Vec v) {
    const Point p{toCell(v.x), toCell(v.y)};
    // Neighbouring points that round to the same cell are stored once.
    if (!contour_.empty() && contour_.back() == p) return;
    // Once a cap is reached, later points are dropped without notice, but the contour can still be
    // closed and kept.
    if (points_ >= CCG_MAX_POINTS || outline_.size() >= CCG_MAX_CONTOURS) return;
    contour_.push_back(p);
    ++points_;
  }

  // The drawing side sees open polylines, so a closed contour ends on its first point.
  void closeContour() {
    if (contour_.empty()) return;
    add(start_);
    // A contour of fewer than two points draws nothing and is dropped.
    if (contour_.size() >= 2 && outline_.size() < CCG_MAX_CONTOURS) outline_.push_back(std::move(contour_));
    contour_.clear();
  }

  double scale_;
  double emTop_;
  std::int32_t limit_;
  Outline outline_;
  Contour contour_;
  Vec start_;
  Vec current_;
  int points_ = 0;
};

// Returning 0 tells FreeType to continue the walk.
int onMoveTo(const FT_Vector* to, void* user) {
  static_cast<TFlattener*>(user)->moveTo(*to);
  return 0;
}
int onLineTo(const FT_Vector* to, void* user) {
  static_cast<TFlattener*>(user)->lineTo(*to);
  return 0;
}
int onConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  static_cast<TFlattener*>(user)->conicTo(*control, *to);
  return 0;
}
int onCubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user) {
  static_cast<TFlattener*>(user)->cubicTo(*control1, *control2, *to);
  return 0;
}

}  // namespace

TFontChain::TFontChain() {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return;
  library_ = library;
  for (const FontFile& file : kFontFiles) {
    FT_Face face = nullptr;
    // When the collection index cannot be opened, face 0 of the same file is tried; a file with
    // index 0 gets one attempt.
    if (FT_New_Face(library, file.path, file.index, &face) != 0 &&
        (file.index == 0 || FT_New_Face(library, file.path, 0, &face) != 0))
      continue;
    // A zero em size would divide by zero in the flattener's scale, and without a Unicode charmap
    // code point lookups cannot work.
    if (face->units_per_EM == 0 || FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
      FT_Done_Face(face);
      continue;
    }
    faces_.push_back({face, face->family_name != nullptr ? face->family_name : "", double(face->units_per_EM),
                      emTopOf(face)});
  }
}

TFontChain::~TFontChain() {
  // Faces are released before the library that owns them.
  for (Face& face : faces_) FT_Done_Face(ftFace(face.handle));
  if (library_ != nullptr) FT_Done_FreeType(ftLibrary(library_));
}

const TFontChain::Face* TFontChain::faceFor(char32_t cp) const {
  // Takes no lock itself; covers and outline call it while holding mutex_.
  for (const Face& face : faces_)
    if (FT_Get_Char_Index(ftFace(face.handle), cp) != 0) return &face;
  return nullptr;
}

bool TFontChain::covers(char32_t cp) const {
  std::lock_guard lock(mutex_);
  return faceFor(cp) != nullptr;
}

Outline TFontChain::outline(char32_t cp, std::int32_t size) const {
  std::lock_guard lock(mutex_);
  const Face* face = faceFor(cp);
  // A size of 0 or less would give a negative limit_ for the clamp, so it yields an empty outline.
  if (face == nullptr || size <= 0) return {};
  FT_Face ft = ftFace(face->handle);
  // Loading in font units leaves scaling to the flattener; a glyph that is not an outline (a
  // bitmap) gives an empty result.
  if (FT_Load_Char(ft, cp, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
      ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
    return {};
  // Shift 0 and delta 0 pass coordinates to the callbacks unchanged.
  const FT_Outline_Funcs funcs{onMoveTo, onLineTo, onConicTo, onCubicTo, 0, 0};
  TFlattener flattener(face->unitsPerEm, face->emTop, size);
  if (FT_Outline_Decompose(&ft->glyph->outline, &funcs, &flattener) != 0) return {};
  return flattener.take();
}

const char* TFontChain::familyName(std::int32_t index) const {
  if (index < 0 || std::size_t(index) >= faces_.size()) return nullptr;
  return faces_[std::size_t(index)].family.c_str();
}

std::int32_t TFontChain::glyphCount() const {
  std::int32_t count = 0;
  // Sums each face's own glyph count, so a glyph several faces hold is counted once per face.
  for (const Face& face : faces_) count += std::int32_t(ftFace(face.handle)->num_glyphs);
  return count;
}

char32_t TFontChain::nextChar(char32_t after) const {
  std::lock_guard lock(mutex_);
  char32_t best = 0;
  for (const Face& face : faces_) {
    FT_UInt index = 0;
    // FreeType sets index to 0 when the face has no character after `after`; taking the minimum
    // over the faces walks their union in code point order.
    const FT_ULong next = FT_Get_Next_Char(ftFace(face.handle), after, &index);
    if (index != 0 && (best == 0 || next < best)) best = char32_t(next);
  }
  return best;
}

}  // namespace sorvane::ccg
