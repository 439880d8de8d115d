#pragma once
// The text store: a book's text, UTF-16 markup in fixed-size blocks (section "source", each block a bzip2
// stream or raw bytes), and the tables that turn positions into text (section "tables").
//
// Two kinds of position:
// - physical: a byte offset into the concatenation of the decompressed blocks; block = offset div block
//   size. A block may hold fewer bytes than the block size (or be padded with zero bytes to it); its text
//   ends at its first 0 unit, and the rest of its range holds no text.
// - virtual (voff): a count of token costs (engine/tokenize.h `tokencost`). The first token of the book has
//   voff 1 and each token's voff is the previous token's voff plus the previous token's cost, so a 0-cost
//   tag shares its voff with the token after it. Tokens are counted within each block: no token crosses a
//   block boundary (a run of blanks cut by one counts as a token in each block), and a line starts on a
//   token boundary or inside a run of blanks.
//
// The stored tables, as the look-ups below read them (entry k of a list is its item k; entry 0 is 0):
//   "lines.physical"  entry k = physical start of line k (k >= 1; line 0 starts at 0); entry <line count>
//                     = the physical end of the text. Lines after the first begin with their CR LF.
//   "lines.virtual"   entry k = voff of the token in which line k begins - 1 (line 0: 0); entry <line
//                     count> = the total voff - 1. A line begins inside a token only in a run of blanks
//                     (an empty or blank-only line, the line after one, a line after one ending in blanks):
//                     the whole run is one token, so the lines that begin in it store equal values.
//   "blocks.virtual"  entry k = voff of block k - 1's first token + 1. Books written from the format's own
//                     table store the voff itself; block 0 always begins at voff 1, so entry 1 (2 or 1)
//                     tells the two apart and the reader adds the 1 that such a book leaves out.
//   "tags.virtual"    kept with the others, not read.
// With these values, walking a block (or a line start inside it) by the budgets of `locate` lands exactly on
// the token of a wanted voff: the first token of at least that voff, past blanks. A walk from a line start
// inside a run of blanks counts the rest of the run as the run's one token, as the stored value does.
//
// Tag occurrences (section "tags") are voffs of this same count:
//   start  the voff of the opening tag;
//   end    the voff of the closing tag - 1, the last position of the occurrence's content. An empty-element
//          tag ("<x/>") ends at its own last position (start + its cost - 1), a 0-cost one at its start;
//          a tag never closed ends at the last position of the text.
// So getvofftext(start, end - start + 1) gives the occurrence's text: from its opening tag (and any 0-cost
// tag just before it, which shares its voff) up to its closing tag, which it leaves out. The same holds for
// 0-cost and structural tags alike, since a 0-cost closing tag shares its voff with the token after it. A
// 0-cost empty element's text is the element with the tags and the token that share its voff.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/bytes.h"
#include "engine/lists.h"
#include "engine/romblock.h"

namespace sorvane {

class TPlainText;

// A text store is used by one thread at a time (its cache and the cursors of its tables are not locked);
// another thread reads the same text through a reader() of its own.
class TSrcUnpacker {
 public:
  static constexpr int kCacheSlots = 64;

  // Reads "tables" and its four lists, and "source", from the root directory. Throws EEngineError
  // "Error ROM pointer" when "tables" or one of its lists is missing.
  TSrcUnpacker(const TROMBlocks& root, Bytes header);

  // Another store over the same text, for another thread: the same tables, read through cursors of its own,
  // the same plain copy, and a block cache of its own. Touches nothing of this store but what never changes.
  std::unique_ptr<TSrcUnpacker> reader() const;

  // The plain copy of the text (engine/plaintext.h) to read blocks from instead of decompressing them; null
  // for none. A block the copy cannot vouch for is still decompressed from the book.
  void setplaintext(std::shared_ptr<const TPlainText> copy) { plain_ = std::move(copy); }
  const std::shared_ptr<const TPlainText>& plaintext() const { return plain_; }

