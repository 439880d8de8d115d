#pragma once
// Writes a book's markup index from its laid-out text: the start and end voffs of every tag's occurrences
// (section "tags"), value tables of attributes (sections "attributes" and "attributes.sorted"), caption
// tables ("caches") and named resources. Occurrences are found in the text itself, their positions follow
// the convention written down in engine/srcpack.h, and each records the text the reader must give for it.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/bookwriter.h"
#include "tests/support/textwriter.h"

namespace sorvane::bookwriter {

struct WrittenOccurrence {
  std::int32_t start = 0;                                             // voff of the opening tag
  std::int32_t end = 0;                                               // the last voff of its content
  std::vector<std::pair<std::u16string, std::u16string>> attributes;  // as written, in order
  std::u16string text;  // the text from start through end, as the reader must return it
  std::u16string attribute(std::u16string_view name) const;
};

class TagIndex {
 public:
  // Finds every occurrence of every tag in the text: an opening tag starts one, the nearest closing tag of
  // the same name after it ends it; an empty-element tag ("<x/>") is an occurrence by itself; one never
  // closed runs to the end of the text.
  explicit TagIndex(const TextLayout& layout);

  // The names of the tags written in the text, in sorted order.
  std::vector<std::u16string> tagNames() const;
  // The occurrences of a tag in text order (occurrence n is element n - 1); empty for a tag never written.
  const std::vector<WrittenOccurrence>& occurrences(const std::u16string& tag) const;
  const WrittenOccurrence& occurrence(const std::u16string& tag, std::int32_t n) const;
  // The reader's tag reference of occurrence n: the index of the tag's start list among the sorted item
  // names of "tags", shifted left by 24, with n.
  std::int32_t ref(const std::u16string& tag, std::int32_t n) const;

  // Section "tags": per tag its start list (named by the tag) and end list ("/" + tag).
  ByteVec tagsSection() const;
  // The value table of one attribute of a tag. Keyed: one item for each occurrence that has the attribute,
  // keyed by its reference, in value order (or, for tests of other books, in key order). Dense: item n for
  // occurrence n, empty where it has none (and item 0).
  ByteVec keyedTable(const std::u16string& tag, const std::u16string& attribute,
                     bool valueOrder = true) const;
  ByteVec denseTable(const std::u16string& tag, const std::u16string& attribute) const;
  // A caption table: caption n - 1 for occurrence n, keyed by reference, in occurrence order.
  ByteVec captionTable(const std::u16string& tag, const std::vector<std::u16string>& captions) const;

 private:
  std::map<std::u16string, std::vector<WrittenOccurrence>> tags_;
};

// A section of named items: the tables of "attributes", "attributes.sorted" and "caches", the files of
// "resources".
ByteVec directoryImage(const std::vector<std::pair<std::u16string, ByteVec>>& items);

// A topic table, one item of section "topics" (itself a directoryImage): per topic an item named by it that
// holds the packed list of the references of the occurrences it gathers (ascending).
ByteVec topicTable(const std::vector<std::pair<std::u16string, std::vector<std::uint32_t>>>& topics);

}  // namespace sorvane::bookwriter
