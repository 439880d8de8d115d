#pragma once
// Writes a whole book from lines of marked-up text: the text store, the tag lists found in the markup, the
// value tables of its attributes, caption tables, token postings and the header. The sample library and the
// benchmark books are made with it (tools/makebook); tests use it where a book needs every section.
//
// What the markup gives the book:
// - every attribute of every tag gets a keyed value table in "attributes", named tag + "." + attribute, so
//   that look-ups of any attribute work in both directions (TREE.t, TREE.s, TREESTART.n, PN.id, ...); the
//   tables of link targets ("i") and anchors ("id") are put in "attributes.sorted" as well, where links
//   between books are resolved;
// - a tag whose occurrences carry a title (attribute "t") gets a caption table in "caches": the caption of
//   occurrence n is its "t", empty where it has none (the reader then falls back to "id" and "n"). The
//   contents-tree definitions (TREE, 樹) get none: their "t" is the list of the tree's level tags, and their
//   caption is their "n";
// - the header's size field A holds the number of characters of the text (markup, blanks and line breaks
//   not counted) and size field B 0, so the book list shows how many characters a book has.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/bookwriter.h"
#include "tests/support/textwriter.h"

namespace sorvane::bookwriter {

struct BookOptions {
  std::u16string title;              // empty: the reader takes the text of the first COLLECTION
  std::string identifier = "book";   // names the book where other books link to it
  bool simplified = false;           // header script flag 1: queries are converted to Simplified
  bool dictionary = false;           // header flag 2
  std::uint32_t blockSize = 0x8000;  // bytes of one uncompressed text block
  bool compressed = true;            // bzip2 text blocks
};

// A tag reference holds the index of a tag's start list in "tags" in 8 bits and the occurrence number in 24.
inline constexpr std::size_t kMaxTagLists = 256;
inline constexpr std::size_t kMaxOccurrences = 0xFFFFFF;

// The book of a laid-out text (laid out with options.blockSize). Throws std::invalid_argument when the markup
// holds more tags or more occurrences of one tag than a tag reference can tell apart.
BookWriter makeBook(const TextLayout& layout, const BookOptions& options);
// Lays the lines out (layoutText) and makes their book.
BookWriter makeBook(const std::vector<std::u16string>& lines, const BookOptions& options);

// The characters of the text outside markup, blanks and line breaks; a surrogate pair counts once.
std::uint32_t textCharacters(const TextLayout& layout);

}  // namespace sorvane::bookwriter
