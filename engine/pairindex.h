#pragma once
// The pair index of a book: for every two tokens that stand side by side in it, the voffs at which the first
// stands with the second right after it; and for the pairs seen most often, the same for every third token
// that follows them. A phrase of common characters is then found from the short lists of its pairs and
// trigrams instead of the long lists of its characters. The index is derived from the book's token postings
// alone and kept in a file of its own in the cache folder (GetTempDir, engine/platform.h), never beside the
// book; a book without one (not built yet, or the cache wiped) is searched from its postings with the same
// results.
//
// The file is mapped and read in place. It is used only with the very book file it was made from: it carries
// the seal of the book's section "tokens" (engine/bookstamp.h). A damaged index never changes a result:
// every byte a look-up relies on is covered by a CRC-32C that is checked before the byte is used, each part
// when it is read (the header at the open, a range of directory entries when it is read in, a list when it is
// attached), and an index found damaged is dropped and its file removed, so that the book's next build makes
// it anew; the search goes on from the postings. Every offset and count is also checked before it is used.
// All integers are little-endian:
//
//   header (kHeaderSize bytes) | lists | firsts: indexed + 1 × {u32 first pair, u32 sum}
//   | pairs: P × {u32 second, u32 ref} | long pairs: L + 1 × {u32 pair, u32 first trigram, u32 sum}
//   | trigrams: T × {u32 third, u32 ref}
//
// Tokens are numbered as the items of section "tokens"; only the first `indexed` of them (at most 65,534)
// are indexed. firsts[a] .. firsts[a + 1] are the pairs whose first token is a, ascending by second token.
// The long pairs, ascending by pair entry, are the pairs whose trigrams are kept; the trigrams of long pair
// k are entries first trigram(k) .. first trigram(k + 1), ascending by third token (the last long-pair entry
// only closes the last range). A ref with bit 31 set is the one voff of a pair or trigram seen once; any
// other is the offset, in the lists area, of a list: the CRC-32C of its image, then the image, a packed list
// (engine/lists.h) of its voffs. The sum of a range of entries (RangeSum) is kept with the entry that opens
// it: in firsts[a] for the pairs of token a, in long pair k for its trigrams (the closing entries hold 0).
//
// A book whose postings put two tokens at one voff, or whose lists do not ascend, gets no index: pairs found
// from its postings could then differ from pairs found from the index.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/bookstamp.h"
#include "engine/bytes.h"
#include "engine/fileio.h"
#include "engine/lists.h"

namespace sorvane {

class TFileMapping;
class TSorvaneDB;

// The part of a book its pair index is made from.
inline constexpr std::array<std::u16string_view, 1> kPairIndexParts{u"tokens"};

class TPairIndex {
 public:
  static constexpr std::size_t kHeaderSize = 128;
  static constexpr std::array<char, 8> kMagic = {'S', 'V', 'P', 'A', 'I', 'R', 'S', '1'};
  static constexpr std::uint32_t kFormatVersion = 3;
  // Header fields: where each stands. The last is the CRC-32C of the bytes before it; the seal is the book's
  // (TBookSeal, kSize bytes); the bytes between the trigrams' threshold and the checksum are 0.
  static constexpr std::size_t kVersionAt = 8, kIndexedAt = 12, kSealAt = 16, kListsSizeAt = 72,
                               kPairCountAt = 80, kLongPairCountAt = 84, kTrigramCountAt = 88,
                               kTrigramsFromAt = 92, kChecksumAt = 124;
  // Bytes of an entry of each table.
  static constexpr std::size_t kFirstSize = 8, kEntrySize = 8, kLongPairSize = 12;
  // A ref with this bit holds the one voff of its pair or trigram in the other bits.
  static constexpr std::uint32_t kSingle = 0x80000000u;
  // Token numbers from this on are not indexed.
  static constexpr std::uint32_t kMaxIndexed = 65534;
  // Pairs seen at least this often have their trigrams kept: shorter pair lists are cheap to intersect.
  static constexpr std::uint32_t kTrigramsFrom = 256;

