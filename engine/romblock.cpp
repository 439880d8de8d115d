#include "engine/romblock.h"

#include <array>
#include <optional>
#include <vector>

#include "engine/errors.h"

namespace sorvane {
namespace {

// Names tables of names tables never occur in books; the cap keeps a damaged image from recursing deeply.
constexpr int kMaxNesting = 4;

std::vector<std::uint8_t> wideKey(std::u16string_view text) {
  std::vector<std::uint8_t> key;
  key.reserve((text.size() + 1) * 2);
  for (char16_t c : text) {
    key.push_back(std::uint8_t(c));
    key.push_back(std::uint8_t(c >> 8));
  }
  key.push_back(0);
  key.push_back(0);
  return key;
}

}  // namespace

std::u16string readWideZ(Bytes item) {
  std::u16string text;
  for (std::size_t off = 0; off + 2 <= item.size(); off += 2) {
    const char16_t c = loadU16(item, off);
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

TROMBlocks::TROMBlocks(Bytes image) {
  read(image, 0);
}

void TROMBlocks::read(Bytes image, int depth) {
  if (image.data() == nullptr) throw EEngineError("Error ROM pointer");
  if (image.size() < 16) throw EEngineError("vdb damaged: block table outside the file");
  flags_ = loadU32(image, 0);
  const std::uint32_t dataBytes = loadU32(image, 8);
  itemSize_ = std::int32_t(loadU32(image, 12));
  if (dataBytes > image.size() - 16) throw EEngineError("vdb damaged: block table outside the file");
  data_ = image.subspan(16, dataBytes);
  Bytes after = image.subspan(16 + std::size_t(dataBytes));
  std::int64_t count;
  if (itemSize_ < 1) {
    ends_ = std::make_unique<TPackedList>();
    after = ends_->attachrom(after);
    count = ends_->count();
  } else {
    count = dataBytes / std::uint32_t(itemSize_);
  }
  if (flags_ & kHasKeys) {
    if (std::uint64_t(count) * 4 > after.size())
      throw EEngineError("vdb damaged: block table outside the file");
    keys_ = after.first(std::size_t(count) * 4);
    after = after.subspan(std::size_t(count) * 4);
  }
  rest_ = after;
  count_ = std::int32_t(count);
  if ((flags_ & kHasNames) && count_ > 0) {
    if (depth >= kMaxNesting) throw EEngineError("vdb damaged: block tables nested too deeply");
    const Bytes nameItem = getitem(count_ - 1);
    if (nameItem.data() == nullptr) throw EEngineError("vdb damaged: block table outside the file");
    // A fixed-size item is usually shorter than the names table it begins, which then runs on past the item
    // data; it is bounded by the span the table was read from.
    const Bytes namesImage =
        itemSize_ >= 1 ? image.subspan(16 + std::size_t(count_ - 1) * std::size_t(itemSize_)) : nameItem;
    names_ = std::make_unique<TROMBlocks>();
    names_->read(namesImage, depth + 1);
    --count_;
  }
}

Bytes TROMBlocks::getitem(std::int32_t i) const {
  if (i < 0 || i >= count_) return {};
  if (itemSize_ >= 1) return data_.subspan(std::size_t(i) * std::size_t(itemSize_), std::size_t(itemSize_));
  const std::int64_t start = endentry(i);
  const std::int64_t end = endentry(i + 1);
  if (start < 0 || end < start || std::uint64_t(end) > data_.size()) return {};
  return data_.subspan(std::size_t(start), std::size_t(end - start));
}

std::uint32_t TROMBlocks::getkey(std::int32_t i) const {
  // The key array also holds the key of the names item, which is no item of the table.
  if (keys_.empty() || i < 0 || i >= count_ || std::size_t(i) >= keys_.size() / 4) return 0;
  return loadU32(keys_, std::size_t(i) * 4);
}

std::u16string TROMBlocks::getname(std::int32_t i) const {
  if (!names_) return {};
  return readWideZ(names_->getitem(i));
}

std::int32_t TROMBlocks::indexofname(std::u16string_view name) const {
  if (!names_) return -1;
  // A damaged names table may hold more names than the table has items; such a name names no item.
  const std::int32_t i = names_->indexof(name);
  return i < count_ ? i : -1;
}

std::int64_t TROMBlocks::endentry(std::int32_t j) const {
  constexpr std::int32_t kSmallTable = 64;  // small tables gain nothing from keeping blocks
  if (j == 0) return 0;
  if (count_ < kSmallTable) return ends_->valueat(j);
  if (endBlocks_.empty()) endBlocks_.resize(ends_->blockcount());
  const std::uint32_t k = ends_->blockofitem(j);
  if (k >= endBlocks_.size()) return ends_->valueat(j);
  std::vector<std::int32_t>& block = endBlocks_[k];
  if (block.empty()) {
    std::array<std::int32_t, TPackedList::kBlockItems> values;
    block.assign(values.begin(), values.begin() + std::ptrdiff_t(ends_->decodeblock(k, values)));
  }
  // A damaged list whose skip entries disagree with its items keeps the cursor reads, which answer
  // "absent" for what is missing.
  const std::int64_t at = std::int64_t(j) - ends_->blockfirstitem(k);
  return at >= 0 && at < std::int64_t(block.size()) ? block[std::size_t(at)] : ends_->valueat(j);
}

Bytes TROMBlocks::getitembyname(std::u16string_view name) const {
  const std::int32_t i = indexofname(name);
  if (i < 0) return {};
  return getitem(i);
}

// Compares an item with a key over exactly the key's length; an item that ends first sorts before the key.
int TROMBlocks::compareItem(Bytes item, Bytes key) const {
  if ((flags_ & 7) == kCompareUnits) {
    for (std::size_t off = 0; off + 2 <= key.size(); off += 2) {
      if (off + 2 > item.size()) return -1;
      const int d = int(loadU16(item, off)) - int(loadU16(key, off));
      if (d != 0) return d;
    }
    return 0;
  }
  for (std::size_t off = 0; off < key.size(); ++off) {
    if (off >= item.size()) return -1;
    const int d = int(item[off]) - int(key[off]);
    if (d != 0) return d;
  }
  return 0;
}

void TROMBlocks::narrowbyblocks(const std::vector<std::uint8_t>& key, std::int32_t& lo,
                                std::int32_t& hi) const {
  if (itemSize_ >= 1 || !ends_ || ends_->blockcount() < 3) return;
  // Item m(k) = (first item of block k) - 1 spans from skip entry k's value to block k's first value.
  const auto itemAt = [&](std::uint32_t k, std::int32_t& m) -> std::optional<Bytes> {
    m = ends_->blockfirstitem(k) - 1;
    const std::int64_t start = ends_->blockbase(k), end = ends_->blockfirst(k);
    if (m < 0 || m >= count_ || start < 0 || end < start || std::uint64_t(end) > data_.size())
      return std::nullopt;
    return data_.subspan(std::size_t(start), std::size_t(end - start));
  };
  // The first block k >= 1 whose item m(k) is not below the key: the key's place lies in (m(k - 1), m(k)].
  std::uint32_t first = 1, last = ends_->blockcount();  // [first, last): blocks left to probe
  std::int32_t below = -1, notBelow = count_;
  while (first < last) {
    const std::uint32_t k = first + (last - first) / 2;
    std::int32_t m = 0;
    const std::optional<Bytes> item = itemAt(k, m);
    if (!item || m <= below || m >= notBelow) return;  // a damaged list: the plain search decides
    if (compareItem(*item, key) < 0) {
      below = m;
      first = k + 1;
    } else {
      notBelow = m;
      last = k;
    }
  }
  lo = below + 1;
  hi = notBelow;
}

std::int32_t TROMBlocks::indexof(std::u16string_view text) const {
  if (flags_ & kContentOrder) {
    const std::vector<std::uint8_t> key = wideKey(text);
    std::int32_t lo = 0, hi = count_;
    narrowbyblocks(key, lo, hi);
    while (lo < hi) {
      const std::int32_t mid = lo + (hi - lo) / 2;
      if (compareItem(getitem(mid), key) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo < count_ && compareItem(getitem(lo), key) == 0 ? lo : -1;
  }
  for (std::int32_t i = 0; i < count_; ++i)
    if (readWideZ(getitem(i)) == text) return i;
  return -1;
}

std::int32_t TROMBlocks::indexofkey(std::uint32_t key) const {
  if (keys_.empty()) return -1;
  if (flags_ & kContentOrder) {
    for (std::int32_t i = 0; i < count_; ++i)
      if (getkey(i) == key) return i;
    return -1;
  }
  std::int32_t lo = 0, hi = count_;
  while (lo < hi) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    if (std::int32_t(getkey(mid)) < std::int32_t(key))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo == count_ ? -1 : lo;
}

}  // namespace sorvane
