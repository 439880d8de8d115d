#pragma once
// The component table "single.gvx" that lies beside the library: which characters are made of parts, and of
// which. The library answers isbasic, iscomp and getrawdata from it: a character that the table gives parts
// is a composite component of them; every other character the fonts hold is basic.
//
// Layout, little-endian unless said otherwise: a 264-byte header whose bytes 80..83 hold the entry count N;
// from offset 264, N entries of 8 bytes, each a u32 key and the u32 end offset of its records; records of 8
// bytes from the data base 256 + 8 x N, bytes 0..3 of each a part's key, most significant byte first. Entry
// i's records run from the end offset of entry i - 1 (0 before the first entry) to its own. A range whose
// first record has 0 in its second byte belongs to a character without parts; the parts end at a record of
// key 0.
//
// The file is distrusted: only the entries that lie in the file are read, a range that is reversed or passes
// the end of the file gives no parts, and a key the table holds twice keeps its first entry.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sorvane::ccg {

class TComponentData {
 public:
  // A file larger than this is not read: the table made from the open data is about 2 MB.
  static constexpr std::size_t kMaxFileSize = std::size_t(64) << 20;
  // No character keeps more parts than this.
  static constexpr std::size_t kMaxParts = 255;

  // An empty table: every character is basic.
  TComponentData() = default;
  // Reads the table at `path`; a file that is missing, not a regular file, unreadable or too large gives an
  // empty table.
  explicit TComponentData(const std::string& path);
  // The table of the image's bytes.
  explicit TComponentData(std::span<const std::uint8_t> image);

  bool empty() const { return composites_.empty(); }
  // True iff the table gives the character key parts.
  bool composite(std::int32_t code) const;
  // The keys of a composite's parts in the table's order; empty for any other key.
  std::span<const std::int32_t> parts(std::int32_t code) const;
  // The smallest key of a composite above `after` (compared as unsigned); 0 when there is none.
  std::int32_t nextComposite(std::int32_t after) const;

 private:
  struct Composite {
    std::uint32_t key = 0;
    std::uint32_t first = 0;  // index of its first part in parts_
    std::uint32_t count = 0;
  };
  const Composite* find(std::int32_t code) const;
  void read(std::span<const std::uint8_t> image);

  std::vector<Composite> composites_;  // ascending by key
  std::vector<std::int32_t> parts_;
};

}  // namespace sorvane::ccg
