#include "engine/lists.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>

#include "engine/errors.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define SORVANE_VECTOR_DECODER 1
#else
#define SORVANE_VECTOR_DECODER 0
#endif

namespace sorvane {
namespace {

constexpr std::size_t kSkipStride = 512;

// Decodes the items that begin in d[begin, end) byte by byte (see decodeItems). A value is the sum of the
// groups of every byte up to its item's end, each group shifted by 7 bits per byte that it stands after its
// item's first byte; so the loop keeps a running sum and each byte's place in its item, and a byte with bit
// 7 clear ends the item before it. It decides nothing by branching on a byte (masks in place of
// conditions): a branch per item would be mispredicted whenever deltas of one and two bytes mix, as they do
// in every long posting list. Groups beyond 32 bits fall outside the 32-bit sum, as decodeOne ignores them.
std::size_t decodeBytewise(Bytes d, std::size_t begin, std::size_t end, std::uint32_t sum,
                           std::span<std::int32_t> out) {
  if (begin >= end || out.empty()) return 0;
  const std::size_t last = out.size() - 1;
  std::size_t n = 0;
  sum += d[begin] & 0x7F;
  std::uint64_t place = 0;
  for (std::size_t i = begin + 1; i < end; ++i) {
    const std::uint64_t continues = d[i] >> 7;
    out[std::min(n, last)] = std::int32_t(sum);  // kept only when an item ends here
    n += 1 - continues;
    place = (place + 1) & (0 - continues);
    sum += std::uint32_t(std::uint64_t(d[i] & 0x7F) << std::min<std::uint64_t>(7 * place, 63));
  }
  out[std::min(n, last)] = std::int32_t(sum);
  return std::min(n + 1, out.size());
}

#if SORVANE_VECTOR_DECODER
// Sixteen bytes at a time. Bit 7 of the bytes tells where items begin; the first nine of those bits select
// a pattern that moves the bytes of the items that begin in the first eight bytes (and end by the ninth) into
// lanes: items of one or two bytes into 16-bit lanes (up to eight), or, when the first item has three bytes,
// items of one to three bytes into 32-bit lanes (up to four). The groups are joined in their lanes and the
// deltas summed into values across the lanes, all without a branch per item. A longer item is decoded on its
// own, as decodeOne would.
struct TDeltaPattern {
  alignas(16) std::array<std::uint8_t, 16> shuffle;  // byte of the chunk for each lane byte; 0x80: zero
  std::uint8_t count = 0;                            // items decoded; 0: decode one item on its own
  std::uint8_t consumed = 0;                         // bytes they take
  bool wide = false;                                 // 32-bit lanes
};

// Indexed by the nine bits "byte i begins an item", i = 0..8.
const std::array<TDeltaPattern, 512>& deltaPatterns() {
  static const std::array<TDeltaPattern, 512> patterns = [] {
    std::array<TDeltaPattern, 512> all{};
    for (unsigned starts = 0; starts < 512; ++starts) {
      TDeltaPattern& pattern = all[starts];
      pattern.shuffle.fill(0x80);
      if (!(starts & 1)) continue;
      const auto nextStart = [&](unsigned from) {
        unsigned at = from + 1;
        while (at <= 8 && !((starts >> at) & 1)) ++at;
        return at;
      };
      pattern.wide = nextStart(0) == 3;
      const unsigned longest = pattern.wide ? 3 : 2, lanes = pattern.wide ? 4 : 8,
                     width = pattern.wide ? 4 : 2;
      unsigned at = 0, items = 0;
      for (unsigned next = nextStart(at); next <= 8 && next - at <= longest && items < lanes;
           at = next, next = nextStart(at), ++items)
        for (unsigned k = 0; k < next - at; ++k) pattern.shuffle[width * items + k] = std::uint8_t(at + k);
      pattern.count = std::uint8_t(items);
      pattern.consumed = std::uint8_t(at);
    }
    return all;
  }();
  return patterns;
}

bool vectorDecoderRuns() {
  static const bool runs = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return runs;
}

__attribute__((target("ssse3"))) std::size_t decodeVectorised(Bytes d, std::size_t begin, std::size_t end,
                                                              std::uint32_t sum,
                                                              std::span<std::int32_t> out) {
  const std::array<TDeltaPattern, 512>& patterns = deltaPatterns();
  const __m128i zero = _mm_setzero_si128();
  __m128i base = _mm_set1_epi32(std::int32_t(sum));
  std::size_t at = begin, n = 0;
  while (end - at >= 16 && out.size() - n >= 8) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d.data() + at));
    const unsigned starts = ~unsigned(_mm_movemask_epi8(bytes)) & 0x1FF;
    const TDeltaPattern& pattern = patterns[starts];
    if (pattern.count == 0) {
      std::uint32_t delta = d[at] & 0x7F;
      std::size_t next = at + 1;
      for (unsigned shift = 7; next < end && (d[next] & 0x80); ++next, shift += 7)
        if (shift < 32) delta += std::uint32_t(d[next] & 0x7F) << shift;
      base = _mm_add_epi32(base, _mm_set1_epi32(std::int32_t(delta)));
      out[n++] = _mm_cvtsi128_si32(base);
      at = next;
      continue;
    }
    const __m128i lanes =
        _mm_shuffle_epi8(bytes, _mm_load_si128(reinterpret_cast<const __m128i*>(pattern.shuffle.data())));
    std::int32_t* const into = out.data() + n;
    if (!pattern.wide) {
      const __m128i deltas = _mm_or_si128(_mm_and_si128(lanes, _mm_set1_epi16(0x007F)),
                                          _mm_srli_epi16(_mm_and_si128(lanes, _mm_set1_epi16(0x7F00)), 1));
      __m128i low = _mm_unpacklo_epi16(deltas, zero), high = _mm_unpackhi_epi16(deltas, zero);
      low = _mm_add_epi32(low, _mm_slli_si128(low, 4));
      low = _mm_add_epi32(low, _mm_slli_si128(low, 8));
      high = _mm_add_epi32(high, _mm_slli_si128(high, 4));
      high = _mm_add_epi32(high, _mm_slli_si128(high, 8));
      low = _mm_add_epi32(low, base);
      high = _mm_add_epi32(high, _mm_shuffle_epi32(low, 0xFF));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(into), low);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(into + 4), high);
      base = _mm_shuffle_epi32(high, 0xFF);  // lanes past the items hold deltas of 0
    } else {
      __m128i values =
          _mm_or_si128(_mm_or_si128(_mm_and_si128(lanes, _mm_set1_epi32(0x7F)),
                                    _mm_srli_epi32(_mm_and_si128(lanes, _mm_set1_epi32(0x7F00)), 1)),
                       _mm_srli_epi32(_mm_and_si128(lanes, _mm_set1_epi32(0x7F0000)), 2));
      values = _mm_add_epi32(values, _mm_slli_si128(values, 4));
      values = _mm_add_epi32(values, _mm_slli_si128(values, 8));
      values = _mm_add_epi32(values, base);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(into), values);
      base = _mm_shuffle_epi32(values, 0xFF);
    }
    n += pattern.count;
    at += pattern.consumed;
  }
  return n + decodeBytewise(d, at, end, std::uint32_t(_mm_cvtsi128_si32(base)), out.subspan(n));
}
#endif

