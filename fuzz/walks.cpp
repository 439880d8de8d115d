/*
 * Checks the engine's read-only structures against what their own bytes say. A packed list is
 * decoded here independently, and its cursor answers are compared with that decoding. A block
 * table is walked item by item, with look-ups repeated, and a book's text is read around chosen
 * voffs. Exact comparisons are made only when the bytes are what the writer would write; otherwise
 * the walks check only that answers stay in bounds. A structure rejected through EEngineError is
 * skipped, and walkTable descends into items through readAsImages while depth lasts.
 */
#include "fuzz/walks.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "engine/codeconv.h"
#include "engine/errors.h"
#include "engine/lists.h"
#include "engine/vdb.h"
#include "fuzz/harness.h"
#include "tests/support/bookwriter.h"

namespace sorvane::fuzz {
namespace {

// Bounds on the work per input, so that a large input stays fast: look-ups repeat a scan over the table.
constexpr std::int32_t kItemsLookedUp = 32;
// Only the first 16 items of a table are read again as nested images, and only while depth allows.
constexpr std::int32_t kItemsReadAsImages = 16;
// At most 256 three-byte operations are taken from the bytes after a list image.
constexpr std::size_t kCursorOperations = 256;
// Jumps in the fixed walk; runFixedWalk takes fewer for a small list.
constexpr std::size_t kFixedProbes = 12;
// Bounds on the text read per input, so that a book claiming millions of lines stays fast.
constexpr std::int32_t kLinesRead = 48;
// At most eight extra voffs come from the end of the steering bytes, four bytes each.
constexpr std::size_t kSteeredVoffs = 8;

// The list's items as a plain decoder reads them, with no use of the skip entries.
struct PlainList {
  // Decoded as unsigned and copied bit for bit, so a value above INT32_MAX shows here as negative;
  // wellFormed is false then.
  std::vector<std::int32_t> values;
  bool wellFormed = false;  // the image is exactly what the writer writes for these values
  bool distinct = false;    // the values ascend strictly
};

// The image starts with a 4-byte data length n, then one 8-byte skip entry per whole 512 bytes of
// data, then n bytes of deltas. Anything after them is left to the caller.
PlainList decodePlainly(Bytes image) {
  PlainList plain;
  if (image.size() < 4) return plain;
  const std::uint64_t n = loadU32(image, 0);
  // For n = 1100, two skip entries take 16 bytes, so the data starts at offset 20.
  const std::uint64_t skipBytes = 8 * (n / 512);
  // An image too short for its claimed data leaves both flags false and no values, so no answer is
  // compared.
  if (skipBytes + n > image.size() - 4) return plain;
  const Bytes data = image.subspan(4 + skipBytes, n);
  std::vector<std::uint32_t> values;
  std::uint32_t value = 0;
  for (std::size_t pos = 0; pos < data.size();) {
    // A value starts at any byte and takes in each following byte whose top bit is set, seven bits
    // at a time from the low end, and drops bits past 32. For example, bytes 05 83 give 5 + (3 <<
    // 7) = 389.
    std::uint32_t delta = data[pos] & 0x7F;
    std::size_t p = pos + 1;
    for (unsigned shift = 7; p < data.size() && (data[p] & 0x80); ++p, shift += 7)
      if (shift < 32) delta += std::uint32_t(data[p] & 0x7F) << shift;
    pos = p;
    // Deltas add up to the values and wrap at 2^32.
    value += delta;
    values.push_back(value);
  }
  for (std::uint32_t v : values) plain.values.push_back(std::int32_t(v));
  const bool belowSign =
      std::all_of(values.begin(), values.end(), [](std::uint32_t v) { return v <= INT32_MAX; });
  // The writer is asked only for values it can take; byte equality with its image, skip entries
  // included, is what lets jumps be checked.
  if (belowSign && std::is_sorted(values.begin(), values.end())) {
    const bookwriter::ByteVec canonical = bookwriter::packedListImage(values);
    plain.wellFormed = canonical.size() == 4 + skipBytes + n &&
                       std::equal(canonical.begin(), canonical.end(), image.begin());
  }
  // Stays true for an empty list.
  plain.distinct = std::adjacent_find(values.begin(), values.end(), [](std::uint32_t a, std::uint32_t b) {
                     return a >= b;
                   }) == values.end();
  return plain;
}

// Drives one list and checks each answer against the plain decoding when the image is well formed.
class ListProbe {
 public:
  ListProbe(TPackedList& list, const PlainList& plain) : list_(list), plain_(plain) {}

