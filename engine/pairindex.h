#pragma once
// The pair index of a book: for every two tokens that stand side by side in it, the voffs at which the first
// stands with the second right after it; and for the pairs seen most often, the same for every third token
// that follows them. A phrase of common characters is then found from the short lists of its pairs and
// trigrams instead of the long lists of its characters. The index is derived from the book's token postings
// alone and kept in a file of its own in the cache folder (GetTempDir, engine/platform.h), never beside the
// book; a book without one (not built yet, or the cache wiped) is searched from its postings with the same
// results.
//
// The file is mapped and read in place. Every offset and count in it is checked before it is used, and it is
// used only with the very book file it was made from (same size, modification time and header bytes, same
// number of tokens). All integers are little-endian:
//
//   header (kHeaderSize bytes) | lists | firsts: indexed + 1 u32 | pairs: P × {u32 second, u32 ref}
//   | long pairs: L + 1 × {u32 pair, u32 first trigram} | trigrams: T × {u32 third, u32 ref}
//
// Tokens are numbered as the items of section "tokens"; only the first `indexed` of them (at most 65,534)
// are indexed. firsts[a] .. firsts[a + 1] are the pairs whose first token is a, ascending by second token.
// The long pairs, ascending by pair entry, are the pairs whose trigrams are kept; the trigrams of long pair
// k are entries first trigram(k) .. first trigram(k + 1), ascending by third token (the last long-pair entry
// only closes the last range). A ref with bit 31 set is the one voff of a pair or trigram seen once; any
// other is the offset, in the lists area, of a packed list (engine/lists.h) of its voffs.
//
// A book whose postings put two tokens at one voff, or whose lists do not ascend, gets no index: pairs found
// from its postings could then differ from pairs found from the index.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/bytes.h"
#include "engine/fileio.h"
#include "engine/lists.h"

namespace sorvane {

class TFileMapping;
class TSorvaneDB;

// What ties a pair index to one state of one book file.
struct TBookStamp {
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds since the epoch
  std::uint32_t headercrc = 0;
  std::uint32_t tokencount = 0;
  bool operator==(const TBookStamp&) const = default;
};

// The stamp of the book file as it was when the book was opened.
TBookStamp BookStamp(const TSorvaneDB& book);

class TPairIndex {
 public:
  static constexpr std::size_t kHeaderSize = 80;
  static constexpr std::array<char, 8> kMagic = {'S', 'V', 'P', 'A', 'I', 'R', 'S', '1'};
  static constexpr std::uint32_t kFormatVersion = 2;
  // Header fields: where each stands. The last is the CRC-32 (engine/crc32.h, register started at 0) of the
  // bytes before it; the stamp's four fields are the book's (TBookStamp).
  static constexpr std::size_t kVersionAt = 8, kIndexedAt = 12, kBookSizeAt = 16, kBookModifiedAt = 24,
                               kHeaderCrcAt = 32, kTokenCountAt = 36, kListsSizeAt = 40, kPairCountAt = 48,
                               kLongPairCountAt = 52, kTrigramCountAt = 56, kTrigramsFromAt = 60,
                               kChecksumAt = 76;
  // Token numbers from this on are not indexed.
  static constexpr std::uint32_t kMaxIndexed = 65534;
  // Pairs seen at least this often have their trigrams kept: shorter pair lists are cheap to intersect.
  static constexpr std::uint32_t kTrigramsFrom = 256;

  // The index in the file, when it is one and was made from the book file of the stamp; null otherwise (no
  // such file, another book's, an older state of the book, or a damaged file). Never throws for the file's
  // contents.
  static std::shared_ptr<const TPairIndex> Open(const std::filesystem::path& file, const TBookStamp& stamp);

  ~TPairIndex();
  TPairIndex(const TPairIndex&) = delete;
  TPairIndex& operator=(const TPairIndex&) = delete;