// Search time is mostly spent here: decodes the items that begin in d[begin, end) (`begin` is the first byte
// of an item, whatever its bit 7; every item that begins there ends by `end`), adding each delta to `sum` and
// writing the running sums to `out`; returns how many were written (at most out.size()). Both decoders read
// every byte alike, damaged ones too.
std::size_t decodeItems(Bytes d, std::size_t begin, std::size_t end, std::uint32_t sum,
                        std::span<std::int32_t> out) {
#if SORVANE_VECTOR_DECODER
  if (vectorDecoderRuns()) return decodeVectorised(d, begin, end, sum, out);
#endif
  return decodeBytewise(d, begin, end, sum, out);
}

}  // namespace

TPackedList TPackedList::createfromhits(const THits& hits) {
  TPackedList list;
  for (std::int32_t v : hits.values()) list.add(v);
  list.freeze();
  return list;
}

TPackedList TPackedList::createonrom(Bytes image, Bytes* rest) {
  TPackedList list;
  Bytes after = list.attachrom(image);
  if (rest) *rest = after;
  return list;
}

Bytes TPackedList::attachrom(Bytes image) {
  if (image.data() == nullptr || image.size() < 4) throw EEngineError("Error ROM pointer");
  const std::uint64_t n = loadU32(image, 0);
  const std::uint64_t skipBytes = 8 * (n / kSkipStride);
  if (skipBytes + n > image.size() - 4 || n > INT32_MAX) throw EEngineError("Error ROM pointer");
  romSkips_ = image.subspan(4, skipBytes);
  rom_ = image.subspan(4 + skipBytes, n);
  own_.clear();
  ownSkips_.clear();
  ownsData_ = false;
  readMode_ = true;
  if (!skipIndexesPossible()) throw EEngineError("Error ROM pointer");
  countItems();
  return image.subspan(4 + skipBytes + n);
}

