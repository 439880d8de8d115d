#pragma once
// The pair index of a book: for every two tokens that stand side by side in it, the voffs at which the first
// stands with the second right after it; and for the pairs seen most often, the same for every third token
// that follows them. A phrase of common characters is then found from the short lists of its pairs and
// trigrams instead of the long lists of its characters. The index is derived from the book's token postings
// alone and kept in a file of its own in the cache folder (GetTempDir, engine/platform.h), never beside the
// book; a book without one (not built yet, or the cache wiped) is searched from its postings with the same
// results. Nothing in the cache folder is followed as a link, to read, write, time or remove a file: a link
// found at an index's name is removed (the link alone) and the index built anew.
//
// The file is mapped and read in place. It is used only with the very book file it was made from: it carries
// the seal of the book's section "tokens" (engine/bookstamp.h). A damaged index never changes a result: the
// body is covered block by block (kBlockSize bytes from its start, the last one shorter) by the CRC-32C sums
// at the end of the file, and a block's sum is checked the first time a look-up reads a byte of it, before
// the byte is used. An index found damaged answers nothing for that look-up, is dropped and its file
// removed, so that the book's next build makes it anew; the search goes on from the postings. A file cut
// short while it is mapped may read as zeros where sums were already found right: a search that finds it so
// is made again from the postings, and the index is dropped and built anew. The sums need no sum of their
// own: a damaged sum only makes its block read as damaged. Every offset and count is also checked before it
// is used. All integers are little-endian:
//
//   header (kHeaderSize bytes, its own CRC-32C last)
//   body:  lists | firsts: indexed + 1 × u32 | pairs: P × {u32 second, u32 ref}
//          | long pairs: L + 1 × {u32 pair, u32 first trigram} | trigrams: T × {u32 third, u32 ref}
//   sums:  one u32 per block of the body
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
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

#include "engine/bookstamp.h"
#include "engine/bytes.h"
#include "engine/fileio.h"
#include "engine/job.h"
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
  static constexpr std::uint32_t kFormatVersion = 4;
  // Header fields: where each stands. The last is the CRC-32C of the bytes before it; the seal is the book's
  // (TBookSeal, kSize bytes); the bytes between the trigrams' threshold and the checksum are 0.
  static constexpr std::size_t kVersionAt = 8, kIndexedAt = 12, kSealAt = 16, kListsSizeAt = 72,
                               kPairCountAt = 80, kLongPairCountAt = 84, kTrigramCountAt = 88,
                               kTrigramsFromAt = 92, kChecksumAt = 124;
  // Bytes of an entry of each table.
  static constexpr std::size_t kFirstSize = 4, kEntrySize = 8, kLongPairSize = 8;
  // Bytes of the body that one sum covers.
  static constexpr std::size_t kBlockSize = 4096;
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

  ~TPairIndex();
  TPairIndex(const TPairIndex&) = delete;
  TPairIndex& operator=(const TPairIndex&) = delete;

  // The voffs at which token `first` stands with token `second` right after it (numbers of section
  // "tokens"), ascending; empty when never. Nothing when the index does not hold these tokens or a block
  // that the look-up reads is damaged (the index is then marked damaged): the caller then reads the tokens'
  // own postings. The list reads the index in place: it is valid while the index is.
  std::optional<TPackedList> postings(std::int32_t first, std::int32_t second) const;
  // The same for three tokens in a row; also nothing when the first two are not seen often enough to have
  // their trigrams kept.
  std::optional<TPackedList> postings(std::int32_t first, std::int32_t second, std::int32_t third) const;

  // The same in two steps, for a caller that finds several pairs and trigrams before it reads the voffs of
  // some of them: where the voffs stand, found from the directory alone, and then the voffs.
  struct TFound {
    enum class Kind { kNever, kOnce, kList };  // never side by side, once, or a list of voffs
    Kind kind = Kind::kNever;
    std::uint32_t ref = 0;  // the one voff, or the offset of the list
  };
  std::optional<TFound> find(std::int32_t first, std::int32_t second) const;
  std::optional<TFound> find(std::int32_t first, std::int32_t second, std::int32_t third) const;
  std::optional<TPackedList> voffs(const TFound& found) const;
  // Pairs seen at least this often have their trigrams kept.
  std::uint32_t trigramsfrom() const { return trigramsFrom_; }
  // Lets go of the pages of the file that look-ups have brought into this process's memory, as
  // TSorvaneDB::releasepages does for its book.
  void releasepages() const;
  // True once a look-up has found a part of the index damaged (it then answered nothing for it); the file has
  // then been removed.
  bool damaged() const { return damaged_.load(std::memory_order_acquire); }
  // True when the index's file has been cut short under the reader since it was mapped (truncated by another
  // program, say): what look-ups read may then have been zeros in place of the lost part, which no sum of a
  // block checked before shows. The index is then marked damaged. A search asks once it is done, and is made
  // again from the postings when so.
  bool cutshort() const;

 private:
  // What a look-up in a table of entries finds besides an entry's index: no such entry, a damaged block, or
  // (for a trigram) a pair whose trigrams are not kept.
  static constexpr std::int64_t kAbsent = -1, kDamaged = -2, kNotKept = -3;

  TPairIndex() = default;
  bool indexes(std::int32_t token) const { return token >= 0 && std::uint32_t(token) < indexed_; }
  // True when the bytes, a part of the body, may be used: every block they touch has its sum right (a block
  // found right is remembered). Marks the index damaged when one has not.
  bool checked(Bytes part) const;
  // Lets go of the pages of the file that look-ups have brought into the process, and of what they checked.
  void release() const;
  // The entry of the key among entries lo .. hi - 1 of a table of `size`-byte entries ascending by key; each
  // entry read checked first.
  std::int64_t findKey(Bytes table, std::size_t size, std::uint32_t lo, std::uint32_t hi,
                       std::uint32_t key) const;
  // An entry found in a table: its index (or kAbsent, kDamaged, kNotKept) and reference.
  struct Found {
    std::int64_t entry = kDamaged;
    std::uint32_t ref = 0;
  };
  // The entry of the key among entries lo .. hi - 1 of the pairs or trigrams table.
  Found lookup(Bytes table, std::uint32_t lo, std::uint32_t hi, std::uint32_t key) const;
  Found findPair(std::int32_t first, std::int32_t second) const;
  Found findTrigram(std::int32_t first, std::int32_t second, std::int32_t third) const;
  // What the caller is told of an entry found: nothing for a damaged block or trigrams not kept.
  static std::optional<TFound> where(const Found& found);
  // Marks the index damaged and removes its file (unless another has been put in its place since).
  void setDamaged() const;

  std::unique_ptr<TFileMapping> mapping_;
  mutable std::atomic<bool> damaged_{false};
  // Parts of the mapping: the body and its sums, and the body's tables.
  Bytes body_, sums_;
  Bytes lists_, firsts_, pairs_, longPairs_, trigrams_;
  // A bit per block of the body whose sum has been found right, and how many are set.
  std::unique_ptr<std::atomic<std::uint64_t>[]> checked_;
  mutable std::atomic<std::size_t> checkedCount_{0};
  std::uint32_t indexed_ = 0;
  std::uint32_t trigramsFrom_ = 0;
};

