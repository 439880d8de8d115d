#include "ccg/components.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace sorvane::ccg {

namespace {

constexpr std::size_t kHeaderSize = 264;
constexpr std::size_t kCountOffset = 80;
constexpr std::size_t kEntrySize = 8;
constexpr std::size_t kRecordSize = 8;
// The data base lies this far before the end of the entry table.
constexpr std::size_t kBaseBeforeEntries = 8;

std::uint32_t loadLittleEndian32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

std::uint32_t loadBigEndian32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
         std::uint32_t(p[3]);
}

// The whole of a regular file of at most `limit` bytes; empty otherwise. A FIFO or a device never holds the
// caller up: the file is opened without waiting and refused before anything is read.
std::vector<std::uint8_t> readRegularFile(const std::string& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {};
  std::vector<std::uint8_t> bytes;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && std::uint64_t(info.st_size) <= limit) {
    bytes.resize(std::size_t(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += std::size_t(n);
    }
    bytes.resize(done);
  }
  ::close(fd);
  return bytes;
}

}  // namespace

TComponentData::TComponentData(const std::string& path) {
  const std::vector<std::uint8_t> image = readRegularFile(path, kMaxFileSize);
  read(image);
}

TComponentData::TComponentData(std::span<const std::uint8_t> image) {
  read(image);
}

void TComponentData::read(std::span<const std::uint8_t> image) {
  if (image.size() < kHeaderSize) return;
  const std::uint32_t claimed = loadLittleEndian32(&image[kCountOffset]);
  const std::size_t count = std::min<std::size_t>(claimed, (image.size() - kHeaderSize) / kEntrySize);
  const std::size_t base = kHeaderSize + count * kEntrySize - kBaseBeforeEntries;
  std::uint32_t from = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = &image[kHeaderSize + i * kEntrySize];
    const std::uint32_t key = loadLittleEndian32(entry);
    const std::uint32_t to = loadLittleEndian32(entry + 4);
    const std::uint32_t start = std::exchange(from, to);
    // Key 0 is no character: the table's first entry has that key, its range the table's own last entry.
    if (key == 0 || to < start || to > image.size() - base) continue;
    const std::size_t records = (to - start) / kRecordSize;
    const std::uint8_t* record = &image[base + start];
    const auto first = std::uint32_t(parts_.size());
    // A character without parts stays in the list until the duplicates are gone: its entry is the one kept.
    const bool hasParts = records > 0 && record[1] != 0;
    for (std::size_t r = 0; hasParts && r < records && parts_.size() - first < kMaxParts;
         ++r, record += kRecordSize) {
      const std::uint32_t part = loadBigEndian32(record);
      if (part == 0) break;
      parts_.push_back(std::int32_t(part));
    }
    composites_.push_back({key, first, std::uint32_t(parts_.size() - first)});
  }
  std::stable_sort(composites_.begin(), composites_.end(),
                   [](const Composite& a, const Composite& b) { return a.key < b.key; });
  const auto sameKey = [](const Composite& a, const Composite& b) { return a.key == b.key; };
  composites_.erase(std::unique(composites_.begin(), composites_.end(), sameKey), composites_.end());
  std::erase_if(composites_, [](const Composite& c) { return c.count == 0; });
}

const TComponentData::Composite* TComponentData::find(std::int32_t code) const {
  const auto key = std::uint32_t(code);
  const auto at = std::lower_bound(composites_.begin(), composites_.end(), key,
                                   [](const Composite& c, std::uint32_t k) { return c.key < k; });
  return at != composites_.end() && at->key == key ? &*at : nullptr;
}

bool TComponentData::composite(std::int32_t code) const {
  return find(code) != nullptr;
}

std::span<const std::int32_t> TComponentData::parts(std::int32_t code) const {
  const Composite* c = find(code);
  if (c == nullptr) return {};
  return std::span<const std::int32_t>(parts_).subspan(c->first, c->count);
}

std::int32_t TComponentData::nextComposite(std::int32_t after) const {
  const auto at = std::upper_bound(composites_.begin(), composites_.end(), std::uint32_t(after),
                                   [](std::uint32_t k, const Composite& c) { return k < c.key; });
  return at != composites_.end() ? std::int32_t(at->key) : 0;
}

}  // namespace sorvane::ccg
