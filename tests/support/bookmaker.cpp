/*
 * Turns a laid-out text into a BookWriter holding every section a reader uses. makeBook builds one
 * TagIndex from the layout and rejects it through checkReferences when tag references could not
 * address it. It then adds the text, the tags section, attribute tables, caption tables and token
 * postings, and fills the header last. The size fields come from textCharacters, which counts
 * characters only in tokens of cost 1.
 */
#include "tests/support/bookmaker.h"

#include <set>
#include <stdexcept>

#include "engine/basetype.h"
#include "tests/support/tagwriter.h"
#include "tests/support/tokenwriter.h"

namespace sorvane::bookwriter {
namespace {

void checkReferences(const TagIndex& index) {
  const std::vector<std::u16string> names = index.tagNames();
  // Doubling the name count lets at most 128 distinct tag names pass: 129 names give 258, which is
  // more than 256.
  if (names.size() * 2 > kMaxTagLists)
    throw std::invalid_argument("the markup holds more tags than a tag reference can tell apart");
  for (const std::u16string& name : names)
    if (index.occurrences(name).size() > kMaxOccurrences)
      throw std::invalid_argument("a tag has more occurrences than a tag reference can count");
}

// The attribute names that any occurrence of the tag carries.
std::set<std::u16string> attributeNames(const TagIndex& index, const std::u16string& tag) {
  std::set<std::u16string> names;
  for (const WrittenOccurrence& occurrence : index.occurrences(tag))
    for (const auto& [name, value] : occurrence.attributes) names.insert(name);
  return names;
}

// Link targets, and the anchors that links of other books land on.
bool isLinkTable(const std::u16string& attribute) {
  return attribute == u"i" || attribute == u"id";
}

// A contents-tree definition's "t" lists the tree's level tags: it is no caption.
bool isTreeDefinition(const std::u16string& tag) {
  return TagNameToEnglish(tag) == u"TREE";
}

void addAttributes(BookWriter& writer, const TagIndex& index) {
  std::vector<std::pair<std::u16string, ByteVec>> tables, sorted;
  for (const std::u16string& tag : index.tagNames()) {
    for (const std::u16string& attribute : attributeNames(index, tag)) {
      const std::u16string name = tag + u"." + attribute;
      tables.emplace_back(name, index.keyedTable(tag, attribute));
      // The same table bytes are copied, so a link table appears under one name in both sections.
      if (isLinkTable(attribute)) sorted.emplace_back(name, tables.back().second);
    }
  }
  if (!tables.empty()) writer.addSection(u"attributes", directoryImage(tables));
  if (!sorted.empty()) writer.addSection(u"attributes.sorted", directoryImage(sorted));
}

void addCaptions(BookWriter& writer, const TagIndex& index) {
  std::vector<std::pair<std::u16string, ByteVec>> tables;
  for (const std::u16string& tag : index.tagNames()) {
    // A tag gets a caption table once any occurrence carries t, with one caption per occurrence in
    // occurrence order.
    if (isTreeDefinition(tag) || !attributeNames(index, tag).contains(u"t")) continue;
    std::vector<std::u16string> captions;
    for (const WrittenOccurrence& occurrence : index.occurrences(tag))
      captions.push_back(occurrence.attribute(u"t"));
    tables.emplace_back(tag, index.captionTable(tag, captions));
  }
  if (!tables.empty()) writer.addSection(u"caches", directoryImage(tables));
}

bool isBlank(char16_t c) {
  return c <= 0x20;
}

bool isTrailSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

std::uint32_t textCharacters(const TextLayout& layout) {
  std::uint32_t count = 0;
  for (const WrittenToken& token : layout.tokens) {
    // In the remaining tokens, code units up to 0x20 and trailing surrogates are not counted, so a
    // surrogate pair counts once.
    if (token.cost != 1) continue;  // tags
    for (char16_t c : token.text)
      if (!isBlank(c) && !isTrailSurrogate(c)) ++count;
  }
  return count;
}

BookWriter makeBook(const TextLayout& layout, const BookOptions& options) {
  const TagIndex index(layout);
  checkReferences(index);
  BookWriter writer;
  addText(writer, layout, options.compressed);
  writer.addSection(u"tags", index.tagsSection());
  addAttributes(writer, index);
  addCaptions(writer, index);
  addTokens(writer, layout);

  BookHeader& header = writer.header;
  header.identifier = options.identifier;
  header.title = options.title;
  header.scriptFlag = options.simplified ? 1 : 0;
  header.flags = options.dictionary ? 2 : 0;
  // A good book's size field A is never 0: a book without text stores 1 - 1.
  const std::uint32_t characters = textCharacters(layout);
  header.sizeA = characters > 0 ? characters : 1;
  header.sizeB = characters > 0 ? 0 : 1;
  return writer;
}

BookWriter makeBook(const std::vector<std::u16string>& lines, const BookOptions& options) {
  return makeBook(layoutText(lines, options.blockSize), options);
}

}  // namespace sorvane::bookwriter
