/*
 * Builds the byte images of a book file for tests. blockTableImage sorts the items as its options
 * promise and builds the names table by calling itself. It then writes a 16-byte header, the item
 * data, the end offsets as a packed list, and the keys. BookWriter::build packs the section images
 * into one named root table after a 256-byte header, fills the header fields and writes the
 * checksum last.
 */
#include "tests/support/bookwriter.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace sorvane::bookwriter {
namespace {

// Each value is stored as its difference from the one before, low 7 bits first, with bit 7 set
// only on continuation bytes: a delta of 300 becomes 0x2C 0x82. A value takes at most 5 bytes, so
// the data crosses at most one 512-byte boundary per value. One skip entry (that value, count of
// values so far) is added at each crossing, which leaves data size / 512 entries, rounded down.
ByteVec packedDeltas(std::span<const std::uint32_t> values, ByteVec& skips) {
  ByteVec data;
  std::uint32_t last = 0;
  std::uint32_t index = 0;
  for (std::uint32_t v : values) {
    if (v < last) throw std::invalid_argument("packed list values must not decrease");
    std::uint32_t delta = v - last;
    data.push_back(std::uint8_t(delta & 0x7F));
    while ((delta >>= 7) != 0) data.push_back(std::uint8_t(0x80 | (delta & 0x7F)));
    last = v;
    ++index;
    if (data.size() / 512 > skips.size() / 8) {
      putU32(skips, v);
      putU32(skips, index);
    }
  }
  return data;
}

std::vector<std::uint16_t> units(const ByteVec& bytes) {
  std::vector<std::uint16_t> out;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    out.push_back(std::uint16_t(bytes[i] | bytes[i + 1] << 8));
  return out;
}

bool lessContent(const ByteVec& a, const ByteVec& b, std::uint32_t compareType) {
  // Type 3 compares 16-bit units, not bytes: bytes 00 01 (unit 0x0100) sort after 01 00 (unit
  // 0x0001), though byte order puts them first.
  if ((compareType & 7) == 3) return units(a) < units(b);
  return a < b;
}

void orderItems(std::vector<TableItem>& items, const TableOptions& o) {
  if (o.keepOrder) return;
  // All sorts are stable, so equal items keep their given order. A sorted names table fixes the
  // item order by name, which content order would contradict, hence the throw.
  if (o.withNames && o.namesContentOrder) {
    if (o.contentOrder) throw std::invalid_argument("items cannot be in both name and content order");
    std::stable_sort(items.begin(), items.end(), [&](const TableItem& a, const TableItem& b) {
      return lessContent(wideZ(a.name), wideZ(b.name), o.compareType);
    });
  } else if (o.contentOrder) {
    std::stable_sort(items.begin(), items.end(), [&](const TableItem& a, const TableItem& b) {
      return lessContent(a.data, b.data, o.compareType);
    });
  } else if (o.withKeys) {
    std::stable_sort(items.begin(), items.end(), [](const TableItem& a, const TableItem& b) {
      return std::int32_t(a.key) < std::int32_t(b.key);
    });
  }
}

// Appends bytes; written out because GCC 12 warns wrongly about vector::insert of byte ranges at -O2.
void append(ByteVec& out, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  const std::size_t at = out.size();
  out.resize(at + bytes.size());
  std::memcpy(out.data() + at, bytes.data(), bytes.size());
}

}  // namespace