  // The index in the file, when it is one and was made from this book file as it is (engine/bookstamp.h,
  // checked as `check` says); null otherwise (no such file, another book's, another state of the book, a
  // damaged header, or one that cannot be proven at once to belong). Never throws for the file's contents.
  static std::shared_ptr<const TPairIndex> Open(const std::filesystem::path& file, const TSorvaneDB& book,
                                                TSealCheck check = TSealCheck::kAtOnce);

  // The sum of a range of directory entries: the CRC-32C of the entries' bytes followed by the key that owns
  // them (first token, or pair entry), lo and hi, as u32.
  static std::uint32_t RangeSum(std::uint32_t key, std::uint32_t lo, std::uint32_t hi, Bytes entries);
  // The same from the CRC-32C of the entries' bytes, for a writer that sums them as it writes them.
  static std::uint32_t CloseRangeSum(std::uint32_t entries, std::uint32_t key, std::uint32_t lo,
                                     std::uint32_t hi);

  ~TPairIndex();
  TPairIndex(const TPairIndex&) = delete;
  TPairIndex& operator=(const TPairIndex&) = delete;

  // The voffs at which token `first` stands with token `second` right after it (numbers of section
  // "tokens"), ascending; empty when never. Nothing when the index does not hold these tokens or a part of it
  // that the look-up reads is damaged (the index is then marked damaged): the caller then reads the tokens'
  // own postings. The list reads the index in place: it is
  // valid while the index is.
  std::optional<TPackedList> postings(std::int32_t first, std::int32_t second) const;
  // The same for three tokens in a row; also nothing when the first two are not seen often enough to have
  // their trigrams kept.
  std::optional<TPackedList> postings(std::int32_t first, std::int32_t second, std::int32_t third) const;
  // Pairs seen at least this often have their trigrams kept.
  std::uint32_t trigramsfrom() const { return trigramsFrom_; }
  // True once a look-up has found a part of the index damaged (it then answered nothing for it); the file has
  // then been removed.
  bool damaged() const { return damaged_.load(std::memory_order_acquire); }

 private:
  // What a look-up in a table of entries finds besides an entry's index.
  static constexpr std::int64_t kAbsent = -1, kDamaged = -2;

  TPairIndex() = default;
  bool indexes(std::int32_t token) const { return token >= 0 && std::uint32_t(token) < indexed_; }
  // The entry of the key among entries lo .. hi - 1 of the table (ascending by key).
  static std::int64_t findKey(Bytes table, std::uint32_t lo, std::uint32_t hi, std::uint32_t key);
  // An entry found in a table: its index (or kAbsent, kDamaged) and reference.
  struct Found {
    std::int64_t entry = kDamaged;
    std::uint32_t ref = 0;
  };
  // The directory tables (pairs and trigrams) are read through the descriptor, a range at a time, and the
  // ranges kept in memory: mapped, each look-up would bring some 64 KB of the table around it into the
  // process (the system maps the pages around a touched one), and look-ups land all over the tables.
  // A range of entries comes in only when its sum, kept by its owner, is right.
  struct Range {
    std::uint32_t owner = 0, lo = 0, hi = 0, sum = 0;
  };
  std::shared_ptr<const std::vector<std::uint8_t>> entries(Bytes table, const Range& range) const;
  Found lookup(Bytes table, const Range& range, std::uint32_t key) const;
  Found findPair(std::int32_t first, std::int32_t second) const;
  // The voffs of an entry found: empty for kAbsent, nothing for kDamaged or a list whose sum is wrong.
  std::optional<TPackedList> listOf(const Found& found) const;
  // Marks the index damaged and removes its file (unless another has been put in its place since).
  void setDamaged() const;

