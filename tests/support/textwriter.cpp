#include "tests/support/textwriter.h"

#include <bzlib.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "engine/tokenize.h"

namespace sorvane::bookwriter {
namespace {

bool isBlankUnit(char16_t c) {
  return c >= 1 && c <= 32;
}

// True iff a token is a run of blanks (the tokenizer's blanks: U+0001..U+0020 and the Tibetan marks).
bool isBlankRun(std::u16string_view token) {
  return !token.empty() && (token[0] <= 0x20 || (token[0] >= 0x0F0B && token[0] <= 0x0F11));
}

// Where a block that opens with a run of blanks longer than the block ends: at the capacity, or one unit
// before when that would part a CR from its LF (a line's CR LF stays in one block).
std::size_t cutInBlanks(std::u16string_view rest, std::size_t capacity) {
  return rest[capacity - 1] == u'\r' && rest[capacity] == u'\n' ? capacity - 1 : capacity;
}

// Where the next block ends: the last token boundary within the block's capacity, tokenizing from the
// block's start over the rest of the text (so a token cut by the capacity is not taken for a whole one). A
// run of blanks longer than a block is cut: the reader counts tokens within each block, as the layout does.
std::size_t blockEnd(std::u16string_view rest, std::size_t capacity) {
  if (rest.size() <= capacity) return rest.size();
  TTokenizer tokenizer(rest);
  std::size_t end = 0;
  while (!tokenizer.eof()) {
    const std::u16string_view token = tokenizer.NextToken();
    if (tokenizer.position() > capacity) {
      if (end == 0 && capacity > 1 && isBlankRun(token)) end = cutInBlanks(rest, capacity);
      break;
    }
    end = tokenizer.position();
  }
  if (end == 0) throw std::invalid_argument("a token does not fit in a block");
  return end;
}

ByteVec utf16le(std::u16string_view text) {
  ByteVec out;
  out.reserve(text.size() * 2);
  for (char16_t c : text) {
    out.push_back(std::uint8_t(c));
    out.push_back(std::uint8_t(c >> 8));
  }
  return out;
}

ByteVec bzip2(const ByteVec& raw) {
  ByteVec out(raw.size() + raw.size() / 100 + 600);
  unsigned int size = unsigned(out.size());
  std::vector<char> src(raw.begin(), raw.end());
  if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size, src.data(), unsigned(src.size()),
                               9, 0, 30) != BZ_OK)
    throw std::runtime_error("bzip2 compression failed");
  out.resize(size);
  return out;
}

}  // namespace

TextLayout layoutText(const std::vector<std::u16string>& lines, std::uint32_t blockSize) {
  TextLayout layout;
  layout.blockSize = blockSize;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) layout.text += u"\r\n";
    layout.lineOffsets.push_back(layout.text.size() - (i > 0 ? 2 : 0));
    layout.text += lines[i];
  }

  const std::size_t capacity = blockSize / 2;
  std::vector<std::size_t> blockStarts;
  for (std::size_t pos = 0; pos < layout.text.size();) {
    const std::size_t end = pos + blockEnd(std::u16string_view(layout.text).substr(pos), capacity);
    blockStarts.push_back(pos);
    layout.blocks.push_back(layout.text.substr(pos, end - pos));
    pos = end;
  }

  // Tokens are counted within each block, as the reader walks them.
  std::int32_t voff = 1;
  for (std::size_t b = 0; b < layout.blocks.size(); ++b) {
    TTokenizer tokenizer(layout.blocks[b]);
    bool first = true;
    while (!tokenizer.eof()) {
      const std::u16string_view token = tokenizer.NextToken();
      const std::int32_t cost = tokenizer.tokencost();
      if (first) layout.blockFirstVoff.push_back(std::uint32_t(voff));
      first = false;
      layout.tokens.push_back(
          {std::u16string(token), voff, cost, blockStarts[b] + tokenizer.tokenstart(), std::int32_t(b)});
      voff += cost;
    }
  }
  layout.totalVoff = voff;

  const auto physicalOf = [&](std::size_t offset) {
    const std::size_t b =
        std::size_t(std::upper_bound(blockStarts.begin(), blockStarts.end(), offset) - blockStarts.begin()) -
        1;
    return std::uint32_t(b * blockSize + (offset - blockStarts[b]) * 2);
  };
  // A line's stored voff is that of the token it begins in: its first token, or the run of blanks it begins
  // inside (an empty or blank line, the line after one, a line after one ending in blanks).
  std::size_t t = 0;  // the first token that begins after the line start
  for (std::size_t line = 0; line < layout.lineOffsets.size(); ++line) {
    const std::size_t offset = layout.lineOffsets[line];
    while (t < layout.tokens.size() && layout.tokens[t].offset <= offset) ++t;
    std::int32_t first = voff;
    if (offset < layout.text.size()) {
      const WrittenToken& in = layout.tokens.at(t - 1);  // every unit of the text belongs to a token
      if (in.offset != offset && !isBlankRun(in.text))
        throw std::invalid_argument("line " + std::to_string(line + 1) +
                                    " of the text does not start on a token boundary: a token of the line "
                                    "before runs into it");
      first = in.voff;
    }
    layout.linePhysical.push_back(line == 0 ? 0 : physicalOf(offset));
    layout.lineVirtual.push_back(line == 0 ? 0 : std::uint32_t(first - 1));
  }
  const std::size_t lastBlock = layout.blocks.empty() ? 0 : layout.blocks.size() - 1;
  layout.linePhysical.push_back(
      layout.blocks.empty() ? 0 : std::uint32_t(lastBlock * blockSize + layout.blocks.back().size() * 2));
  layout.lineVirtual.push_back(std::uint32_t(voff - 1));
  return layout;
}

