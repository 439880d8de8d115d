#include "engine/srcpack.h"

#include <bzlib.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "engine/basetype.h"
#include "engine/codeconv.h"
#include "engine/errors.h"
#include "engine/plaintext.h"
#include "engine/tokenize.h"

namespace sorvane {
namespace {

// A voff past the end of a text that is cut where it could not be placed keeps at least this many characters.
constexpr std::size_t kMinimumCut = 256;

TPackedList positionList(const TROMBlocks& tables, std::u16string_view name) {
  const Bytes image = tables.getitembyname(name);
  if (image.data() == nullptr) throw EEngineError("Error ROM pointer");
  return TPackedList::createonrom(image);
}

// The UTF-16 text of a block's bytes, up to its first 0 unit (a trailing odd byte is no unit).
std::u16string blockText(const std::uint8_t* bytes, std::size_t size) {
  std::u16string text;
  text.reserve(size / 2);
  for (std::size_t off = 0; off + 1 < size; off += 2) {
    const char16_t c = char16_t(bytes[off] | bytes[off + 1] << 8);
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

}  // namespace

TSrcUnpacker::TSrcUnpacker(const TROMBlocks& root, Bytes header)
    : TSrcUnpacker(root.getitembyname(u"tables"), root.getitembyname(u"source"), loadU32(header, 92),
                   loadU32(header, 88) != 0) {}

TSrcUnpacker::TSrcUnpacker(Bytes tables, Bytes source, std::uint32_t blockSize, bool compressed)
    : tablesImage_(tables), sourceImage_(source), blockSize_(blockSize), compressed_(compressed) {
  if (tables.data() == nullptr) throw EEngineError("Error ROM pointer");
  tables_ = TROMBlocks(tables);
  tagsVirtual_ = positionList(tables_, u"tags.virtual");
  blocksVirtual_ = positionList(tables_, u"blocks.virtual");
  linesPhysical_ = positionList(tables_, u"lines.physical");
  linesVirtual_ = positionList(tables_, u"lines.virtual");
  if (source.data()) source_ = TROMBlocks(source);
  // Block 0 begins at voff 1: stored as 2 by this reader's count, as 1 by the format's table read literally.
  if (blocksVirtual_.count() > 0 && blocksVirtual_.valueat(1) == 1) blockStartShift_ = 1;
}

std::unique_ptr<TSrcUnpacker> TSrcUnpacker::reader() const {
  std::unique_ptr<TSrcUnpacker> other(new TSrcUnpacker(tablesImage_, sourceImage_, blockSize_, compressed_));
  other->plain_ = plain_;
  return other;
}

std::u16string TSrcUnpacker::readblock(std::int32_t b) const {
  const Bytes item = source_.getitem(b);
  if (item.data() == nullptr) return {};
  if (!compressed_) {
    if (item.size() > blockSize_) throw EEngineError("error decompress src block");
    return blockText(item.data(), item.size());
  }
  // One byte more than a block may hold: a stream that fills it inflates past the block size. The buffer is
  // not cleared, since the decompressor writes every byte that is read: a damaged stream then costs nothing
  // like the block size it claims, however often the block is asked for.
  const std::size_t capacity = std::size_t(blockSize_) + 1;
  const auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
  unsigned int size = unsigned(capacity);
  std::vector<char> source(item.begin(), item.end());
  const int rc =
      BZ2_bzBuffToBuffDecompress(buffer.get(), &size, source.data(), unsigned(source.size()), 0, 0);
  if (rc != BZ_OK || size == 0 || size > blockSize_) throw EEngineError("error decompress src block");
  return blockText(reinterpret_cast<const std::uint8_t*>(buffer.get()), size);
}

std::u16string_view TSrcUnpacker::getblock(std::int32_t b) {
  if (b < 0 || b >= source_.count()) return {};
  if (plain_) {
    if (const std::optional<std::u16string_view> text = plain_->block(b)) return *text;
  }
  for (CacheBlock& slot : cache_) {
    if (slot.block == b) {
      slot.lastUse = ++useCounter_;
      return slot.text;
    }
  }
  std::u16string text = readblock(b);
  ++decompressions_;
  CacheBlock& slot =
      *std::min_element(cache_.begin(), cache_.end(), [](const CacheBlock& x, const CacheBlock& y) {
        return x.lastUse < y.lastUse;  // empty slots have never been used and come first, lowest first
      });
  slot = {b, ++useCounter_, std::move(text)};
  return slot.text;
}

std::u16string_view TSrcUnpacker::rawtext(std::int64_t start, std::int64_t end, std::u16string& joined) {
  if (start < 0 || start >= end) return {};
  const std::int64_t bs = blockSize_;
  const std::int64_t first = start / bs, last = end / bs;
  // An end on the boundary after the last block asks for no block of its own, nor does an end at the start
  // of a block: such a range lies in its first block alone, and is a view into it.
  const bool oneBlock = first == last || (last == first + 1 && end % bs == 0);
  joined.clear();
  for (std::int64_t b = first; b <= last && b < blockcount(); ++b) {
    const std::u16string_view text = getblock(std::int32_t(b));
    std::size_t from = 0, to = text.size();
    if (b == last) to = std::min(to, std::size_t((end % bs) / 2));
    if (b == first) {
      from = std::min(std::size_t((start % bs) / 2), text.size());
      if (from < to && text[from] == u'\r') ++from;
      if (from < to && text[from] == u'\n') ++from;
    }
    const std::u16string_view part = from < to ? text.substr(from, to - from) : std::u16string_view();
    if (oneBlock) return part;
    joined.append(part);
  }
  return joined;
}

std::u16string TSrcUnpacker::gettext(std::int64_t start, std::int64_t end, std::int32_t mode) {
  std::u16string joined;
  return codeconv::convert(rawtext(start, end, joined), mode);
}

std::u16string TSrcUnpacker::getline(std::int32_t line, std::int32_t mode) {
  std::u16string joined;
  return codeconv::convert(linetext(line, joined), mode);
}

std::u16string_view TSrcUnpacker::linetext(std::int32_t line, std::u16string& joined) {
  if (line < 0) return {};
  const std::int32_t start = linesPhysical_.valueat(line);
  const std::int32_t end = linesPhysical_.valueat(line + 1);
  return rawtext(start, end, joined);
}

std::int32_t TSrcUnpacker::linevoff(std::int32_t line) {
  return linesVirtual_.valueat(line);
}

TSrcUnpacker::LineStart TSrcUnpacker::lineBefore(std::int32_t v) {
  // A run of empty lines stores one start for each of its lines, and the wanted line is the last of them:
  // the line before the first start of at least v. (valuebefore steps back over only a few equal values.)
  if (v <= 0 || linesVirtual_.count() == 0) return {};
  linesVirtual_.seekafter(v - 1);
  if (!linesVirtual_.eof()) linesVirtual_.prev();
  return {linesVirtual_.currentindex(), linesVirtual_.currentvalue()};
}

TSrcUnpacker::LineStart TSrcUnpacker::lineStartBelow(std::int32_t v) {
  // From the line lineBefore found, back over the lines that start at v or later (equal starts of a run of
  // empty lines among them).
  while (linesVirtual_.currentindex() > 0 && linesVirtual_.currentvalue() >= v) linesVirtual_.prev();
  return {linesVirtual_.currentindex(), linesVirtual_.currentvalue()};
}

std::int32_t TSrcUnpacker::linebyvoff(std::int32_t voff) {
  return lineBefore(voff).line;
}

std::pair<std::int32_t, std::int32_t> TSrcUnpacker::blockOfVoff(std::int32_t v) {
  const std::int32_t key = std::int32_t(std::min<std::int64_t>(std::int64_t(v) + 1 - blockStartShift_,
                                                               std::numeric_limits<std::int32_t>::max()));
  const std::int32_t first = blocksVirtual_.valuebefore(key) + blockStartShift_;
  const std::int32_t index = blocksVirtual_.currentindex();
  // The book's first token lies before every stored block start (block 0 starts one past it), so the look-up
  // finds no block for it; it is in block 0.
  if (index == 0) return {blocksVirtual_.count() > 0 ? 0 : -1, blocksVirtual_.valueat(1) + blockStartShift_};
  return {index - 1, first};
}

std::size_t TSrcUnpacker::locate(std::u16string_view block, std::int32_t v, std::int64_t blockPhysical,
                                 std::int32_t blockFirstVoff) {
  const auto [line, lineStart] = lineBefore(v);
  std::int64_t budget = std::int64_t(v) - blockFirstVoff + 1;
  std::size_t from = 0;
  if (lineStart > blockFirstVoff && std::int64_t(v) - lineStart - 1 >= 1) {
    const std::int64_t physical = linesPhysical_.valueat(line);
    if (physical < blockPhysical) {
      ReportMessage(u"error");
      return std::u16string_view::npos;
    }
    budget = std::int64_t(v) - lineStart - 1;
    // A line that starts where this block's text has ended (its first token opens the next block) places
    // the voff at the end of this block's text.
    from = std::size_t(std::min<std::int64_t>((physical - blockPhysical) / 2, std::int64_t(block.size())));
  } else if (lineStart > blockFirstVoff) {
    // The voff of a line's first token is shared by the 0-cost tags that end the line before it (a closing
    // tag just before the line break), and the walk must land on the first of them: it starts from an
    // earlier line, one that begins before any token of the voff, else from the block's start.
    const LineStart earlier = lineStartBelow(v - 1);
    const std::int64_t physical = linesPhysical_.valueat(earlier.line);
    if (earlier.voff > blockFirstVoff && physical >= blockPhysical) {
      budget = std::int64_t(v) - earlier.voff - 1;
      from = std::size_t(std::min<std::int64_t>((physical - blockPhysical) / 2, std::int64_t(block.size())));
    }
  }
  // A block's text ends at its size: the walk reads only the tokens it passes, not the rest of the block.
  TTokenizer tokenizer;
  tokenizer.setwholetext(block.substr(from));
  AdvanceTokens(tokenizer,
                std::int32_t(std::clamp<std::int64_t>(budget, -1, std::numeric_limits<std::int32_t>::max())));
  tokenizer.skipblanks();
  return from + tokenizer.position();
}

TSrcUnpacker::TextPlace TSrcUnpacker::pastBlockEnd(TextPlace place) {
  // The end of a block's text stands for the first token after it: the blanks that open the next block are
  // passed, as locate passes them inside one block, and so is a block of blanks alone (a run of blank lines
  // longer than a block). An empty block, which only a damaged book has, ends the search: going on past a
  // run of them would read every one at every look-up.
  while (place.block + 1 < blockcount() && place.at >= getblock(place.block).size()) {
    const std::u16string_view text = getblock(++place.block);
    place.at = 0;
    while (place.at < text.size() && text[place.at] >= 1 && text[place.at] <= 32) ++place.at;
    if (text.empty()) break;
  }
  return place;
}

std::u16string TSrcUnpacker::getvofftext(std::int32_t start, std::int32_t count, std::int32_t mode) {
  if (start <= 0 || count <= 0) return {};
  const std::int32_t end = std::int32_t(
      std::min<std::int64_t>(std::int64_t(start) + count, std::numeric_limits<std::int32_t>::max()));
  // The start is placed before the end: the look-ups in the position tables then only move forward, from
  // one range to the next of a caller reading ranges in text order.
  const auto [firstBlock, firstVoff] = blockOfVoff(start);
  if (firstBlock < 0) return {};
  const std::size_t from =
      locate(getblock(firstBlock), start, std::int64_t(firstBlock) * blockSize_, firstVoff);
  if (from == std::u16string_view::npos) return {};
  const TextPlace first = pastBlockEnd({firstBlock, from});
  const auto [lastBlock, lastVoff] = blockOfVoff(end);
  const std::size_t to = locate(getblock(lastBlock), end, std::int64_t(lastBlock) * blockSize_, lastVoff);
  const bool endPlaced = to != std::u16string_view::npos;
  // An end that cannot be placed keeps the blocks before its own.
  const TextPlace last = endPlaced ? pastBlockEnd({lastBlock, to}) : TextPlace{lastBlock, 0};

  std::u16string out;
  for (std::int32_t b = first.block; b <= last.block; ++b) {
    const std::u16string_view text = getblock(b);
    const std::size_t f = b == first.block ? first.at : 0;
    const std::size_t t = b == last.block ? std::min(last.at, text.size()) : text.size();
    if (f < t) out.append(text.substr(f, t - f));
  }
  out = codeconv::convert(out, mode);
  // Only a range whose end could not be placed is cut, and then generously: a count is in tokens, and a range
  // rich in markup or Latin words holds many more characters than tokens.
  if (!endPlaced && out.size() > std::max<std::size_t>(std::size_t(count), kMinimumCut))
    out.resize(std::max<std::size_t>(std::size_t(count), kMinimumCut));
  return out;
}

}  // namespace sorvane
