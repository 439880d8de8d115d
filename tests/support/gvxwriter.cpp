/*
 * Writes the component table: a 264-byte header, zero but for the entry count at offset 80, then a
 * pair of little-endian words (key, running end) per entry, beginning with the filler, then every
 * entry's records in entry order.
 */
#include "tests/support/gvxwriter.h"

#include <fstream>
#include <stdexcept>

namespace sorvane::gvxwriter {
namespace {

constexpr std::size_t kHeaderSize = 264;
constexpr std::size_t kRecordSize = 8;

void putLE(ByteVec& out, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(std::uint8_t(v >> (8 * k)));
}

}  // namespace

// The key is big-endian here, unlike the table's little-endian words.
ByteVec componentRecord(std::uint32_t key) {
  return {std::uint8_t(key >> 24),
          std::uint8_t(key >> 16),
          std::uint8_t(key >> 8),
          std::uint8_t(key),
          0,
          0,
          0,
          0};
}

ByteVec basicRecord(int zeros) {
  // Byte 1 is 0 in every basic record; byte 5 adds the second zero.
  ByteVec record = {0x01, 0x00, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  // A value of zeros other than 0 or 2 leaves the single zero byte.
  if (zeros == 0) record[1] = 0x22;
  if (zeros == 2) record[5] = 0x00;
  return record;
}

Entry composite(std::uint32_t key, const std::vector<std::uint32_t>& components) {
  Entry entry{key, {}};
  for (std::uint32_t c : components) {
    const ByteVec record = componentRecord(c);
    entry.records.insert(entry.records.end(), record.begin(), record.end());
  }
  return entry;
}

ByteVec tableImage(const std::vector<Entry>& entries) {
  const std::uint32_t count = std::uint32_t(entries.size() + 1);
  ByteVec out(kHeaderSize, 0);
  for (int k = 0; k < 4; ++k) out[kCountOffset + std::size_t(k)] = std::uint8_t(count >> (8 * k));
  putLE(out, 0);  // the filler: its range is the table's last entry
  // Ends are running totals of record bytes, starting after the filler's 8 bytes: entries of 2 and
  // then 1 records get ends 24 and 32.
  std::uint32_t end = kRecordSize;
  putLE(out, end);
  for (const Entry& e : entries) {
    // A partial record would shift every later range, so it is refused.
    if (e.records.size() % kRecordSize != 0) throw std::invalid_argument("records are 8 bytes each");
    end += std::uint32_t(e.records.size());
    putLE(out, e.key);
    putLE(out, end);
  }
  for (const Entry& e : entries) out.insert(out.end(), e.records.begin(), e.records.end());
  return out;
}

void writeTable(const std::filesystem::path& path, const std::vector<Entry>& entries) {
  const ByteVec image = tableImage(entries);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace sorvane::gvxwriter