void addText(BookWriter& writer, const TextLayout& layout, bool compressed, BlockStarts blockStarts) {
  const auto tail = [](const std::vector<std::uint32_t>& v) {
    return std::vector<std::uint32_t>(v.begin() + 1, v.end());
  };
  std::vector<std::uint32_t> starts = layout.blockFirstVoff;
  if (blockStarts == BlockStarts::kFirstVoffPlusOne)
    for (std::uint32_t& start : starts) ++start;
  TableOptions named;
  named.withNames = true;
  writer.addSection(u"tables",
                    blockTableImage({{packedListImage({}), u"tags.virtual", 0},
                                     {packedListImage(starts), u"blocks.virtual", 0},
                                     {packedListImage(tail(layout.linePhysical)), u"lines.physical", 0},
                                     {packedListImage(tail(layout.lineVirtual)), u"lines.virtual", 0}},
                                    named));
  std::vector<TableItem> blocks;
  for (std::size_t b = 0; b < layout.blocks.size(); ++b) {
    ByteVec raw = utf16le(layout.blocks[b]);
    if (b + 1 < layout.blocks.size()) raw.resize(std::max<std::size_t>(raw.size(), layout.blockSize));
    blocks.push_back({compressed ? bzip2(raw) : raw, u"", 0});
  }
  TableOptions plain;
  plain.keepOrder = true;
  writer.addSection(u"source", blockTableImage(std::move(blocks), plain));
  writer.header.lineCount = std::uint32_t(layout.lineOffsets.size());
  writer.header.blockSize = layout.blockSize;
  writer.header.compressed = compressed ? 1 : 0;
}

std::size_t voffPlace(const TextLayout& layout, std::int64_t voff) {
  // The tokens are in voff order, so the token is found by bisection (books of millions of tokens have tens
  // of thousands of occurrences).
  const auto token = std::partition_point(layout.tokens.begin(), layout.tokens.end(),
                                          [voff](const WrittenToken& t) { return t.voff < voff; });
  std::size_t at = token == layout.tokens.end() ? layout.text.size() : token->offset;
  while (at < layout.text.size() && isBlankUnit(layout.text[at])) ++at;
  return at;
}

std::u16string voffText(const TextLayout& layout, std::int32_t start, std::int32_t count) {
  if (count < 1) return {};
  const std::size_t from = voffPlace(layout, start);
  const std::size_t to = voffPlace(layout, std::int64_t(start) + count);
  return from < to ? layout.text.substr(from, to - from) : std::u16string();
}

}  // namespace sorvane::bookwriter