void TPackedList::appendimage(std::vector<std::uint8_t>& out) const {
  const Bytes bytes = data(), entries = skips();
  appendU32(out, std::uint32_t(bytes.size()));
  out.insert(out.end(), entries.begin(), entries.end());
  out.insert(out.end(), bytes.begin(), bytes.end());
}

Bytes TPackedList::data() const {
  return ownsData_ ? Bytes(own_) : rom_;
}
Bytes TPackedList::skips() const {
  return ownsData_ ? Bytes(ownSkips_) : romSkips_;
}

// Every item takes at least one byte and the item of skip entry k begins before byte 512·k, so its index is
// at most 512·k. Counting and cursor moves start from these indexes; a larger one would carry them past the
// largest index (and the item count past the number of bytes).
bool TPackedList::skipIndexesPossible() const {
  for (std::uint32_t k = 1; k <= skipcount(); ++k)
    if (skipIndex(k) > kSkipStride * k) return false;
  return true;
}

void TPackedList::countItems() {
  if (skipcount() >= 3)
    jumpToSkip(skipcount());
  else
    rewind();
  // Each item is its first byte and the bytes with bit 7 set that follow it: counting the bytes that begin
  // items is decoding them without the arithmetic.
  const Bytes d = data();
  std::int32_t items = pos_ < d.size() ? 1 : 0;
  for (std::size_t p = pos_ + 1; p < d.size(); ++p) items += d[p] < 0x80;
  count_ = curIndex_ + items;
  rewind();
}

void TPackedList::appendDelta(std::uint32_t delta) {
  own_.push_back(std::uint8_t(delta & 0x7F));
  for (delta >>= 7; delta != 0; delta >>= 7) own_.push_back(std::uint8_t(0x80 | (delta & 0x7F)));
}

bool TPackedList::add(std::int32_t value) {
  if (readMode_) makewritable();
  if (value < lastAppended_) {
    if (OnOutOfOrder) OnOutOfOrder(*this);
    return false;
  }
  appendValue(value);
  return true;
}

void TPackedList::appendValue(std::int32_t value) {
  appendDelta(std::uint32_t(value) - std::uint32_t(lastAppended_));
  lastAppended_ = value;
  ++count_;
  if (own_.size() / kSkipStride > ownSkips_.size() / 8) {
    appendU32(ownSkips_, std::uint32_t(value));
    appendU32(ownSkips_, std::uint32_t(count_));
  }
}

void TPackedList::makewritable() {
  if (!readMode_) return;
  if (!ownsData_) {
    // Appending continues from the last stored value, so a copied image must know it.
    lastAppended_ = count_ > 0 ? valueat(count_) : 0;
    own_.assign(rom_.begin(), rom_.end());
    ownSkips_.assign(romSkips_.begin(), romSkips_.end());
    ownsData_ = true;
    rom_ = {};
    romSkips_ = {};
  }
  readMode_ = false;
}

void TPackedList::freeze() {
  if (readMode_) return;
  readMode_ = true;
  rewind();
}

void TPackedList::ensureReadable() {
  if (!readMode_) freeze();
}