  // The text of block b, up to its first 0 unit; empty for a block the book does not have. Read from the
  // plain copy, else decompressed on a miss (throws EEngineError "error decompress src block" for a damaged
  // block). The view is valid until the next call of getblock.
  std::u16string_view getblock(std::int32_t b);
  // The text of block b decompressed from the book itself, past the cache and the plain copy (as getblock
  // reads it on a miss).
  std::u16string readblock(std::int32_t b) const;

  // The text between two physical offsets; one CR and then one LF at the start are dropped.
  std::u16string gettext(std::int64_t start, std::int64_t end, std::int32_t mode);
  std::u16string getline(std::int32_t line, std::int32_t mode);
  // The text of getline(line, 0) without a copy where it can: a view into the block that holds it, or, for a
  // line that runs over blocks, into `joined`, which receives it. Valid until the next getblock or change of
  // `joined`.
  std::u16string_view linetext(std::int32_t line, std::u16string& joined);
  std::int32_t linevoff(std::int32_t line);
  // The last line whose start voff is below the voff (the last of lines that share a start); 0 when none.
  std::int32_t linebyvoff(std::int32_t voff);
  // The text from a voff over `count` positions.
  std::u16string getvofftext(std::int32_t start, std::int32_t count, std::int32_t mode);
  // Where the token of voff v begins in a block's text; npos when the voff cannot be placed in this block.
  std::size_t locate(std::u16string_view block, std::int32_t v, std::int64_t blockPhysical,
                     std::int32_t blockFirstVoff);

  // The number of lines the position tables hold; the header's line count may claim another.
  std::int32_t linecount() const { return linesPhysical_.count(); }
  std::int32_t blockcount() const { return source_.count(); }
  std::uint32_t blocksize() const { return blockSize_; }
  // Look-ups that reached the decompressor (cache misses), for tests of the cache.
  std::int64_t decompressions() const { return decompressions_; }

 private:
  struct CacheBlock {
    std::int32_t block = -1;
    std::uint64_t lastUse = 0;
    std::u16string text;
  };
  // A store over the images of "tables" and "source" (see reader()).
  TSrcUnpacker(Bytes tables, Bytes source, std::uint32_t blockSize, bool compressed);
  // gettext unconverted, as linetext gives it.
  std::u16string_view rawtext(std::int64_t start, std::int64_t end, std::u16string& joined);
  // The last line whose start voff is below v, with that start; (0, 0) when none.
  struct LineStart {
    std::int32_t line = 0;
    std::int32_t voff = 0;
  };
  LineStart lineBefore(std::int32_t v);
  // The last line whose start voff is below v, stepping back from the line the last look-up left the cursor
  // on, which must start at or after it; (0, 0) when none.
  LineStart lineStartBelow(std::int32_t v);
  // The block holding voff v by the block table: (block number, its first voff).
  std::pair<std::int32_t, std::int32_t> blockOfVoff(std::int32_t v);
  // A place in the text: a block and a unit offset into its text.
  struct TextPlace {
    std::int32_t block = 0;
    std::size_t at = 0;
  };
  // The same place, moved from the end of a block's text to the next block's first token.
  TextPlace pastBlockEnd(TextPlace place);

  // The sections' images, from which a reader() reads the tables anew.
  Bytes tablesImage_, sourceImage_;
  TPackedList tagsVirtual_, blocksVirtual_, linesPhysical_, linesVirtual_;
  TROMBlocks tables_, source_;
  std::uint32_t blockSize_;
  bool compressed_;
  // 1 when "blocks.virtual" holds the blocks' first voffs themselves, 0 when it holds them + 1.
  std::int32_t blockStartShift_ = 0;
  std::array<CacheBlock, kCacheSlots> cache_;
  std::uint64_t useCounter_ = 0;
  std::int64_t decompressions_ = 0;
  std::shared_ptr<const TPlainText> plain_;
};

}  // namespace sorvane
