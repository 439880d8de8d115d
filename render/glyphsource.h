#pragma once
// Where the glyph layout learns about components: their raw data and whether they are basic. The glyph
// library binding is the source the reader uses; tests use a fake.

#include <cstdint>
#include <string>

namespace sorvane {

class TGlyphSource {
 public:
  virtual ~TGlyphSource() = default;

  // The raw component text of a character key: "$" and point groups for a basic component, groups of 16
  // characters naming the parts for a composite one. Empty when the source has none.
  virtual std::string GetRawGlyphData(std::int32_t font, std::int32_t code) const = 0;
  // True iff the component is basic: drawn from its own points rather than from parts.
  virtual bool isbasic(std::int32_t font, std::int32_t code) const = 0;
};

}  // namespace sorvane