  void next() {
    // Index 0 stands before the first item with value 0; items are numbered 1 to count.
    const std::int32_t before = list_.currentindex();
    const std::int32_t v = list_.next();
    if (!checked()) return;
    if (before < count()) {
      check(v == valueOf(before + 1) && !list_.eof(), "next gives the following item");
    } else {
      check(v == 0 && list_.eof(), "next at the end gives 0 and sets eof");
    }
    checkCursor();
  }

  void prev() {
    const std::int32_t before = list_.currentindex();
    const bool wasBof = list_.bof();
    list_.prev();
    if (!checked()) return;
    // A prev from the start is not checked for its index, only for bof once the cursor stands at
    // 0.
    if (!wasBof && before > 0) check(list_.currentindex() == before - 1, "prev steps back one item");
    if (list_.currentindex() == 0) check(list_.bof(), "prev onto the start sets bof");
    checkCursor();
  }

  void rewind() {
    list_.rewind();
    check(list_.currentindex() == 0 && list_.currentvalue() == 0, "rewind goes before the first item");
  }

  void valueat(std::int32_t i) {
    const std::int32_t v = list_.valueat(i);
    if (!checked()) return;
    // Indices 0 to count are valid, 0 giving 0 as the position before the first item.
    if (i < 0 || i > count()) {
      check(v == -1, "valueat outside the list gives -1");
    } else {
      check(v == valueOf(i) && list_.currentindex() == i, "valueat gives item i");
    }
    checkCursor();
  }

  void seekafter(std::int32_t v) {
    const std::int32_t found = list_.seekafter(v);
    if (!checked() || v < 0) return;
    // For values {3, 7, 9} and v = 7, the first value above is 9 at position 2, so the cursor must
    // stand on item 3.
    const auto above = std::upper_bound(plain_.values.begin(), plain_.values.end(), v);
    if (above == plain_.values.end()) {
      check(list_.eof() && found == valueOf(count()) && list_.currentindex() == count(),
            "seekafter past the last value ends on it with eof");
    } else {
      check(found == *above && list_.currentindex() == std::int32_t(above - plain_.values.begin()) + 1,
            "seekafter gives the first value above");
    }
    checkCursor();
  }

  void valuebefore(std::int32_t v) {
    const std::int32_t found = list_.valuebefore(v);
    // Checked only for strictly ascending lists, where the largest value below v belongs to
    // exactly one item.
    if (!checked() || v < 0 || !plain_.distinct) return;
    const auto below = std::lower_bound(plain_.values.begin(), plain_.values.end(), v);
    // The count of values below v is the 1-based index of the largest of them: for {3, 7, 9} and v
    // = 8 it is 2, value 7; for v at most 3 it is 0, value 0.
    const std::int32_t index = std::int32_t(below - plain_.values.begin());
    check(found == valueOf(index) && list_.currentindex() == index,
          "valuebefore gives the largest value below");
    checkCursor();
  }

  // A second cursor over the same bytes reads on from the same item.
  void view() {
    TPackedList second;
    second.makeview(list_);
    check(second.currentindex() == list_.currentindex() && second.currentvalue() == list_.currentvalue(),
          "a view starts where its list stands");
    second.next();
    // The bound keeps valueOf inside the decoded values.
    if (checked() && second.currentindex() <= count())
      check(second.currentvalue() == valueOf(second.currentindex()), "a view reads the same items");
  }

  // A value near one of the list's values, chosen by r.
  std::int32_t valueNear(std::uint32_t r) const {
    if (plain_.values.empty()) return std::int32_t(r & 0xFFFF);
    // Bits 16 and up choose an offset of -1, 0 or +1, so look-ups hit a value and both its
    // neighbours. The 64-bit sum and the clamp keep INT32_MAX + 1 from wrapping.
    const std::int64_t v =
        std::int64_t(plain_.values[r % plain_.values.size()]) + std::int64_t((r >> 16) % 3) - 1;
    return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
  }
  std::int32_t indexNear(std::uint32_t r) const {
    // Ranges over -1 to count + 1, one past each end; for three values it is r % 6 - 1.
    return std::int32_t(r % std::uint32_t(plain_.values.size() + 3)) - 1;
  }

