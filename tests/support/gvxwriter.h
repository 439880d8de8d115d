#pragma once
// A test-only writer of the glyph library's component table ("single.gvx", layout in
// render/componenttable.h). Written apart from the reader, so that a misreading shared by both would show.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace sorvane::gvxwriter {

using ByteVec = std::vector<std::uint8_t>;

// A record naming one component: its key most significant byte first, then 4 unused bytes.
ByteVec componentRecord(std::uint32_t key);
// A record of a basic component (one without components): second byte 0, with `zeros` zero bytes among its
// bytes 1 and 5 (0, 1 or 2).
ByteVec basicRecord(int zeros);

struct Entry {
  std::uint32_t key = 0;
  ByteVec records;  // whole records, one after another
};

// An entry for a character made of the given components.
Entry composite(std::uint32_t key, const std::vector<std::uint32_t>& components);

// The whole table. The first 8 bytes of entry 1's range are the last entry of the table itself, so the writer
// puts a filler entry of key 0 first, whose range is exactly those 8 bytes: the given entries are
// entries 2.., and the header counts them and the filler.
ByteVec tableImage(const std::vector<Entry>& entries);
void writeTable(const std::filesystem::path& path, const std::vector<Entry>& entries);

// Byte offsets in an image from tableImage, for tests that damage it.
constexpr std::size_t kCountOffset = 80;
constexpr std::size_t kEntriesOffset = 264;
// The table entry of entry i (1 = the filler).
constexpr std::size_t entryOffset(std::size_t i) {
  return kEntriesOffset + (i - 1) * 8;
}

}  // namespace sorvane::gvxwriter
