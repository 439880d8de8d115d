#pragma once
// The tag styles every text viewer loads: lines "tag=font,size factor,$colour" from the style file
// "fonts.ini", completed with a default for each tag the file leaves out. The file itself is never written.

#include <array>
#include <filesystem>
#include <string_view>

#include "engine/widestrings.h"

namespace sorvane {

struct TDefaultStyle {
  std::u16string_view tag;
  std::u16string_view font;  // empty: the reader's system font
  std::u16string_view factor;
  std::u16string_view colour;
};

inline constexpr std::size_t kDefaultStyleCount = 39;
extern const std::array<TDefaultStyle, kDefaultStyleCount> DefaultStyles;

// The default line of a style: "編=DFKai-SB,2,$FF00FF", the system font in place of an empty font.
std::u16string DefaultStyleLine(const TDefaultStyle& style, std::u16string_view systemFont);

// The style file to read: fonts.ini in currentFolder when it is there, else the one in programFolder (which
// may be missing too).
std::filesystem::path StyleFile(const std::filesystem::path& currentFolder,
                                const std::filesystem::path& programFolder);

// The lines of the style file (none when it is missing or cannot be read), then, in table order, the default
// line of every tag that no line names.
TWideStringList LoadStyleList(const std::filesystem::path& file, std::u16string_view systemFont);

}  // namespace sorvane
