/*
 * Builds each tag's occurrences from a laid-out text, with their voff ranges, attributes and
 * covered text, and writes them into the table images the reader loads. The constructor fills
 * tags_ in one pass over the tokens and then fills each occurrence's text; every other method only
 * reads tags_. ref numbers an occurrence by the position of its tag among the sorted item names of
 * tagsSection, and keyedTable and captionTable use these numbers as keys.
 */
#include "tests/support/tagwriter.h"

#include <algorithm>
#include <stdexcept>

#include "engine/tokenize.h"

namespace sorvane::bookwriter {
namespace {

// Outlives every call, so occurrences can return a reference for a tag never written.
const std::vector<WrittenOccurrence> kNoOccurrences;

}  // namespace

std::u16string WrittenOccurrence::attribute(std::u16string_view name) const {
  // The first attribute of that name wins, and an absent attribute and an empty value both give an
  // empty string.
  for (const auto& [key, value] : attributes)
    if (key == name) return value;
  return {};
}

TagIndex::TagIndex(const TextLayout& layout) {
  std::map<std::u16string, std::vector<std::size_t>> open;  // per tag, its unclosed occurrences
  for (const WrittenToken& token : layout.tokens) {
    // Only tokens of at least two units that begin with "<" and end with ">" are read as tags.
    if (token.text.size() < 2 || token.text.front() != u'<' || token.text.back() != u'>') continue;
    const TTag tag = ParseTag(std::u16string_view(token.text).substr(1, token.text.size() - 2));
    // A closing tag (kind 1) ends the latest unclosed occurrence of its name, so nested
    // occurrences of one tag close innermost first; the content ends just before the closing tag's
    // voff.
    if (tag.kind == 1) {
      std::vector<std::size_t>& unclosed = open[tag.name];
      if (unclosed.empty()) continue;  // a stray closing tag starts nothing
      tags_[tag.name][unclosed.back()].end = token.voff - 1;
      unclosed.pop_back();
      continue;
    }
    std::vector<WrittenOccurrence>& list = tags_[tag.name];
    WrittenOccurrence occurrence;
    // An empty element at voff 12 ends at 14 with cost 3 and at 12 with cost 0; an opening tag
    // ends at the text's last voff until its closing tag is found.
    occurrence.start = token.voff;
    // An empty element ends at its own last position; a 0-cost one at its start, so that its text holds it.
    occurrence.end = tag.kind == 2 ? token.voff + std::max(token.cost, 1) - 1 : layout.totalVoff - 1;
    for (std::int32_t i = 0; i < tag.count; ++i)
      occurrence.attributes.emplace_back(tag.attributes[std::size_t(i)].name,
                                         tag.attributes[std::size_t(i)].value);
    // The index is taken before the push, so it names this occurrence in list.
    if (tag.kind != 2) open[tag.name].push_back(list.size());
    list.push_back(std::move(occurrence));
  }
  // Texts are filled only after every end is known.
  for (auto& [name, list] : tags_)
    for (WrittenOccurrence& occurrence : list)
      occurrence.text = voffText(layout, occurrence.start, occurrence.end - occurrence.start + 1);
}

std::vector<std::u16string> TagIndex::tagNames() const {
  std::vector<std::u16string> names;
  for (const auto& [name, list] : tags_) names.push_back(name);
  return names;
}

const std::vector<WrittenOccurrence>& TagIndex::occurrences(const std::u16string& tag) const {
  const auto it = tags_.find(tag);
  return it == tags_.end() ? kNoOccurrences : it->second;
}

const WrittenOccurrence& TagIndex::occurrence(const std::u16string& tag, std::int32_t n) const {
  // n counts from 1, and at throws std::out_of_range for n outside 1 to the occurrence count.
  return occurrences(tag).at(std::size_t(n - 1));
}

// With tags a and b the sorted names are "/a", "/b", "a", "b", so ref("a", 3) is 2 << 24 | 3. n is
// ORed in unmasked, so a value above 0xFFFFFF would overlap the index bits.
std::int32_t TagIndex::ref(const std::u16string& tag, std::int32_t n) const {
  std::vector<std::u16string> names;
  for (const auto& [name, list] : tags_) {
    names.push_back(name);
    names.push_back(u"/" + name);
  }
  std::sort(names.begin(), names.end());
  const auto it = std::find(names.begin(), names.end(), tag);
  if (it == names.end()) throw std::invalid_argument("no such tag");
  return std::int32_t(std::uint32_t(it - names.begin()) << 24 | std::uint32_t(n));
}

ByteVec TagIndex::tagsSection() const {
  std::vector<TableItem> items;
  for (const auto& [name, list] : tags_) {
    std::vector<std::uint32_t> starts, ends;
    for (const WrittenOccurrence& occurrence : list) {
      starts.push_back(std::uint32_t(occurrence.start));
      ends.push_back(std::uint32_t(occurrence.end));
    }
    // Both lists are in occurrence order, so start n and end n belong to occurrence n.
    items.push_back({packedListImage(starts), name, 0});
    items.push_back({packedListImage(ends), u"/" + name, 0});
  }
  TableOptions named;
  named.withNames = true;
  return blockTableImage(std::move(items), named);
}

ByteVec TagIndex::keyedTable(const std::u16string& tag, const std::u16string& attribute,
                             bool valueOrder) const {
  std::vector<TableItem> items;
  const std::vector<WrittenOccurrence>& list = occurrences(tag);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::u16string value = list[i].attribute(attribute);
    // Occurrences without the attribute get no item, but the others keep their own occurrence
    // number in the key.
    if (!value.empty()) items.push_back({wideZ(value), u"", std::uint32_t(ref(tag, std::int32_t(i + 1)))});
  }
  TableOptions keyed;
  keyed.withKeys = true;
  keyed.contentOrder = valueOrder;
  return blockTableImage(std::move(items), keyed);
}

ByteVec TagIndex::denseTable(const std::u16string& tag, const std::u16string& attribute) const {
  // Item 0 is an empty placeholder, so item n lines up with occurrence n.
  std::vector<TableItem> items = {{wideZ(u""), u"", 0}};
  for (const WrittenOccurrence& occurrence : occurrences(tag))
    items.push_back({wideZ(occurrence.attribute(attribute)), u"", 0});
  TableOptions dense;
  dense.keepOrder = true;
  return blockTableImage(std::move(items), dense);
}

ByteVec TagIndex::captionTable(const std::u16string& tag, const std::vector<std::u16string>& captions) const {
  std::vector<TableItem> items;
  for (std::size_t i = 0; i < captions.size(); ++i)
    items.push_back({wideZ(captions[i]), u"", std::uint32_t(ref(tag, std::int32_t(i + 1)))});
  TableOptions keyed;
  keyed.withKeys = true;
  return blockTableImage(std::move(items), keyed);
}

ByteVec directoryImage(const std::vector<std::pair<std::u16string, ByteVec>>& items) {
  std::vector<TableItem> named;
  for (const auto& [name, image] : items) named.push_back({image, name, 0});
  TableOptions options;
  options.withNames = true;
  return blockTableImage(std::move(named), options);
}

ByteVec topicTable(const std::vector<std::pair<std::u16string, std::vector<std::uint32_t>>>& topics) {
  std::vector<TableItem> items;
  for (const auto& [name, refs] : topics) items.push_back({packedListImage(refs), name, 0});
  TableOptions options;
  options.withNames = true;
  return blockTableImage(std::move(items), options);
}

}  // namespace sorvane::bookwriter