// Writes the book's pair index to the file, with the trigrams of the pairs seen at least `trigramsFrom`
// times, sealed with the book's seal; written to a temporary file in the same folder and renamed over the
// file once it is complete and on disk (a build cut short never stands under the file's name); a symbolic
// link at the file's name is replaced, never written through. The build takes some 64 MB of memory at most,
// whatever the book's size (engine/pairbuild.cpp): it goes through the book's voffs in windows, as long as
// that allows, and a book of several windows is merged from scratch files in the folder; `windowVoffs`, when
// above 0, sets their length instead (tests build small books in many windows). Returns false, and leaves
// nothing behind, when a stop is requested first, the book cannot have an index (see above) or its file is
// no longer the one opened. Throws EEngineError when a file cannot be written or the book's postings cannot
// be read.
bool WritePairIndex(const TSorvaneDB& book, const std::filesystem::path& file, std::stop_token stop = {},
                    std::uint32_t trigramsFrom = TPairIndex::kTrigramsFrom, std::int64_t windowVoffs = 0);

// What the pair indexes and the plain copies of texts (engine/plaintext.h) in the cache folder may take
// together.
constexpr std::uintmax_t kPairIndexesLimit = std::uintmax_t(2) << 30;

// The file that holds the pair index of the book file at the path, in the cache folder.
std::filesystem::path PairIndexFile(const std::filesystem::path& book);

// Keeps the cache folder's pair indexes and plain copies of texts (the folder of `keep`) within `limit` bytes
// together: the ones used longest ago are removed first, `keep` never. A file's last use is its modification
// time, set when it is attached or written. Links among them are removed, what they name never counted.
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

// Builds missing pair indexes as a job of its own (engine/job.h), one book at a time, and attaches each to
// its book when done; an index whose seal only the book's contents can prove is proven there first, and one
// found damaged later is built anew. Then it makes the plain copy of the book's text when it is missing
// (engine/plaintext.h). The thread opens the book file anew and holds nothing of the caller's but the book's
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
  TJobThread thread_;
};

}  // namespace sorvane
