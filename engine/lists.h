#pragma once
// Packed integer lists: every position, posting, line table and hit list of a book.
//
// A list holds non-decreasing 32-bit values stored as deltas in 7-bit groups (low group first; the first byte
// of an item has bit 7 clear, every following byte bit 7 set), with a skip entry {value, index} after the
// item during whose writing the data size first reached each multiple of 512 bytes. The same bytes serve in
// memory and inside a book image:
//
//   u32 N (data bytes) | (N div 512) skip entries of {u32 value, u32 index} | N data bytes
//
// A list is either built in memory (`add`, then `freeze`) or read in place from an image (`createonrom`);
// a list over an image never copies or frees those bytes, which must outlive it. Cursors decode in place.

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "engine/bytes.h"

namespace sorvane {

// A growable buffer of hit positions from which a packed list is built.
class THits {
 public:
  // Appends a value; -1 is ignored (callers pass "no position" through unchanged).
  void add(std::int32_t value) {
    if (value != -1) values_.push_back(value);
  }
  const std::vector<std::int32_t>& values() const { return values_; }
  std::size_t count() const { return values_.size(); }

 private:
  std::vector<std::int32_t> values_;
};

class TPackedList;

// Writes a list from values given in non-decreasing order, a run of them at a time: the same bytes and skip
// entries as `TPackedList::add`, many times faster (one list of hits can hold hundreds of thousands of
// values).
class TPackedListWriter {
 public:
  // `expected`: about how many values will come (room is made for them).
  explicit TPackedListWriter(std::size_t expected = 0);
  // Appends the values; false when one is below the one before it (those before it are written).
  bool put(std::span<const std::int32_t> values);
  // Makes the values written the content of `list`, in read mode with the cursor at the start; the writer is
  // left empty.
  void finish(TPackedList& list);

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint8_t> skips_;
  std::size_t size_ = 0;
  std::size_t nextSkip_;
  std::int32_t last_ = 0;
  std::int32_t count_ = 0;
};

class TPackedList {
 public:
  // An empty list in write mode.
  TPackedList() = default;
  virtual ~TPackedList() = default;
  TPackedList(const TPackedList&) = default;
  TPackedList& operator=(const TPackedList&) = default;
  TPackedList(TPackedList&&) = default;
  TPackedList& operator=(TPackedList&&) = default;

  // Appends every value of the hits in buffer order and enters read mode.
  static TPackedList createfromhits(const THits& hits);
  // A list read in place from the image at the start of `image`. Throws EEngineError "Error ROM pointer" for
  // a null image, when the image does not fit in the span and when a skip entry names an item index that no
  // list of that size can reach. `rest`, when given, receives the bytes after it.
  static TPackedList createonrom(Bytes image, Bytes* rest = nullptr);

  // Attaches this (fresh) list to an image as createonrom does; returns the bytes that follow the image.
  Bytes attachrom(Bytes image);

