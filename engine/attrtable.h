#pragma once
// A table of values that belong to the occurrences of one tag: an attribute's values (sections "attributes"
// and "attributes.sorted", one table per tag and attribute) or the precomputed captions (section "caches",
// one table per tag). Each item is a zero-terminated UTF-16 value; the table is a block table
// (engine/romblock.h).
//
// - Keyed (the table has keys): the key of an item is the tag reference of the occurrence it belongs to. An
//   attribute table is stored in value order (flag bit 29), so equal values are neighbours; a caption table
//   in occurrence order. An occurrence without an item has no value.
// - Dense (no keys): item n holds the value of occurrence n (item 0 stands for no occurrence).
//
// Look-ups by key match exactly: a key index is built once per table, on the first look-up by key.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/bytes.h"
#include "engine/romblock.h"

namespace sorvane {

class TAttrTable {
 public:
  // Reads the table at the start of `image`. Throws EEngineError when it does not fit in the span.
  explicit TAttrTable(Bytes image) : blocks_(image) {}

  const TROMBlocks& blocks() const { return blocks_; }
  std::int32_t count() const { return blocks_.count(); }
  bool keyed() const { return (blocks_.flags() & TROMBlocks::kHasKeys) != 0; }
  bool valueordered() const { return (blocks_.flags() & TROMBlocks::kContentOrder) != 0; }

  // The bytes of item i; an empty span with a null data pointer outside the table.
  Bytes item(std::int32_t i) const { return blocks_.getitem(i); }
  std::u16string value(std::int32_t i) const { return readWideZ(item(i)); }
  // True iff item i holds exactly the text (read up to its first 0 unit or its end).
  bool valueequals(std::int32_t i, std::u16string_view text) const;
  std::uint32_t key(std::int32_t i) const { return blocks_.getkey(i); }

  // Index of the item whose key is exactly `key`; -1 when none is (or the table has no keys).
  std::int32_t indexofkey(std::uint32_t key) const;
  // The largest key in [low, high]; none when no key lies there.
  std::optional<std::uint32_t> lastkeywithin(std::uint32_t low, std::uint32_t high) const;
  // Index of the first item that holds exactly the text; -1 when none does.
  std::int32_t indexof(std::u16string_view text) const;

 private:
  const std::vector<std::pair<std::uint32_t, std::int32_t>>& keyIndex() const;

  TROMBlocks blocks_;
  // (key, item index), ordered by key then index; built on first use.
  mutable std::optional<std::vector<std::pair<std::uint32_t, std::int32_t>>> keyIndex_;
};

}  // namespace sorvane
