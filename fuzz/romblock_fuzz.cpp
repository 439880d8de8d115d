// A block-table image: the table read in place, every item, key and name, and look-ups of each by content,
// name and key; items are read again as packed lists and as nested tables.

#include "engine/errors.h"
#include "engine/romblock.h"
#include "fuzz/harness.h"
#include "fuzz/walks.h"
#include "tests/support/bookwriter.h"

namespace sorvane::fuzz {
namespace {

using bookwriter::ByteVec;
using bookwriter::TableItem;
using bookwriter::TableOptions;

// Items of variable size with names and keys. The keys are out of order (30, 10, 20), and the last
// item has empty content and a key near the top of the 32-bit range.
std::vector<TableItem> wideItems() {
  return {{bookwriter::wideZ(u"書"), u"shu", 30},
          {bookwriter::wideZ(u"經"), u"jing", 10},
          {bookwriter::wideZ(u"abc"), u"abc", 20},
          {bookwriter::wideZ(u""), u"empty", 0xFFFFFFF0}};
}

// Four-byte items whose keys equal their values, given out of order (7, 9, 1).
std::vector<TableItem> fixedItems() {
  return {{bookwriter::u32Bytes(7), u"seven", 7},
          {bookwriter::u32Bytes(9), u"nine", 9},
          {bookwriter::u32Bytes(1), u"one", 1}};
}

}  // namespace

// An image that the table or its walk rejects throws EEngineError, which ends the run. The walk is
// given 2 here, while vdb_fuzz gives 1 for a whole book's sections.
SORVANE_FUZZ_TARGET(romblock) {
  try {
    const TROMBlocks table(input);
    walkTable(table, input, 2);
  } catch (const EEngineError&) {
  }
}

SORVANE_FUZZ_SEEDS(romblock) {
  std::vector<Seed> seeds;
  const auto add = [&](const char* name, std::vector<TableItem> items, TableOptions o) {
    seeds.push_back({name, bookwriter::blockTableImage(std::move(items), o)});
  };
  // The options build up from one seed to the next; only "o = {}" starts afresh. For example,
  // "content-order-bytes" keeps contentOrder and withKeys and adds compareType 0.
  TableOptions o;
  add("variable", wideItems(), o);
  o.contentOrder = true;
  add("content-order", wideItems(), o);
  o.withKeys = true;
  add("content-order-keys", wideItems(), o);
  o.compareType = 0;
  add("content-order-bytes", wideItems(), o);
  o = {};
  o.withKeys = true;
  add("keys", wideItems(), o);
  o.withNames = true;
  add("keys-names", wideItems(), o);
  // Keeps withKeys and withNames, but the names are not in content order.
  o.namesContentOrder = false;
  add("keys-names-scan", wideItems(), o);
  o = {};
  o.itemSize = 4;
  add("fixed", fixedItems(), o);
  o.withKeys = true;
  add("fixed-keys", fixedItems(), o);
  o.withKeys = false;
  o.withNames = true;
  add("fixed-names", fixedItems(), o);
  o = {};
  o.withNames = true;
  // Both items are images themselves, an inner block table and a packed list, so the walk meets a
  // nested table and a list.
  std::vector<TableItem> nested = {
      {bookwriter::blockTableImage(wideItems(), {}), u"inner", 0},
      {bookwriter::packedListImage(std::vector<std::uint32_t>{1, 5, 9}), u"list", 0}};
  add("nested", nested, o);
  return seeds;
}

}  // namespace sorvane::fuzz
