/*
 * Builds one posting list per token of a laid-out text, stores the lists as the "tokens" section,
 * and writes a whole searchable book. writeSearchBook lays the lines out in 0x8000-byte blocks,
 * then adds the text sections and the tokens, both taken from that same layout. It then sets the
 * script flag and writes the book. Only after that does it write the optional synonym side file.
 */
#include "tests/support/tokenwriter.h"

#include <fstream>
#include <stdexcept>

#include "engine/diacritic.h"
#include "engine/widetext.h"

namespace sorvane::bookwriter {

std::u16string postedName(const WrittenToken& token) {
  // A token that takes other than one position gets no name. Otherwise its trimmed, folded text is
  // the name, and an empty result means the token is not posted.
  if (token.cost != 1) return u"";
  return folddiacritics(widetrim(token.text));
}

Postings tokenPostings(const TextLayout& layout) {
  Postings postings;
  for (const WrittenToken& token : layout.tokens) {
    const std::u16string name = postedName(token);
    // Voffs are appended in the order of layout.tokens. Because Postings is a std::map, the names
    // come out ordered by UTF-16 units.
    if (!name.empty()) postings[name].push_back(std::uint32_t(token.voff));
  }
  return postings;
}

void addTokens(BookWriter& writer, const Postings& postings) {
  std::vector<TableItem> items;
  // The map's iteration order is the ascending name order that the named table expects. The third
  // field is always 0.
  for (const auto& [name, voffs] : postings) items.push_back({packedListImage(voffs), name, 0});
  TableOptions named;
  named.withNames = true;  // names in content order, compared as UTF-16 units
  writer.addSection(u"tokens", blockTableImage(std::move(items), named));
}

void addTokens(BookWriter& writer, const TextLayout& layout) {
  addTokens(writer, tokenPostings(layout));
}

TextLayout writeSearchBook(const std::filesystem::path& path, const std::vector<std::u16string>& lines,
                           const std::vector<std::u16string>& synonymLines, bool simplified,
                           bool compressed) {
  TextLayout layout = layoutText(lines, 0x8000);
  BookWriter writer;
  addText(writer, layout, compressed);
  addTokens(writer, layout);
  writer.header.scriptFlag = simplified ? 1 : 0;
  writer.writeTo(path);
  if (!synonymLines.empty()) {
    // The byte-order mark comes first. Every line, the last included, ends in CR LF.
    std::u16string text = u"\uFEFF";
    for (const std::u16string& line : synonymLines) text += line + u"\r\n";
    std::filesystem::path side = path;
    side.replace_extension(".syn");
    std::ofstream out(side, std::ios::binary | std::ios::trunc);
    // Each UTF-16 unit is written low byte first, so the mark lands as FF FE. A surrogate pair is
    // written as its two units.
    for (char16_t c : text) out.put(char(c & 0xFF)).put(char(c >> 8));
    // A single check after all the writes also catches a file that failed to open. The book itself
    // is already on disk by then.
    if (!out) throw std::runtime_error("cannot write " + side.string());
  }
  return layout;
}

}  // namespace sorvane::bookwriter
