#pragma once
// A test-only writer of book files. It writes what the reader reads: packed-list images, block tables, the
// 256-byte header with its checksum and the root directory of named sections. Tests build the small book
// that shows their fault; the sample library and the benchmark books are written with it too.
//
// It is written apart from the reader on purpose (no engine decoder is reused), so that a misreading shared
// by both would show up against the pinned byte values of the tests.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sorvane::bookwriter {

using ByteVec = std::vector<std::uint8_t>;

void putU32(ByteVec& out, std::uint32_t v);
void putU32At(ByteVec& out, std::size_t off, std::uint32_t v);
// The four little-endian bytes of a value: a fixed-size item or a key.
ByteVec u32Bytes(std::uint32_t v);
// The text as little-endian UTF-16 followed by a 0 unit.
ByteVec wideZ(std::u16string_view text);

// The image of a packed list of non-decreasing values. Throws std::invalid_argument when a value decreases.
ByteVec packedListImage(std::span<const std::uint32_t> values);

struct TableItem {
  ByteVec data;
  std::u16string name;    // used when the table has names
  std::uint32_t key = 0;  // used when the table has keys
};

struct TableOptions {
  std::int32_t itemSize = 0;  // > 0: fixed-size items of that many bytes; otherwise variable-size items
  bool withKeys = false;      // flag bit 30
  bool contentOrder = false;  // flag bit 29: items sorted by content; otherwise by key when there are keys
  bool withNames = false;     // flag bit 28: a names table as the last item
  bool namesContentOrder = true;  // the names table's own bit 29 (sorted names, binary search)
  std::uint32_t compareType = 3;  // bits 0-2, for this table and its names table
  bool keepOrder = false;         // write the items as given, unsorted (for tests of damaged tables)
};

// The image of a block table. Items are put in the order the flags promise: by name when the names table is
// sorted, else by content when content-ordered, else by signed key when there are keys.
ByteVec blockTableImage(std::vector<TableItem> items, const TableOptions& options);

// Header fields of a book, with the values a good book has.
struct BookHeader {
  std::string identifier = "testbook";
  std::uint32_t version = 0x110726;
  std::uint32_t compressed = 1;
  std::uint32_t blockSize = 0x8000;
  std::optional<std::uint32_t> sizeA;  // unset: the file size (a good book's A is never 0)
  std::uint32_t lineCount = 0;
  std::uint32_t flags = 0;
  std::uint32_t marker = 0;
  std::uint32_t sizeB = 0;
  std::uint32_t scriptFlag = 0;
  std::u16string title = u"Test Book";
  bool fixChecksum = true;  // false: leave the checksum field as 0
};

class BookWriter {
 public:
  BookHeader header;

  // Adds (or replaces) a section; its image is usually a block table.
  void addSection(const std::u16string& name, ByteVec image) { sections_[name] = std::move(image); }
  // The whole file: header, root directory (its items are the section images, named, names sorted).
  ByteVec build() const;
  void writeTo(const std::filesystem::path& path) const;

 private:
  std::map<std::u16string, ByteVec> sections_;
};

// The header checksum of a 256-byte header: CRC-32 of bytes 0..251 from 0x55AA55AA, no inversion.
std::uint32_t headerChecksum(std::span<const std::uint8_t> header);

}  // namespace sorvane::bookwriter
