#pragma once
// Writes a book's text: splits the lines into blocks, counts every token's voff and stores the position
// tables the text store reads (the convention is described in engine/srcpack.h). Tests use the layout it
// returns as the truth to check the reader against.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/bookwriter.h"

namespace sorvane::bookwriter {

struct WrittenToken {
  std::u16string text;
  std::int32_t voff = 0;
  std::int32_t cost = 0;
  std::size_t offset = 0;  // unit offset in the whole text
  std::int32_t block = 0;
};

struct TextLayout {
  std::u16string text;  // the lines joined, each after the first preceded by CR LF
  std::uint32_t blockSize = 0;
  std::vector<std::u16string> blocks;
  std::vector<WrittenToken> tokens;
  std::vector<std::size_t> lineOffsets;     // unit offset of each line's start (its CR LF)
  std::vector<std::uint32_t> linePhysical;  // per line, then the end of the text
  std::vector<std::uint32_t> lineVirtual;   // per line, then the total voff - 1
  std::vector<std::uint32_t> blockFirstVoff;
  std::int32_t totalVoff = 1;  // one past the last token's positions
};

// Lays the lines out in blocks of at most `blockSize` bytes, each ending on a token boundary. Throws
// std::invalid_argument when a line does not start on a token boundary (a line ending in blanks merges with
// the next line's CR LF) or a token does not fit in a block.
TextLayout layoutText(const std::vector<std::u16string>& lines, std::uint32_t blockSize);

// Adds the sections "tables" and "source" and sets the header's line count, block size and compressed flag.
void addText(BookWriter& writer, const TextLayout& layout, bool compressed);

}  // namespace sorvane::bookwriter
