#include "tests/support/textwriter.h"

#include <bzlib.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "engine/tokenize.h"

namespace sorvane::bookwriter {
namespace {

// Where the next block ends: the last token boundary within the block's capacity, tokenizing from the
// block's start over the rest of the text (so a token cut by the capacity is not taken for a whole one).
std::size_t blockEnd(std::u16string_view rest, std::size_t capacity) {
  if (rest.size() <= capacity) return rest.size();
  TTokenizer tokenizer(rest);
  std::size_t end = 0;
  while (!tokenizer.eof()) {
    tokenizer.NextToken();
    if (tokenizer.position() > capacity) break;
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
      if (first) layout.blockFirstVoff.push_back(std::uint32_t(voff + 1));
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
  std::size_t t = 0;
  for (std::size_t line = 0; line < layout.lineOffsets.size(); ++line) {
    const std::size_t offset = layout.lineOffsets[line];
    while (t < layout.tokens.size() && layout.tokens[t].offset < offset) ++t;
    // Every unit of the text belongs to a token, so a line start inside the text must begin one.
    if (offset < layout.text.size() && (t == layout.tokens.size() || layout.tokens[t].offset != offset))
      throw std::invalid_argument("line " + std::to_string(line + 1) +
                                  " of the text does not start on a token boundary: a token of the line "
                                  "before runs into it");
    const std::int32_t first = t < layout.tokens.size() ? layout.tokens[t].voff : voff;
    layout.linePhysical.push_back(line == 0 ? 0 : physicalOf(offset));
    layout.lineVirtual.push_back(line == 0 ? 0 : std::uint32_t(first - 1));
  }
  const std::size_t lastBlock = layout.blocks.empty() ? 0 : layout.blocks.size() - 1;
  layout.linePhysical.push_back(
      layout.blocks.empty() ? 0 : std::uint32_t(lastBlock * blockSize + layout.blocks.back().size() * 2));
  layout.lineVirtual.push_back(std::uint32_t(voff - 1));
  return layout;
}

void addText(BookWriter& writer, const TextLayout& layout, bool compressed) {
  const auto tail = [](const std::vector<std::uint32_t>& v) {
    return std::vector<std::uint32_t>(v.begin() + 1, v.end());
  };
  TableOptions named;
  named.withNames = true;
  writer.addSection(u"tables",
                    blockTableImage({{packedListImage({}), u"tags.virtual", 0},
                                     {packedListImage(layout.blockFirstVoff), u"blocks.virtual", 0},
                                     {packedListImage(tail(layout.linePhysical)), u"lines.physical", 0},
                                     {packedListImage(tail(layout.lineVirtual)), u"lines.virtual", 0}},
                                    named));
  std::vector<TableItem> blocks;
  for (const std::u16string& block : layout.blocks) {
    const ByteVec raw = utf16le(block);
    blocks.push_back({compressed ? bzip2(raw) : raw, u"", 0});
  }
  TableOptions plain;
  plain.keepOrder = true;
  writer.addSection(u"source", blockTableImage(std::move(blocks), plain));
  writer.header.lineCount = std::uint32_t(layout.lineOffsets.size());
  writer.header.blockSize = layout.blockSize;
  writer.header.compressed = compressed ? 1 : 0;
}

}  // namespace sorvane::bookwriter