  std::unique_ptr<TFileMapping> mapping_;
  TFileDescriptor fd_;
  std::filesystem::path file_;
  mutable std::atomic<bool> damaged_{false};
  // Parts of the mapping; the pairs and trigrams tables only give the places of their entries in the file.
  Bytes lists_, firsts_, pairs_, longPairs_, trigrams_;
  mutable std::mutex cacheMutex_;
  mutable std::unordered_map<std::uint64_t, std::shared_ptr<const std::vector<std::uint8_t>>> cache_;
  mutable std::size_t cacheBytes_ = 0;
  std::uint32_t indexed_ = 0;
  std::uint32_t trigramsFrom_ = 0;
};

// Writes the book's pair index to the file, with the trigrams of the pairs seen at least `trigramsFrom`
// times, sealed with the book's seal; written to a temporary file in the same folder and renamed over the
// file once it is complete and on disk (a build cut short never stands under the file's name). The build
// takes some 64 MB of memory at most, whatever the book's size (engine/pairbuild.cpp): it goes through the
// book's voffs in windows, as long as that allows, and a book of several windows is merged from scratch
// files in the folder; `windowVoffs`, when above 0, sets their length instead (tests build small books in
// many windows). Returns false, and leaves nothing behind, when a stop is requested first, the book cannot
// have an index (see above) or its file is no longer the one opened. Throws EEngineError when a file cannot
// be written or the book's postings cannot be read.
bool WritePairIndex(const TSorvaneDB& book, const std::filesystem::path& file, std::stop_token stop = {},
                    std::uint32_t trigramsFrom = TPairIndex::kTrigramsFrom, std::int64_t windowVoffs = 0);

// What the pair indexes in the cache folder may take together.
constexpr std::uintmax_t kPairIndexesLimit = std::uintmax_t(2) << 30;

// The file that holds the pair index of the book file at the path, in the cache folder.
std::filesystem::path PairIndexFile(const std::filesystem::path& book);

// Keeps the cache folder's pair indexes (the folder of `keep`) within `limit` bytes together: the ones used
// longest ago are removed first, `keep` never. An index's last use is the time it was last attached or
// written.
void PrunePairIndexes(const std::filesystem::path& keep, std::uintmax_t limit = kPairIndexesLimit);

// The pair index a book has, shared with whoever attaches it later: a search takes the index as it starts,
// and a build finishing in the background attaches it when done. An index found damaged is dropped at the
// next get(), which then asks for a new one (setrebuild).
class TPairSlot {
 public:
  std::shared_ptr<const TPairIndex> get() const;
  void set(std::shared_ptr<const TPairIndex> index);
  // What get() calls, on its thread and outside the slot's lock, when it drops a damaged index.
  void setrebuild(std::function<void()> rebuild);

 private:
  mutable std::mutex mutex_;
  mutable std::shared_ptr<const TPairIndex> index_;
  std::function<void()> rebuild_;
};

// Attaches the book's pair index from the cache folder when one is there that is known at once to belong to
// this state of the file (engine/bookstamp.h, TSealCheck::kAtOnce). Returns true when it did. Never throws.
bool AttachPairIndex(const TSorvaneDB& book);

// Builds missing pair indexes on a thread of its own, one book at a time, and attaches each to its book when
// done; an index whose seal only the book's contents can prove is proven there first, and one found damaged
// later is built anew. The thread opens the book file anew and holds nothing of the caller's but the book's
// slot, so a book closed meanwhile costs nothing but the build.
class TPairIndexer {
 public:
  TPairIndexer();
  // Stops a build going on (its temporary file is removed) and waits for the thread.
  ~TPairIndexer();
  TPairIndexer(const TPairIndexer&) = delete;
  TPairIndexer& operator=(const TPairIndexer&) = delete;

  // Attaches the book's index at once when the cache has one known to be the book's; otherwise queues the
  // proof or the build.
  void attach(const TSorvaneDB& book);
  // Waits until every queued build has ended (tests and benchmarks).
  void wait();

  // The queue the thread works through (defined with it).
  struct State;

 private:
  std::shared_ptr<State> state_;
  std::jthread thread_;
};

}  // namespace sorvane
