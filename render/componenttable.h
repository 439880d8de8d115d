#pragma once
// The component table "single.gvx" of the glyph library: for every character (and variant of one) the
// components it is made of. The character finder looks characters up by their components in it; the context
// search asks it for the components of a character and for the characters that contain one.
//
// Layout, little-endian unless said otherwise:
//   0             264 bytes  header; bytes 80..83 hold the entry count N (int32), the rest is not used
//   264           8 x N      entry i (1..N): u32 key, u32 end offset of its records
//   256 + 8 x N   ...        the data base: records of 8 bytes, bytes 0..3 a component's key most significant
//                            byte first, bytes 4..7 not used
// Entry i's records lie from the data base + the end offset of entry i - 1 (0 before entry 1) up to the data
// base + its own end offset. The data base lies 8 bytes inside the entry table, so the first 8 bytes of entry
// 1's range are the table's last entry: that is how the table is written, and readers use exactly this base.
// A character has no components when the second byte of the first record of its range is 0.
//
// Keys are character keys (render/charkey.h). The file is distrusted: an entry count past the file gives only
// the entries that fit, an end offset past the file or below the one before it an empty range; nothing is
// ever read outside the mapping.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/bytes.h"
#include "engine/filemapping.h"

namespace sorvane {

class TWideStringLists;

class TComponentTable {
 public:
  static constexpr const char* kFileName = "single.gvx";
  static constexpr std::size_t kHeaderSize = 264;
  static constexpr std::size_t kCountOffset = 80;
  static constexpr std::size_t kEntrySize = 8;
  static constexpr std::size_t kRecordSize = 8;
  // The data base lies this far before the end of the entry table.
  static constexpr std::size_t kBaseBeforeEntries = 8;
  // componentstr reads at most this many records.
  static constexpr std::size_t kMaxComponents = 255;

  // Maps the file. Throws EFileMappingError when it cannot be opened or mapped.
  explicit TComponentTable(const std::filesystem::path& file);
  TComponentTable(const TComponentTable&) = delete;
  TComponentTable& operator=(const TComponentTable&) = delete;

  // The number of entries that lie inside the file.
  std::int32_t count() const { return count_; }
  // The key of entry i (1..count()); 0 outside.
  std::int32_t key(std::int32_t i) const;
  // The entry of a key (the first one when the table holds the key twice); 0 when absent.
  std::int32_t entryof(std::int32_t key) const;
  // Entry i's whole records; empty outside 1..count() and for a range that does not lie in the file.
  Bytes records(std::int32_t i) const;
  // False when entry i's range is empty or the second byte of its first record is 0.
  bool hascomponents(std::int32_t i) const;

  // The keys of the components of a character, at most max of them; empty when the key is 0 or not in the
  // table, or when the character has no components.
  std::vector<std::int32_t> ReadRecords(std::int32_t key, std::size_t max) const;
  // The components of a character as text, one character each (a surrogate pair above U+FFFF), ending at a
  // record of key 0; at most kMaxComponents records are read. When the character has no components, text is
  // left as it was.
  void componentstr(std::int32_t key, std::u16string& text) const;
  // True iff entry i's records, up to the first of key 0, include key. With anyVariant the records' variant
  // byte is ignored, so a key of variant 0 matches every variant of its character.
  bool Contains(std::int32_t key, std::int32_t i, bool anyVariant) const;
  // For each string of the list that has any container (an entry that holds its first character, any variant,
  // as a component): a new list of that character followed by the containers that are in U+4E00..U+9FFF, in
  // table order, made the string's object.
  void addcontainers(TWideStringLists& list) const;

 private:
  std::uint32_t endOffset(std::int32_t i) const;

  TFileMapping mapping_;
  Bytes file_;
  std::int32_t count_ = 0;
  std::size_t base_ = 0;
  // (key, entry) ascending by key; among equal keys the entry first in the table comes first.
  std::vector<std::pair<std::int32_t, std::int32_t>> keyIndex_;
};

// The key a record holds: its first four bytes, most significant first. REQUIRES: record.size() >= 4.
std::int32_t recordKey(Bytes record);

}  // namespace sorvane