  // Replaces the list by non-decreasing values (bytes and skip entries as `add` writes them) and enters read
  // mode, the cursor at the start. Returns false, the list then empty, when a value decreases.
  bool assignvalues(std::span<const std::int32_t> values);
  // Appends a value; refuses (returns false, calls OnOutOfOrder) a value below the last appended one.
  bool add(std::int32_t value);
  // Leaves read mode; a list over an image or a view first takes its own copy of the bytes.
  void makewritable();
  // Enters read mode over the list's own bytes, the cursor at the start.
  void freeze();
  // Appends all values of `other` in order (when it has any), then freezes.
  void appendlist(TPackedList& other);
  // Appends every value of the list, in order, to `out`; the cursor does not move. Decodes the whole list in
  // one pass, much faster than stepping the cursor through it.
  void appendvalues(std::vector<std::int32_t>& out) const;
  // Appends the list's image, as a book stores it and createonrom reads it: the data size, the skip entries
  // and the data bytes.
  void appendimage(std::vector<std::uint8_t>& out) const;
  // Blocks: the items that begin between two multiples of 512 data bytes, block k from the item after skip
  // entry k's (block 0 from the first) up to skip entry k + 1's. A block holds at most kBlockItems items;
  // there are skip count + 1 blocks (the last may be empty). Lists of frequent words are searched block by
  // block: a block that holds no wanted value is passed over undecoded.
  static constexpr std::size_t kBlockItems = 512;
  std::uint32_t blockcount() const { return skipcount() + 1; }
  // The first block from `from` on whose last value is at least v (its values ascending: the block where v
  // is, or would be); blockcount() when the list's values all lie below v.
  std::uint32_t blockof(std::int32_t v, std::uint32_t from) const;
  // The block that holds item i (items numbered from 1), and the number of the first item of block k.
  std::uint32_t blockofitem(std::int32_t i) const { return lastSkipBelow(kIndexField, i); }
  std::int32_t blockfirstitem(std::uint32_t k) const {
    return k == 0 || k > skipcount() ? 1 : std::int32_t(skipIndex(k)) + 1;
  }
  // The value before block k's first item (0 for block 0), and the value of that first item (-1 when the
  // block is empty), the latter decoding one item only.
  std::uint32_t blockbase(std::uint32_t k) const { return k == 0 || k > skipcount() ? 0 : skipValue(k); }
  std::int32_t blockfirst(std::uint32_t k) const;
  // Decodes block k into `out` (room for kBlockItems values); returns the number of values.
  std::size_t decodeblock(std::uint32_t k, std::span<std::int32_t, kBlockItems> out) const;

  // Makes this list a second read cursor over another list's bytes, at the same position. Valid while
  // `other`'s bytes are neither changed nor freed.
  void makeview(const TPackedList& other);
  // The merge of two lists; values below 1 are dropped, equal values of both lists are both kept.
  static TPackedList Union(TPackedList& a, TPackedList& b);

  // Cursor. Each leaves currentvalue/currentindex/bof/eof readable; items are numbered from 1.
  void rewind();
  // The next value; at the end sets eof and returns 0 (the current value stays that of the last item).
  std::int32_t next();
  // Steps back one item; at the first item the cursor goes before it (value 0, index 0) and bof is set.
  std::int32_t prev();
  // Value of item i; 0 for i = 0; -1 when i is negative or exceeds the count.
  std::int32_t valueat(std::int32_t i);
  // The first value above v; when there is none, eof is set and the last value is returned.
  std::int32_t seekafter(std::int32_t v);
  // With distinct values, the largest value below v with the cursor on it; 0 (index 0) when none is smaller.
  std::int32_t valuebefore(std::int32_t v);

  std::int32_t count() const { return count_; }
  std::int32_t currentvalue() const { return curValue_; }
  std::int32_t currentindex() const { return curIndex_; }
  bool bof() const { return bof_; }
  bool eof() const { return eof_; }
  bool readmode() const { return readMode_; }
  std::size_t datasize() const { return data().size(); }

  // Phrase matching marks its wildcard lists with a gap value; 0 in ordinary lists.
  std::int32_t gap = 0;
  // Called with the list when `add` is given a value smaller than the last one.
  std::function<void(TPackedList&)> OnOutOfOrder;

 private:
  friend class TPackedListWriter;
  Bytes data() const;
  Bytes skips() const;
  std::uint32_t skipcount() const { return std::uint32_t(skips().size() / 8); }
  std::uint32_t skipValue(std::uint32_t k) const { return loadU32(skips(), (k - 1) * 8); }
  std::uint32_t skipIndex(std::uint32_t k) const { return loadU32(skips(), (k - 1) * 8 + 4); }
  // The last skip entry (1-based) whose value or index field is below the target; 0 when none.
  static constexpr std::size_t kValueField = 0, kIndexField = 4;
  std::uint32_t lastSkipBelow(std::size_t field, std::int32_t target) const;
  // True when no skip entry past the cursor has its field below the target.
  bool noSkipBefore(std::size_t field, std::int32_t target) const;
  void jumpToSkip(std::uint32_t k);
  bool skipIndexesPossible() const;
  void ensureReadable();
  void decodeOne();
  void countItems();
  void appendDelta(std::uint32_t delta);
  // Appends a value not below the last one, with its skip entry when it completes a stride of the data.
  void appendValue(std::int32_t value);
  // Empties the list, write mode.
  void clearValues();

