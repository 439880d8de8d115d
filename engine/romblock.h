#pragma once
// Block tables: the read-only tables of items that make up a book image.
//
//   u32 flags | u32 reserved | u32 D (item data bytes) | i32 S (item size; S < 1: variable-size items)
//   D bytes of item data
//   only when S < 1: a packed-list image of the item end offsets (item i spans entries i..i+1, entry 0 = 0)
//   only with flag bit 30: one u32 key per item (counted before the name item is removed)
//
// Flag bit 29: items are stored in content order (content look-up by binary search, key look-up by scan);
// clear: keys ascend as signed 32-bit values (key look-up by binary search, content look-up by scan).
// Flag bit 28: the last item is a nested block table holding the names of the other items; it is not counted.
// Flag bits 0-2: 3 = content compares as 16-bit code units, anything else as bytes.
// Names are zero-terminated UTF-16 strings; a name item is the text and its terminating 0 unit.
//
// Every item and look-up stays inside the table's span; a table that does not fit its span fails to read.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bytes.h"
#include "engine/lists.h"

namespace sorvane {

class TROMBlocks {
 public:
  static constexpr std::uint32_t kHasKeys = 1u << 30;
  static constexpr std::uint32_t kContentOrder = 1u << 29;
  static constexpr std::uint32_t kHasNames = 1u << 28;
  static constexpr std::uint32_t kCompareUnits = 3;

  // An empty table: what an absent section reads as.
  TROMBlocks() = default;
  // Reads one table at the start of `image`. Throws EEngineError when the table does not fit in the span.
  explicit TROMBlocks(Bytes image);

  TROMBlocks(TROMBlocks&&) = default;
  TROMBlocks& operator=(TROMBlocks&&) = default;

  // The bytes that follow the table inside the span it was read from.
  Bytes rest() const { return rest_; }
  std::int32_t count() const { return count_; }
  std::uint32_t flags() const { return flags_; }
  std::int32_t itemsize() const { return itemSize_; }

  // Item i; an empty span with a null data pointer when i is out of range or its extent is damaged.
  Bytes getitem(std::int32_t i) const;
  // Key of item i; 0 when the table has no keys or i is out of range.
  std::uint32_t getkey(std::int32_t i) const;
  // Name of item i; empty when the table has no names.
  std::u16string getname(std::int32_t i) const;
  // Index of the named item; -1 when absent (also for a name past the items) or when the table has no names.
  std::int32_t indexofname(std::u16string_view name) const;
  // The named item; an empty span with a null data pointer when absent.
  Bytes getitembyname(std::u16string_view name) const;
  // Index of the item whose content equals the text (with its terminating 0 in a content-ordered table).
  std::int32_t indexof(std::u16string_view text) const;
  // Content-ordered: index of the equal key, else -1. Key-ordered: the first key not below the wanted one
  // (signed), -1 past the end.
  std::int32_t indexofkey(std::uint32_t key) const;

 private:
  void read(Bytes image, int depth);
  int compareItem(Bytes item, Bytes key) const;

  Bytes data_;
  Bytes keys_;
  Bytes rest_;
  std::uint32_t flags_ = 0;
  std::int32_t itemSize_ = 0;
  std::unique_ptr<TROMBlocks> names_;
  std::unique_ptr<TPackedList> ends_;  // variable-size items: end offsets (the cursor moves on reads)
  // Entry j of the end-offset list (0 for j = 0, -1 past its end). Large tables keep each block of the list
  // decoded once it has been read: a binary search probes items far apart, and each probe would otherwise
  // decode from a skip entry; a first look-up decodes only the blocks it probes, not the whole list.
  std::int64_t endentry(std::int32_t j) const;
  // Narrows [lo, hi] round the place of a key in a large table in content order, from the items at which the
  // blocks of the end-offset list begin (each read from its skip entry and one decoded value), so that a
  // first look-up decodes one or two blocks of the list rather than one per probe.
  void narrowbyblocks(const std::vector<std::uint8_t>& key, std::int32_t& lo, std::int32_t& hi) const;
  mutable std::vector<std::vector<std::int32_t>> endBlocks_;
  std::int32_t count_ = 0;
};

// The text of a zero-terminated UTF-16 string stored little-endian in `item`, cut at the item's end.
std::u16string readWideZ(Bytes item);

}  // namespace sorvane