  // The voffs at which token `first` stands with token `second` right after it (numbers of section
  // "tokens"), ascending; empty when never. Nothing when the index does not hold these tokens or their entry
  // is damaged: the caller then reads the tokens' own postings. The list reads the index in place: it is
  // valid while the index is.
  std::optional<TPackedList> postings(std::int32_t first, std::int32_t second) const;
  // The same for three tokens in a row; also nothing when the first two are not seen often enough to have
  // their trigrams kept.
  std::optional<TPackedList> postings(std::int32_t first, std::int32_t second, std::int32_t third) const;
  // Pairs seen at least this often have their trigrams kept.
  std::uint32_t trigramsfrom() const { return trigramsFrom_; }
  // Lets go of the pages of the file that look-ups have brought into this process's memory, as
  // TSorvaneDB::releasepages does for its book.
  void releasepages() const;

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
  std::shared_ptr<const std::vector<std::uint8_t>> entries(Bytes table, std::uint32_t lo,
                                                           std::uint32_t hi) const;
  Found lookup(Bytes table, std::uint32_t lo, std::uint32_t hi, std::uint32_t key) const;
  Found findPair(std::int32_t first, std::int32_t second) const;
  // The voffs of an entry found: empty for kAbsent, nothing for kDamaged.
  std::optional<TPackedList> listOf(const Found& found) const;

  std::unique_ptr<TFileMapping> mapping_;
  TFileDescriptor fd_;
  // Parts of the mapping; the pairs and trigrams tables only give the places of their entries in the file.
  Bytes lists_, firsts_, pairs_, longPairs_, trigrams_;
  mutable std::mutex cacheMutex_;
  mutable std::unordered_map<std::uint64_t, std::shared_ptr<const std::vector<std::uint8_t>>> cache_;
  mutable std::size_t cacheBytes_ = 0;
  std::uint32_t indexed_ = 0;
  std::uint32_t trigramsFrom_ = 0;
};

// Writes the book's pair index to the file, with the trigrams of the pairs seen at least `trigramsFrom`
// times: built in memory token by token, written to a temporary file in the same folder and renamed over the
// file once it is complete and on disk. Returns false, and leaves nothing behind, when a stop is requested
// first or the book cannot have an index (see above). Throws EEngineError when the file cannot be written or
// the book's postings cannot be read.
bool WritePairIndex(const TSorvaneDB& book, const std::filesystem::path& file, std::stop_token stop = {},
                    std::uint32_t trigramsFrom = TPairIndex::kTrigramsFrom);

// What the pair indexes in the cache folder may take together.
constexpr std::uintmax_t kPairIndexesLimit = std::uintmax_t(2) << 30;

// The file that holds the pair index of the book file at the path, in the cache folder.
std::filesystem::path PairIndexFile(const std::filesystem::path& book);

// Keeps the cache folder's pair indexes (the folder of `keep`) within `limit` bytes together: the ones used
// longest ago are removed first, `keep` never. An index's last use is the time it was last attached or
// written.
void PrunePairIndexes(const std::filesystem::path& keep, std::uintmax_t limit = kPairIndexesLimit);

// The pair index a book has, shared with whoever attaches it later: a search takes the index as it starts,
// and a build finishing in the background attaches it when done.
class TPairSlot {
 public:
  std::shared_ptr<const TPairIndex> get() const {
    std::lock_guard lock(mutex_);
    return index_;
  }
  void set(std::shared_ptr<const TPairIndex> index) {
    std::lock_guard lock(mutex_);
    index_ = std::move(index);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const TPairIndex> index_;
};

// Attaches the book's pair index from the cache folder when one is there for this state of the file.
// Returns true when it did. Never throws.
bool AttachPairIndex(const TSorvaneDB& book);

// Builds missing pair indexes on a thread of its own, one book at a time, and attaches each to its book when
// done. The thread opens the book file anew and holds nothing of the caller's but the book's slot, so a book
// closed meanwhile costs nothing but the build.
class TPairIndexer {
 public:
  TPairIndexer();
  // Stops a build going on (its temporary file is removed) and waits for the thread.
  ~TPairIndexer();
  TPairIndexer(const TPairIndexer&) = delete;
  TPairIndexer& operator=(const TPairIndexer&) = delete;

  // Attaches the book's index at once when the cache has it; otherwise queues a build.
  void attach(const TSorvaneDB& book);
  // Waits until every queued build has ended (tests and benchmarks).
  void wait();

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::jthread thread_;
};

}  // namespace sorvane