  std::vector<std::uint8_t> own_;       // data bytes in use by this list (write mode or frozen)
  std::vector<std::uint8_t> ownSkips_;  // skip entries, 8 bytes each, little-endian
  bool ownsData_ = true;                // false: reading an image or another list's bytes
  Bytes rom_;
  Bytes romSkips_;
  std::int32_t count_ = 0;
  std::int32_t lastAppended_ = 0;
  bool readMode_ = false;
  std::size_t pos_ = 0;  // next byte to decode
  std::int32_t curValue_ = 0;
  std::int32_t curIndex_ = 0;
  bool bof_ = false;
  bool eof_ = false;
};

// A forward cursor over a list that decodes one block at a time into a small array of its own: the list's
// values in order, or the first value at or above a target, passing over the blocks in between undecoded.
// Touches no memory beyond itself and the list's bytes. Valid while the list's bytes are.
class TBlockReader {
 public:
  explicit TBlockReader(const TPackedList& list) : list_(&list) {}

  // Moves to the first value at or above v (never back) and returns it; false at the end of the list.
  bool seek(std::int64_t v) {
    findInBlock(v);
    while (at_ == size_) {
      if (v > INT32_MAX || !load(list_->blockof(std::int32_t(std::max<std::int64_t>(v, INT32_MIN)), next_)))
        return false;
      findInBlock(v);
    }
    return true;
  }
  // Moves to the next value; false at the end of the list.
  bool advance() {
    if (at_ + 1 < size_) {
      ++at_;
      return true;
    }
    at_ = size_;
    while (at_ == size_)
      if (!load(next_)) return false;
    return true;
  }
  // The value the cursor is on (after a successful seek or advance, or start).
  std::int32_t value() const { return block_[at_]; }
  // Positions the cursor on the first value; false for an empty list.
  bool start() { return seek(INT32_MIN); }

 private:
  // The first value at or above v from the cursor on, in the decoded block: among the next eight values,
  // then by halving. The eight are compared at once and the first not below v taken from the bits of the
  // comparisons, without a branch per value: a phrase's candidates stand a few values apart, by chance.
  void findInBlock(std::int64_t v) {
    if (v > INT32_MAX) {
      at_ = size_;
      return;
    }
    const std::int32_t w = std::int32_t(std::max<std::int64_t>(v, INT32_MIN));
    unsigned below = 0;
    for (std::size_t k = 0; k < kAhead; ++k) below |= unsigned(block_[at_ + k] < w) << k;
    const std::size_t n = std::size_t(std::countr_one(below));
    if (at_ + n >= size_) {
      at_ = size_;
      return;
    }
    at_ += n;
    if (n < kAhead) return;
    at_ = std::size_t(std::lower_bound(block_.begin() + std::ptrdiff_t(at_),
                                       block_.begin() + std::ptrdiff_t(size_), v,
                                       [](std::int32_t a, std::int64_t b) { return a < b; }) -
                      block_.begin());
  }
  bool load(std::uint32_t k) {
    if (k >= list_->blockcount()) {
      next_ = list_->blockcount();
      return false;
    }
    size_ = list_->decodeblock(k, std::span(block_).first<TPackedList::kBlockItems>());
    next_ = k + 1;
    at_ = 0;
    return true;
  }

  // Values compared at once; the block holds as many more, which the comparisons may read past its end.
  static constexpr std::size_t kAhead = 8;
  const TPackedList* list_;
  std::array<std::int32_t, TPackedList::kBlockItems + kAhead> block_{};
  std::size_t size_ = 0, at_ = 0;
  std::uint32_t next_ = 0;  // the block after the decoded one
};

}  // namespace sorvane
