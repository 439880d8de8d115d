#pragma once
// Writes a book's text: splits the lines into blocks, counts every token's voff and stores the position
// tables the text store reads (the convention is described in engine/srcpack.h). Tests use the layout it
// returns as the truth to check the reader against: its token stream is the token-scan oracle.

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
  std::vector<std::size_t> lineOffsets;       // unit offset of each line's start (its CR LF)
  std::vector<std::uint32_t> linePhysical;    // per line, then the end of the text
  std::vector<std::uint32_t> lineVirtual;     // per line, then the total voff - 1
  std::vector<std::uint32_t> blockFirstVoff;  // the voff of each block's first token
  std::int32_t totalVoff = 1;                 // one past the last token's positions
};

// Lays the lines out in blocks of at most `blockSize` bytes, each ending on a token boundary; a run of blanks
// longer than a block is cut between two line breaks or blanks, and each block counts its part as a token.
// Lines may be empty, blank or end in blanks: such a line begins inside a run of blanks. Throws
// std::invalid_argument when a line begins inside another token (markup or an entity that runs on over a
// line break) or a token does not fit in a block.
TextLayout layoutText(const std::vector<std::u16string>& lines, std::uint32_t blockSize);

// What "blocks.virtual" holds for each block: this reader's count (the block's first voff + 1, what the book
// maker writes) or the first voff itself, as the format's table reads literally (books written by others).
enum class BlockStarts { kFirstVoffPlusOne, kFirstVoff };

// Adds the sections "tables" and "source" and sets the header's line count, block size and compressed flag.
// Every block but the last is padded with zero bytes to the block size, so a block's physical offset is its
// offset in the plain concatenation of the blocks.
void addText(BookWriter& writer, const TextLayout& layout, bool compressed,
             BlockStarts blockStarts = BlockStarts::kFirstVoffPlusOne);

// The oracle of where the reader places a voff in the text: the unit offset of the first token of at least
// that voff, past blanks (the text's size past the last token).
std::size_t voffPlace(const TextLayout& layout, std::int64_t voff);
// The text the reader gives for `count` positions from a voff, by the same rule (empty when count < 1).
std::u16string voffText(const TextLayout& layout, std::int32_t start, std::int32_t count);

}  // namespace sorvane::bookwriter