void putU32(ByteVec& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

void putU32At(ByteVec& out, std::size_t off, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.at(off + i) = std::uint8_t(v >> (8 * i));
}

ByteVec u32Bytes(std::uint32_t v) {
  ByteVec out;
  putU32(out, v);
  return out;
}

ByteVec wideZ(std::u16string_view text) {
  ByteVec out;
  for (char16_t c : text) {
    out.push_back(std::uint8_t(c));
    out.push_back(std::uint8_t(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

ByteVec packedListImage(std::span<const std::uint32_t> values) {
  ByteVec skips;
  const ByteVec data = packedDeltas(values, skips);
  ByteVec image;
  putU32(image, std::uint32_t(data.size()));
  append(image, skips);
  append(image, data);
  return image;
}

ByteVec blockTableImage(std::vector<TableItem> items, const TableOptions& o) {
  const bool fixed = o.itemSize > 0;
  if (fixed && o.withNames && o.withKeys) throw std::invalid_argument("fixed-size named tables take no keys");
  orderItems(items, o);

  ByteVec names;
  if (o.withNames) {
    std::vector<TableItem> nameItems;
    // Names stay in the order of the outer items, so name i belongs to item i; the names image is
    // itself a variable-size table without keys or names.
    for (const TableItem& item : items) nameItems.push_back({wideZ(item.name), {}, 0});
    TableOptions no;
    no.contentOrder = o.namesContentOrder;
    no.compareType = o.compareType;
    no.keepOrder = true;  // already in the order of the outer items
    names = blockTableImage(std::move(nameItems), no);
  }

  ByteVec data;
  std::vector<std::uint32_t> ends;
  for (const TableItem& item : items) {
    if (fixed && item.data.size() != std::size_t(o.itemSize))
      throw std::invalid_argument("item of the wrong size");
    data.insert(data.end(), item.data.begin(), item.data.end());
    ends.push_back(std::uint32_t(data.size()));
  }
  ByteVec tail;  // what follows the counted item data
  if (o.withNames) {
    if (fixed) {
      // The names table begins as the last fixed-size item and runs on after the item data.
      const std::size_t inItem = std::min(names.size(), std::size_t(o.itemSize));
      data.insert(data.end(), names.begin(), names.begin() + inItem);
      data.resize(data.size() + (std::size_t(o.itemSize) - inItem));
      tail.assign(names.begin() + inItem, names.end());
    } else {
      append(data, names);
      // The names image ends as one more variable item, so the end list has one entry more than
      // there are items.
      ends.push_back(std::uint32_t(data.size()));
    }
  }

  // Header of 16 bytes: flags, a 0 word, the counted data size, and the item size (0 for variable
  // items).
  std::uint32_t flags = o.compareType & 7;
  if (o.withKeys) flags |= 1u << 30;
  if (o.contentOrder) flags |= 1u << 29;
  if (o.withNames) flags |= 1u << 28;
  ByteVec image;
  putU32(image, flags);
  putU32(image, 0);
  putU32(image, std::uint32_t(data.size()));
  putU32(image, fixed ? std::uint32_t(o.itemSize) : 0);
  append(image, data);
  append(image, tail);
  if (!fixed) {
    const ByteVec endList = packedListImage(ends);
    append(image, endList);
  }
  if (o.withKeys) {
    for (const TableItem& item : items) putU32(image, item.key);
    // The names item gets key 0, so there is one key per item, names included.
    if (o.withNames) putU32(image, 0);
  }
  return image;
}

std::uint32_t headerChecksum(std::span<const std::uint8_t> header) {
  std::uint32_t crc = 0x55AA55AA;
  // Bytes 252..255, where the checksum goes, are left out, so build can pass the whole file after
  // filling every other field.
  for (std::size_t i = 0; i < 252 && i < header.size(); ++i) {
    crc ^= header[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

ByteVec BookWriter::build() const {
  std::vector<TableItem> items;
  // sections_ is a std::map, so items arrive sorted by name; blockTableImage then orders them by
  // name under the default compare type 3 with a stable sort.
  for (const auto& [name, image] : sections_) items.push_back({image, name, 0});
  TableOptions o;
  o.withNames = true;
  const ByteVec root = blockTableImage(std::move(items), o);

  // Fields not set below, such as the words at 100 and 124, stay 0; the root table starts at
  // offset 256.
  ByteVec file(256, 0);
  append(file, root);
  const BookHeader& h = header;
  std::copy_n(h.identifier.begin(), std::min<std::size_t>(h.identifier.size(), 32), file.begin());
  putU32At(file, 84, h.version);
  putU32At(file, 88, h.compressed);
  putU32At(file, 92, h.blockSize);
  // Taken after the root is appended, so the default is the whole file's size.
  putU32At(file, 96, h.sizeA.value_or(std::uint32_t(file.size())));
  putU32At(file, 104, h.lineCount);
  putU32At(file, 108, h.flags);
  putU32At(file, 112, h.marker);
  putU32At(file, 116, h.sizeB);
  putU32At(file, 120, h.scriptFlag);
  for (std::size_t i = 0; i < h.title.size() && i < 32; ++i) {
    file[128 + 2 * i] = std::uint8_t(h.title[i]);
    file[129 + 2 * i] = std::uint8_t(h.title[i] >> 8);
  }
  // Must follow every field write, since the CRC covers those bytes.
  if (h.fixChecksum) putU32At(file, 252, headerChecksum(file));
  return file;
}

void BookWriter::writeTo(const std::filesystem::path& path) const {
  const ByteVec bytes = build();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace sorvane::bookwriter