 private:
  bool checked() const { return plain_.wellFormed; }
  std::int32_t count() const { return std::int32_t(plain_.values.size()); }
  std::int32_t valueOf(std::int32_t index) const {
    return index == 0 ? 0 : plain_.values[std::size_t(index - 1)];
  }
  void checkCursor() const {
    const std::int32_t i = list_.currentindex();
    check(i >= 0 && i <= count(), "the cursor stays on an item of the list");
    check(list_.currentvalue() == valueOf(i), "the current value is that of the current item");
  }

  TPackedList& list_;
  const PlainList& plain_;
};

// Operations chosen by the bytes after the image: one byte for the kind, two for the argument.
void runOperations(ListProbe& probe, Bytes program) {
  // Each step takes three bytes; a shorter tail is ignored.
  for (std::size_t step = 0; step < kCursorOperations && program.size() >= 3; ++step) {
    const std::uint8_t kind = program[0];
    // The kind byte also lands in bits 16 to 23, where valueNear reads its offset.
    const std::uint32_t r =
        std::uint32_t(program[1]) | std::uint32_t(program[2]) << 8 | std::uint32_t(kind) << 16;
    program = program.subspan(3);
    switch (kind % 7) {
      case 0:
        probe.next();
        break;
      case 1:
        probe.prev();
        break;
      case 2:
        probe.rewind();
        break;
      case 3:
        probe.valueat(probe.indexNear(r));
        break;
      case 4:
        probe.seekafter(probe.valueNear(r));
        break;
      case 5:
        probe.valuebefore(probe.valueNear(r));
        break;
      default:
        probe.view();
        break;
    }
  }
}

// The same operations for every image: a walk to the end and back, then jumps all over the list.
void runFixedWalk(ListProbe& probe, const PlainList& plain, std::int32_t count) {
  // count + 1 steps reach eof from the start, and as many back return to item 0.
  for (std::int32_t i = 0; i <= count; ++i) probe.next();
  for (std::int32_t i = 0; i <= count; ++i) probe.prev();
  const std::uint32_t span = std::uint32_t(plain.values.size()) + 3;
  // At most 12 probes, and fewer than 2 * (count + 3) for a small list.
  for (std::uint32_t k = 0; k < kFixedProbes && k < 2 * span; ++k) {
    // The prime multiplier spreads r over the residues that indexNear and valueNear take. r * 31
    // gives valuebefore a different value than seekafter.
    const std::uint32_t r = k * 7919u;
    probe.valueat(probe.indexNear(r));
    probe.seekafter(probe.valueNear(r));
    probe.valuebefore(probe.valueNear(r * 31u));
  }
}

// True iff the end offsets of the table at the start of the image, and those of its names table, are packed
// lists exactly as the writer writes them. Only then is an item the same whichever way the cursor reached it:
// a damaged skip entry sends a jump somewhere a step-by-step walk does not go.
bool listsWellFormed(Bytes image, int depth = 0) {
  // A table header is 16 bytes: flags at 0, the data length at 8 and the item size at 12. The
  // depth test stops the descent after five levels.
  if (image.size() < 16 || depth > 4) return false;
  const std::uint32_t flags = loadU32(image, 0);
  const std::uint32_t dataBytes = loadU32(image, 8);
  const std::int32_t itemSize = std::int32_t(loadU32(image, 12));
  if (dataBytes > image.size() - 16) return false;
  PlainList ends;
  // An item size below 1 means items of varying size, whose end offsets follow the data as a
  // packed list.
  if (itemSize < 1) {
    ends = decodePlainly(image.subspan(16 + std::size_t(dataBytes)));
    if (!ends.wellFormed) return false;
  }
  if ((flags & TROMBlocks::kHasNames) == 0) return true;
  if (itemSize >= 1) {
    // With fixed-size items the names table is read from the start of the last item to the end of
    // the image; an empty table has none to check.
    const std::uint32_t count = dataBytes / std::uint32_t(itemSize);
    return count == 0 ||
           listsWellFormed(image.subspan(16 + std::size_t(count - 1) * std::size_t(itemSize)), depth + 1);
  }
  const std::size_t count = ends.values.size();
  if (count == 0) return true;
  // The last item runs from the previous end offset, or from 0 for a single item, to the last end
  // offset.
  const std::uint32_t begin = count >= 2 ? std::uint32_t(ends.values[count - 2]) : 0;
  const std::uint32_t end = std::uint32_t(ends.values[count - 1]);
  return end > dataBytes || listsWellFormed(image.subspan(16 + begin, end - begin), depth + 1);
}

// Look-ups of item i's content, name and key find an item of the table; with well-formed lists, one that
// holds what was looked up.
void lookUpAgain(const TROMBlocks& table, std::int32_t i, Bytes image, bool wellFormed) {
  const std::int32_t count = table.count();
  const bool contentOrder = (table.flags() & TROMBlocks::kContentOrder) != 0;
  // Item i, read as zero-terminated wide text, is what indexof is asked for.
  const std::u16string text = readWideZ(table.getitem(i));
  const std::int32_t found = table.indexof(text);
  check(found >= -1 && found < count, "indexof gives an item of the table or -1");
  if (found >= 0 && wellFormed) {
    if (contentOrder) {
      // In content order an item matches when it starts with the bytes of the zero-terminated key.
      // With unit comparison only whole two-byte units of the item count, so an odd trailing byte
      // is left out.
      const std::vector<std::uint8_t> key = bookwriter::wideZ(text);
      const Bytes item = table.getitem(found);
      const bool equal = (table.flags() & 7) == TROMBlocks::kCompareUnits
                             ? 2 * (item.size() / 2) >= key.size()
                             : item.size() >= key.size();
      check(equal && std::equal(key.begin(), key.end(), item.begin()),
            "indexof finds an item beginning with the text");
    } else {
      check(readWideZ(table.getitem(found)) == text, "indexof finds an item holding the text");
    }
  }

  const std::u16string name = table.getname(i);
  if (!name.empty()) {
    const std::int32_t named = table.indexofname(name);
    check(named >= -1 && named < count, "indexofname gives an item of the table or -1");
    if (named >= 0 && wellFormed)
      check(table.getname(named) == name, "indexofname finds the item of that name");
    check(inside(table.getitembyname(name), image), "getitembyname stays inside the table");
  }

  const std::uint32_t key = table.getkey(i);
  const std::int32_t keyed = table.indexofkey(key);
  check(keyed >= -1 && keyed < count, "indexofkey gives an item of the table or -1");
  // In content order keys are found by scan and must match exactly; otherwise the answer only
  // needs a key at or above the wanted one, compared as signed.
  if (keyed >= 0 && contentOrder) check(table.getkey(keyed) == key, "indexofkey by scan finds an equal key");
  if (keyed >= 0 && !contentOrder)
    check(std::int32_t(table.getkey(keyed)) >= std::int32_t(key),
          "indexofkey finds a key not below the wanted one");
}

void readAsImages(Bytes item, int depth) {
  walkPackedList(item);
  // A rejection through EEngineError is an accepted answer for an item that is not a table.
  try {
    const TROMBlocks nested(item);
    walkTable(nested, item, depth);
  } catch (const EEngineError&) {
  }
}

// Reads the text around a voff; a damaged book may answer with any text, but must answer.
void readAroundVoff(TSrcUnpacker& text, std::int32_t voff, std::int32_t mode) {
  const std::int32_t line = text.linebyvoff(voff);
  check(line >= 0, "linebyvoff gives a line number");
  text.linevoff(line);
  // Windows of 1, 3 and 17 positions centred on voff; the clamp keeps voff - 8 near INT32_MIN from
  // wrapping.
  for (const std::int32_t count : {1, 3, 17}) {
    const std::int64_t start = std::int64_t(voff) - count / 2;
    text.getvofftext(std::int32_t(std::clamp<std::int64_t>(start, INT32_MIN, INT32_MAX)), count, mode);
  }
  check(text.getvofftext(voff, 0, mode).empty() && text.getvofftext(0, 5, mode).empty(),
        "no text before voff 1 or over no positions");
}

// Voffs picked from the last bytes of `steering` and the extremes.
std::vector<std::int32_t> probeVoffs(Bytes steering) {
  std::vector<std::int32_t> voffs = {-1, 0, 1, 2, INT32_MAX, INT32_MIN};
  // Words are read from the end backwards: 10 steering bytes give two, at offsets 6 and 2.
  for (std::size_t k = 0; k < kSteeredVoffs && steering.size() >= 4 * (k + 1); ++k)
    voffs.push_back(std::int32_t(loadU32(steering, steering.size() - 4 * (k + 1))));
  return voffs;
}

}  // namespace

bool inside(Bytes part, Bytes whole) {
  // An empty part is inside anything, whatever its pointer.
  if (part.empty()) return true;
  const auto* p = part.data();
  const auto* w = whole.data();
  // std::less_equal gives an order even for pointers into different buffers. The size tests are
  // written as differences, so no sum can overflow.
  return std::less_equal<>()(w, p) && std::size_t(p - w) <= whole.size() &&
         part.size() <= whole.size() - std::size_t(p - w);
}

void walkPackedList(Bytes image) {
  TPackedList list;
  Bytes rest;
  try {
    // createonrom reports through rest the bytes after the list image.
    list = TPackedList::createonrom(image, &rest);
  } catch (const EEngineError&) {
    return;
  }
  check(inside(rest, image) && rest.data() + rest.size() == image.data() + image.size(),
        "the bytes after a list end where its image ends");
  const PlainList plain = decodePlainly(image);
  // The count is compared only for a well-formed image.
  if (plain.wellFormed)
    check(list.count() == std::int32_t(plain.values.size()), "the count is the number of items");
  ListProbe probe(list, plain);
  // The clamp bounds the fixed walk for a list claiming billions of items.
  runFixedWalk(probe, plain, std::clamp(list.count(), 0, 4096));
  runOperations(probe, rest);
}

void walkTable(const TROMBlocks& table, Bytes image, int depth) {
  const std::int32_t count = table.count();
  check(count >= 0, "a table counts no fewer than 0 items");
  check(inside(table.rest(), image), "the bytes after a table lie inside its image");
  // Computed once for the whole table and handed to each look-up.
  const bool wellFormed = listsWellFormed(image);
  for (std::int32_t i = 0; i < count; ++i) {
    const Bytes item = table.getitem(i);
    check(inside(item, image), "every item lies inside the table's image");
    if (i < kItemsLookedUp) lookUpAgain(table, i, image, wellFormed);
    // Each nested read goes one level deeper and skips items with no data.
    if (depth > 0 && i < kItemsReadAsImages && item.data() != nullptr) readAsImages(item, depth - 1);
  }
  check(table.getitem(-1).data() == nullptr && table.getitem(count).data() == nullptr,
        "there is no item outside the table");
  check(table.getkey(-1) == 0 && table.getkey(count) == 0, "there is no key outside the table");
}

void walkText(const TSorvaneDB& db, Bytes steering) {
  TSrcUnpacker& text = db.text();
  const std::int32_t lines = std::int32_t(std::min<std::uint32_t>(db.linecount(), kLinesRead));
  // Starts at line -1 and runs two past the last line read, so both ends are tried.
  for (std::int32_t line = -1; line <= lines + 1; ++line) {
    const std::int32_t mode = (line + 1) % 3;  // keep, to Simplified, to Traditional in turn
    const std::u16string content = text.getline(line, mode);
    if (line < 0) check(content.empty(), "there is no line before line 0");
    const std::int32_t voff = text.linevoff(line);
    readAroundVoff(text, voff, mode);
    // voff + 1 is skipped at INT32_MAX to keep it from overflowing.
    if (voff < INT32_MAX) readAroundVoff(text, voff + 1, mode);
  }
  for (const std::int32_t voff : probeVoffs(steering)) readAroundVoff(text, voff, codeconv::kKeepScript);
  // Blocks from -1 up to and including the count, one past each end; a damaged block may throw
  // EEngineError.
  for (std::int32_t b = -1; b <= std::min(text.blockcount(), kLinesRead); ++b) text.getblock(b);
}

}  // namespace sorvane::fuzz