void TPackedList::appendlist(TPackedList& other) {
  if (other.count() == 0) return;
  other.rewind();
  for (std::int32_t i = 0; i < other.count(); ++i) add(other.next());
  freeze();
}

void TPackedList::appendvalues(std::vector<std::int32_t>& out) const {
  const Bytes d = data();
  if (d.empty()) return;
  const std::size_t base = out.size();
  out.resize(base + d.size() + 1);  // an item takes at least one byte
  const std::size_t n = decodeItems(d, 0, d.size(), 0, std::span(out).subspan(base));
  out.resize(base + n);
}

std::uint32_t TPackedList::blockof(std::int32_t v, std::uint32_t from) const {
  // Block k ends with the item of skip entry k + 1; the last block ends with the list. Targets usually lie
  // a little ahead, so the search gallops from `from` before it halves.
  const std::uint32_t last = skipcount();
  const auto endsBelow = [&](std::uint32_t k) { return std::int32_t(skipValue(k + 1)) < v; };
  if (from > last) return blockcount();
  if (from == last || !endsBelow(from)) return from;
  std::uint32_t lo = from + 1, step = 1;  // endsBelow(lo - 1)
  std::uint32_t hi = lo;
  while (hi < last && endsBelow(hi)) {
    lo = hi + 1;
    step *= 2;
    hi = std::min(last, lo + step);
  }
  while (lo < hi) {  // the first block in [lo, hi] that does not end below v
    const std::uint32_t mid = lo + (hi - lo) / 2;
    if (endsBelow(mid))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

std::int32_t TPackedList::blockfirst(std::uint32_t k) const {
  const Bytes d = data();
  if (k > skipcount()) return -1;
  std::size_t begin = std::min<std::size_t>(kSkipStride * std::size_t(k), d.size());
  while (begin < d.size() && (d[begin] & 0x80)) ++begin;
  if (begin >= d.size()) return -1;
  std::size_t end = begin + 1;
  while (end < d.size() && (d[end] & 0x80)) ++end;
  std::int32_t value = -1;
  decodeItems(d, begin, end, blockbase(k), std::span(&value, 1));
  return value;
}

std::size_t TPackedList::decodeblock(std::uint32_t k, std::span<std::int32_t, kBlockItems> out) const {
  const Bytes d = data();
  if (k > skipcount() || d.empty()) return 0;
  std::size_t begin = std::min<std::size_t>(kSkipStride * k, d.size());
  while (begin < d.size() && (d[begin] & 0x80)) ++begin;
  // The block's last item is the one that begins before the next stride.
  std::size_t end = std::min<std::size_t>(kSkipStride * (std::size_t(k) + 1), d.size());
  while (end < d.size() && (d[end] & 0x80)) ++end;
  return decodeItems(d, begin, end, k == 0 ? 0 : skipValue(k), out);
}

bool TPackedList::assignvalues(std::span<const std::int32_t> values) {
  TPackedListWriter writer(values.size());
  if (!writer.put(values)) {
    clearValues();
    freeze();
    return false;
  }
  writer.finish(*this);
  return true;
}

// ---- TPackedListWriter ----

namespace {

// Each item is written as eight bytes in one store, of which the next item overwrites those past its end: the
// buffer keeps that much room beyond the data.
constexpr std::size_t kSlack = 8;

// By the number of significant bits of a delta: the bytes of its item (7 bits a byte, at least one byte).
constexpr std::array<std::uint8_t, 33> kItemLength = [] {
  std::array<std::uint8_t, 33> length{};
  for (std::size_t bits = 0; bits <= 32; ++bits) length[bits] = std::uint8_t(bits <= 7 ? 1 : (bits + 6) / 7);
  return length;
}();
// By an item's length: bit 7 set on each of its bytes after the first.
constexpr std::array<std::uint64_t, 6> kContinuation = {0, 0, 0x8000, 0x808000, 0x80808000, 0x8080808000};

}  // namespace

TPackedListWriter::TPackedListWriter(std::size_t expected)
    : bytes_(expected + expected / 2 + 2 * kSlack), nextSkip_(kSkipStride) {}

// The loop keeps its state in locals: every byte written through a byte pointer could otherwise alias the
// writer's fields and force them out to memory. An item's bytes are worked out without a branch on its
// size: lists of hits mix items of one and two bytes at random.
bool TPackedListWriter::put(std::span<const std::int32_t> values) {
  std::uint8_t* data = bytes_.data();
  std::size_t room = bytes_.size();
  std::size_t size = size_, nextSkip = nextSkip_;
  std::int32_t last = last_, count = count_;
  bool ascending = true;
  for (const std::int32_t value : values) {
    if (value < last) {
      ascending = false;
      break;
    }
    if (room - size < kSlack) {
      bytes_.resize(room * 2);
      data = bytes_.data();
      room = bytes_.size();
    }
    const std::uint32_t d = std::uint32_t(value) - std::uint32_t(last);
    const std::uint64_t groups = std::uint64_t(d & 0x7F) | std::uint64_t(d & 0x3F80) << 1 |
                                 std::uint64_t(d & 0x1FC000) << 2 | std::uint64_t(d & 0xFE00000) << 3 |
                                 std::uint64_t(d & 0xF0000000) << 4;
    const std::size_t length = kItemLength[std::size_t(std::bit_width(d))];
    storeU64(data + size, groups | kContinuation[length]);
    size += length;
    last = value;
    ++count;
    if (size >= nextSkip) {
      appendU32(skips_, std::uint32_t(value));
      appendU32(skips_, std::uint32_t(count));
      nextSkip = kSkipStride * (skips_.size() / 8 + 1);
    }
  }
  size_ = size;
  nextSkip_ = nextSkip;
  last_ = last;
  count_ = count;
  return ascending;
}

void TPackedListWriter::finish(TPackedList& list) {
  list.clearValues();
  bytes_.resize(size_);
  list.own_ = std::move(bytes_);
  list.ownSkips_ = std::move(skips_);
  list.lastAppended_ = last_;
  list.count_ = count_;
  list.freeze();
  *this = TPackedListWriter();
}

void TPackedList::clearValues() {
  own_.clear();
  ownSkips_.clear();
  ownsData_ = true;
  rom_ = {};
  romSkips_ = {};
  count_ = 0;
  lastAppended_ = 0;
  rewind();
  readMode_ = false;
}

void TPackedList::makeview(const TPackedList& other) {
  rom_ = other.data();
  romSkips_ = other.skips();
  own_.clear();
  ownSkips_.clear();
  ownsData_ = false;
  readMode_ = true;
  count_ = other.count_;
  lastAppended_ = other.lastAppended_;
  pos_ = other.pos_;
  curValue_ = other.curValue_;
  curIndex_ = other.curIndex_;
  bof_ = other.bof_;
  eof_ = other.eof_;
  gap = other.gap;
}

TPackedList TPackedList::Union(TPackedList& a, TPackedList& b) {
  TPackedList result;
  a.rewind();
  b.rewind();
  std::int32_t va = a.next();
  std::int32_t vb = b.next();
  while (!a.eof() || !b.eof()) {
    if (!a.eof() && (b.eof() || va <= vb)) {
      if (va >= 1) result.add(va);
      va = a.next();
    } else {
      if (vb >= 1) result.add(vb);
      vb = b.next();
    }
  }
  result.freeze();
  return result;
}

void TPackedList::rewind() {
  readMode_ = true;
  curValue_ = 0;
  curIndex_ = 0;
  bof_ = false;
  eof_ = false;
  pos_ = 0;
}

void TPackedList::decodeOne() {
  const Bytes d = data();
  std::uint32_t delta = d[pos_] & 0x7F;
  std::size_t p = pos_ + 1;
  // Groups beyond 32 bits only come from a damaged image; they are ignored rather than shifted out of range.
  for (unsigned shift = 7; p < d.size() && (d[p] & 0x80); ++p, shift += 7)
    if (shift < 32) delta += std::uint32_t(d[p] & 0x7F) << shift;
  pos_ = p;
  curValue_ = std::int32_t(std::uint32_t(curValue_) + delta);
  ++curIndex_;
}

std::int32_t TPackedList::next() {
  ensureReadable();
  if (pos_ >= data().size()) {
    eof_ = true;
    return 0;
  }
  bof_ = false;
  decodeOne();
  return curValue_;
}

std::int32_t TPackedList::prev() {
  ensureReadable();
  if (bof_) return curValue_;
  eof_ = false;
  if (pos_ == 0) {
    bof_ = true;
    return curValue_;
  }
  const Bytes d = data();
  std::size_t p = pos_;
  std::uint32_t delta = 0;
  do {
    --p;
    delta = (d[p] & 127) + delta * 128;
  } while (p > 0 && (d[p] & 0x80));
  pos_ = p;
  --curIndex_;
  curValue_ = std::int32_t(std::uint32_t(curValue_) - delta);
  if (p == 0) bof_ = true;
  return curValue_;
}

// The skip entries ascend in both fields; a binary search finds the last entry whose field is below target.
std::uint32_t TPackedList::lastSkipBelow(std::size_t field, std::int32_t target) const {
  std::uint32_t lo = 0, hi = skipcount();
  while (lo < hi) {
    const std::uint32_t mid = lo + (hi - lo) / 2;
    if (std::int32_t(loadU32(skips(), mid * 8 + field)) < target)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// The skip entries up to the cursor's stride of the data are for items up to the cursor's; the next one is
// for an item after it. When that one is not below the target, neither is any later one: the search of the
// skip entries would find no entry beyond the cursor, and the cursor decodes on from where it is. Cursors
// that read a list in order (lines one after another, positions ascending) so never search the entries.
bool TPackedList::noSkipBefore(std::size_t field, std::int32_t target) const {
  const std::size_t next = pos_ / kSkipStride + 1;
  return next > skipcount() || std::int32_t(loadU32(skips(), (next - 1) * 8 + field)) >= target;
}

void TPackedList::jumpToSkip(std::uint32_t k) {
  bof_ = false;
  eof_ = false;
  if (k == 0) {
    curValue_ = 0;
    curIndex_ = 0;
    pos_ = 0;
    return;
  }
  const Bytes d = data();
  curValue_ = std::int32_t(skipValue(k));
  curIndex_ = std::int32_t(skipIndex(k));
  pos_ = std::min<std::size_t>(kSkipStride * k, d.size());
  while (pos_ < d.size() && (d[pos_] & 0x80)) ++pos_;
}

std::int32_t TPackedList::valueat(std::int32_t i) {
  ensureReadable();
  if (i < 0 || i > count_) return -1;
  if (eof_) rewind();
  if (i == 0) {
    jumpToSkip(0);
    return 0;
  }
  if (curIndex_ == 0 || i < curIndex_ || !noSkipBefore(kIndexField, i)) {
    const std::uint32_t k = lastSkipBelow(kIndexField, i);
    if (curIndex_ == 0 || i < curIndex_ || (k > 0 && std::int32_t(skipIndex(k)) > curIndex_)) jumpToSkip(k);
  }
  while (curIndex_ < i && pos_ < data().size()) decodeOne();
  return curIndex_ == i ? curValue_ : -1;
}

std::int32_t TPackedList::seekafter(std::int32_t v) {
  ensureReadable();
  bof_ = false;
  if (eof_) rewind();
  if (v < curValue_ || !noSkipBefore(kValueField, v)) {
    const std::uint32_t k = lastSkipBelow(kValueField, v);
    if (v < curValue_) {
      jumpToSkip(k);
      if (curValue_ > v) return curValue_;
    } else if (k > 0 && std::int32_t(skipIndex(k)) > curIndex_) {
      jumpToSkip(k);
    }
  }
  const Bytes d = data();
  while (true) {
    if (pos_ >= d.size()) {
      eof_ = true;
      return curValue_;
    }
    decodeOne();
    if (curValue_ > v) return curValue_;
  }
}

std::int32_t TPackedList::valuebefore(std::int32_t v) {
  seekafter(v);
  if (curValue_ > v) prev();
  if (curValue_ == v) prev();
  if (curValue_ >= v) prev();
  return curValue_ <= v ? curValue_ : 0;
}

}  // namespace sorvane
