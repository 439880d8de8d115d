/*
 * Opens and queries a book's pair index, and builds missing ones on a background thread. Open maps
 * the file, checks its header, the sizes of its areas against the file size and the seal against
 * the book, then cuts the body into lists, firsts, pairs, long pairs and trigrams. A look-up goes
 * from the first token's range in firsts to a binary search of pairs by second token; a trigram
 * also searches long pairs by pair entry number, then trigrams by third token. Each body block is
 * checked once against its CRC-32C sum before it is read. Damage marks the index damaged, and
 * TPairSlot::get then drops it and runs its rebuild callback, which queues a TPairIndexer job.
 */
#include "engine/pairindex.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>

#include "engine/crc32.h"
#include "engine/errors.h"
#include "engine/fileio.h"
#include "engine/filemapping.h"
#include "engine/plaintext.h"
#include "engine/platform.h"
#include "engine/vdb.h"

namespace sorvane {

namespace {

using Index = TPairIndex;

}  // namespace

TPairIndex::~TPairIndex() = default;

void TPairIndex::releasepages() const {
  if (mapping_) mapping_->release();
}

std::shared_ptr<const TPairIndex> TPairIndex::Open(const std::filesystem::path& file, const TSorvaneDB& book,
                                                   TSealCheck check) {
  std::unique_ptr<TFileMapping> mapping = MapCacheFile(file);
  if (!mapping) return nullptr;
  const Bytes bytes = mapping->bytes();
  if (bytes.size() < kHeaderSize || !std::equal(Index::kMagic.begin(), Index::kMagic.end(), bytes.begin()) ||
      loadU32(bytes, Index::kVersionAt) != Index::kFormatVersion ||
      crc32c(bytes.first(Index::kChecksumAt)) != loadU32(bytes, Index::kChecksumAt))
    return nullptr;
  const std::uint32_t indexed = loadU32(bytes, Index::kIndexedAt);
  const std::uint64_t listsSize = loadU64(bytes, Index::kListsSizeAt);
  // Firsts holds indexed + 1 entries: the last closes the final token's range of pairs. Long pairs
  // also has one closing entry, the pair and trigram counts the writer appends.
  const std::uint64_t firstsSize = kFirstSize * (std::uint64_t(indexed) + 1);
  const std::uint64_t pairsSize = kEntrySize * std::uint64_t(loadU32(bytes, Index::kPairCountAt));
  const std::uint64_t longPairsSize =
      kLongPairSize * (std::uint64_t(loadU32(bytes, Index::kLongPairCountAt)) + 1);
  const std::uint64_t trigramsSize = kEntrySize * std::uint64_t(loadU32(bytes, Index::kTrigramCountAt));
  const std::uint64_t bodySize = listsSize + firstsSize + pairsSize + longPairsSize + trigramsSize;
  // One 4-byte sum per block, the last block possibly short: a body two and a half blocks long has
  // three sums, 12 bytes, and the file must end exactly there.
  const std::uint64_t blocks = (bodySize + kBlockSize - 1) / kBlockSize;
  // List references must stay below the kSingle flag bit, so a lists area reaching it cannot be
  // addressed.
  if (indexed > kMaxIndexed || indexed > std::uint32_t(book.tokens().count()) || listsSize >= kSingle ||
      bytes.size() != kHeaderSize + bodySize + 4 * blocks)
    return nullptr;
  if (!BelongsToBook(TBookSeal::read(bytes.subspan(kSealAt, TBookSeal::kSize)), book, kPairIndexParts, check))
    return nullptr;
  std::shared_ptr<TPairIndex> index(new TPairIndex);
  index->body_ = bytes.subspan(kHeaderSize, std::size_t(bodySize));
  index->sums_ = bytes.subspan(kHeaderSize + std::size_t(bodySize));
  Bytes rest = index->body_;
  const auto take = [&rest](std::uint64_t size) {
    const Bytes part = rest.first(std::size_t(size));
    rest = rest.subspan(std::size_t(size));
    return part;
  };
  index->lists_ = take(listsSize);
  index->firsts_ = take(firstsSize);
  index->pairs_ = take(pairsSize);
  index->longPairs_ = take(longPairsSize);
  index->trigrams_ = take(trigramsSize);
  // One bit per block; blocks / 64 + 1 words keeps word blocks / 64 in range even when blocks is a
  // multiple of 64.
  index->checked_ = std::make_unique<std::atomic<std::uint64_t>[]>(std::size_t(blocks / 64 + 1));
  index->indexed_ = indexed;
  index->trigramsFrom_ = loadU32(bytes, Index::kTrigramsFromAt);
  index->mapping_ = std::move(mapping);
  // Every look-up reads the directory of its first token, a trigram's also the long pairs, and each block
  // read its sum: a few hundred KB spread over the file, which a query's first run would otherwise bring in
  // one page fault at a time.
  for (const Bytes part : {index->firsts_, index->longPairs_, index->sums_}) index->mapping_->populate(part);
  return index;
}

void TPairIndex::setDamaged() const {
  // The exchange makes only the first caller across threads ask the mapping to remove the file.
  if (!damaged_.exchange(true, std::memory_order_acq_rel)) mapping_->removeFromDisk();
}

bool TPairIndex::cutshort() const {
  // Returns true, with the index marked damaged, only when the mapping reports cutShort.
  if (!mapping_->cutShort()) return false;
  setDamaged();
  return true;
}

// Checks each block that part overlaps, counted from body_, unless its bit is set. A part starting
// one byte before a block's end and two bytes long checks both blocks. Block b's sum is at byte 4
// * b of sums_.
bool TPairIndex::checked(Bytes part) const {
  if (part.empty()) return true;
  const std::size_t from = std::size_t(part.data() - body_.data());
  const std::size_t last = (from + part.size() - 1) / kBlockSize;
  for (std::size_t block = from / kBlockSize; block <= last; ++block) {
    std::atomic<std::uint64_t>& word = checked_[block / 64];
    const std::uint64_t bit = std::uint64_t(1) << (block % 64);
    if (word.load(std::memory_order_acquire) & bit) continue;
    const std::size_t at = block * kBlockSize;
    if (crc32c(body_.subspan(at, std::min(kBlockSize, body_.size() - at))) != loadU32(sums_, 4 * block)) {
      setDamaged();
      return false;
    }
    // The pages around each block read stay in the process: past a bound they are let go of, and the blocks
    // checked again when next read.
    constexpr std::size_t kHeldBlocks = 2048;
    // fetch_or returns the old word, so a block checked by two threads at once is counted once.
    // The 2049th counted block clears every bit and lets go of the pages.
    if (!(word.fetch_or(bit, std::memory_order_acq_rel) & bit) &&
        checkedCount_.fetch_add(1, std::memory_order_relaxed) + 1 > kHeldBlocks)
      release();
  }
  return true;
}

void TPairIndex::release() const {
  checkedCount_.store(0, std::memory_order_relaxed);
  // Covers every word Open allocated, since body_.size() / kBlockSize never exceeds the rounded-up
  // block count.
  for (std::size_t i = 0; i <= body_.size() / kBlockSize / 64; ++i)
    checked_[i].store(0, std::memory_order_release);
  mapping_->release();
}

// Lower-bound search over entries of `size` bytes keyed by their first u32, among entries lo to hi
// - 1. Keys 3, 5, 9 with key 5: mid 1 gives hi 1, mid 0 gives lo 1, so entry 1. A range past the
// table marks the index damaged.
std::int64_t TPairIndex::findKey(Bytes table, std::size_t size, std::uint32_t lo, std::uint32_t hi,
                                 std::uint32_t key) const {
  if (lo > hi || hi > table.size() / size) {
    setDamaged();
    return kDamaged;
  }
  const auto entry = [&](std::uint32_t i) { return table.subspan(size * i, size); };
  const std::uint32_t end = hi;
  while (lo < hi) {
    const std::uint32_t mid = lo + (hi - lo) / 2;
    if (!checked(entry(mid))) return kDamaged;
    if (loadU32(entry(mid), 0) < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo == end) return kAbsent;
  if (!checked(entry(lo))) return kDamaged;
  return loadU32(entry(lo), 0) == key ? std::int64_t(lo) : kAbsent;
}

TPairIndex::Found TPairIndex::lookup(Bytes table, std::uint32_t lo, std::uint32_t hi,
                                     std::uint32_t key) const {
  const std::int64_t at = findKey(table, kEntrySize, lo, hi, key);
  if (at < 0) return {at, 0};
  // The reference is the entry's second u32; negative results pass on with reference 0.
  return {at, loadU32(table, kEntrySize * std::size_t(at) + 4)};
}

// kAbsent gives an empty TFound and any other negative entry, such as kDamaged, gives nullopt.
// Otherwise the kSingle bit tells a single voff held in the reference from an offset into the
// lists area.
std::optional<TPairIndex::TFound> TPairIndex::where(const Found& found) {
  if (found.entry == kAbsent) return TFound{};
  if (found.entry < 0) return std::nullopt;
  return TFound{found.ref & kSingle ? TFound::Kind::kOnce : TFound::Kind::kList, found.ref & ~kSingle};
}

std::optional<TPackedList> TPairIndex::voffs(const TFound& found) const {
  TPackedList list;
  switch (found.kind) {
    case TFound::Kind::kNever:
      list.freeze();
      return list;
    case TFound::Kind::kOnce: {
      const std::int32_t voff = std::int32_t(found.ref);
      list.assignvalues(std::span(&voff, 1));
      return list;
    }
    case TFound::Kind::kList:
      break;
  }
  // The list's extent, from its data size, is checked before the list is read.
  if (found.ref < lists_.size() && lists_.size() - found.ref >= 4 && checked(lists_.subspan(found.ref, 4))) {
    const std::uint64_t data = loadU32(lists_, found.ref);
    const std::uint64_t size = 4 + 8 * (data / 512) + data;
    if (size <= lists_.size() - found.ref) {
      if (!checked(lists_.subspan(found.ref, std::size_t(size)))) return std::nullopt;
      // A list that fails to attach counts as damage like a bad extent.
      try {
        list.attachrom(lists_.subspan(found.ref, std::size_t(size)));
        return list;
      } catch (const EEngineError&) {
      }
    }
  }
  setDamaged();
  return std::nullopt;
}

TPairIndex::Found TPairIndex::findPair(std::int32_t first, std::int32_t second) const {
  // Entries first and first + 1 of firsts bound the pair entries of the first token; find ensures
  // first is indexed.
  const Bytes range = firsts_.subspan(kFirstSize * std::size_t(first), 2 * kFirstSize);
  if (!checked(range)) return {kDamaged, 0};
  return lookup(pairs_, loadU32(range, 0), loadU32(range, kFirstSize), std::uint32_t(second));
}

TPairIndex::Found TPairIndex::findTrigram(std::int32_t first, std::int32_t second, std::int32_t third) const {
  const Found pair = findPair(first, second);
  if (pair.entry < 0) return pair;  // a pair never seen has no trigrams either
  // A damaged long-pair table at worst hides a pair's trigrams (the pair's own list then serves) or is found
  // out by its sums.
  const std::uint32_t longCount = std::uint32_t(longPairs_.size() / kLongPairSize - 1);
  const std::int64_t k = findKey(longPairs_, kLongPairSize, 0, longCount, std::uint32_t(pair.entry));
  if (k == kAbsent) return {kNotKept, 0};  // a pair too rare to have its trigrams kept
  if (k < 0) return {kDamaged, 0};
  const Bytes range = longPairs_.subspan(kLongPairSize * std::size_t(k), 2 * kLongPairSize);
  if (!checked(range)) return {kDamaged, 0};
  return lookup(trigrams_, loadU32(range, 4), loadU32(range, kLongPairSize + 4), std::uint32_t(third));
}

std::optional<TPairIndex::TFound> TPairIndex::find(std::int32_t first, std::int32_t second) const {
  // An unindexed token gives nullopt, as damage does.
  if (!indexes(first) || !indexes(second)) return std::nullopt;
  return where(findPair(first, second));
}

std::optional<TPairIndex::TFound> TPairIndex::find(std::int32_t first, std::int32_t second,
                                                   std::int32_t third) const {
  if (!indexes(first) || !indexes(second) || !indexes(third)) return std::nullopt;
  return where(findTrigram(first, second, third));
}

std::optional<TPackedList> TPairIndex::postings(std::int32_t first, std::int32_t second) const {
  const std::optional<TFound> found = find(first, second);
  return found ? voffs(*found) : std::nullopt;
}

std::optional<TPackedList> TPairIndex::postings(std::int32_t first, std::int32_t second,
                                                std::int32_t third) const {
  const std::optional<TFound> found = find(first, second, third);
  return found ? voffs(*found) : std::nullopt;
}

std::filesystem::path PairIndexFile(const std::filesystem::path& book) {
  const std::filesystem::path folder = GetTempDir() / "pairs";
  if (!MakeCacheFolder(folder)) throw EEngineError("Cannot create folder " + folder.string());
  std::error_code ec;
  // Different paths to one book give one file; when canonicalisation fails the given path is
  // hashed.
  const std::filesystem::path real = std::filesystem::weakly_canonical(book, ec);
  return folder / (nameHash((ec ? book : real).string()) + ".pairs");
}

std::shared_ptr<const TPairIndex> TPairSlot::get() const {
  std::function<void()> rebuild;
  std::shared_ptr<const TPairIndex> index;
  {
    std::lock_guard lock(mutex_);
    // The damaged index is dropped under the lock, but rebuild runs outside it, so the caller gets
    // no index while the rebuild is queued.
    if (!index_ || !index_->damaged()) return index_;
    index_.reset();
    rebuild = rebuild_;
  }
  if (rebuild) rebuild();
  return index;
}

void TPairSlot::set(std::shared_ptr<const TPairIndex> index) {
  std::lock_guard lock(mutex_);
  index_ = std::move(index);
}

void TPairSlot::setrebuild(std::function<void()> rebuild) {
  std::lock_guard lock(mutex_);
  rebuild_ = std::move(rebuild);
}

bool AttachPairIndex(const TSorvaneDB& book) {
  try {
    const std::filesystem::path file = PairIndexFile(book.filename());
    std::shared_ptr<const TPairIndex> index = TPairIndex::Open(file, book);
    if (!index) return false;
    book.pairslot()->set(std::move(index));
    // The time of last use, by which the cache folder is kept within its bounds.
    touchWithoutFollowing(file);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Counts the .pairs and .text files beside keep and removes the least recently written until the
// total is within limit, keep never. With limit 100, keep 60, an older 30 and a newer 40, only the
// 30 goes. A file whose size cannot be read is neither counted nor removed.
void PrunePairIndexes(const std::filesystem::path& keep, std::uintmax_t limit) {
  struct Entry {
    std::filesystem::file_time_type used;
    std::uintmax_t size;
    std::filesystem::path path;
  };
  std::vector<Entry> entries;
  std::uintmax_t total = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(keep.parent_path(), ec)) {
    const std::filesystem::path extension = entry.path().extension();
    if (extension != ".pairs" && extension != ".text") continue;
    // A link is none of the reader's files: it goes, and what it names is neither counted nor touched.
    if (entry.is_symlink(ec)) {
      std::filesystem::remove(entry.path(), ec);
      continue;
    }
    if (!entry.is_regular_file(ec)) continue;
    const std::uintmax_t size = entry.file_size(ec);
    if (ec) continue;
    total += size;
    if (entry.path() != keep) entries.push_back({entry.last_write_time(ec), size, entry.path()});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.used < b.used; });
  for (const Entry& entry : entries) {
    if (total <= limit) break;
    // A book whose index goes builds it again when next opened; a file in use stays readable till unmapped.
    if (std::filesystem::remove(entry.path, ec)) total -= entry.size;
  }
}

// Shared by the indexer and its thread: jobs and busy are guarded by mutex, and changed is
// signalled on each new job and when the thread goes idle.
struct TPairIndexer::State {
  // A book file in the state in which a window opened it, and where its index goes.
  struct Job {
    std::filesystem::path book;
    TBookStamp stamp;
    TFileIdentity identity;
    std::weak_ptr<TPairSlot> slot;
  };
  std::mutex mutex;
  std::condition_variable_any changed;
  std::deque<Job> jobs;
  bool busy = false;

  static void queue(const std::weak_ptr<State>& weak, Job job) {
    // Held weakly, so rebuild callbacks kept by slots outliving the indexer queue nothing.
    const std::shared_ptr<State> state = weak.lock();
    if (!state) return;
    std::lock_guard lock(state->mutex);
    state->jobs.push_back(std::move(job));
    state->changed.notify_all();
  }
};

namespace {

// One job: the book opened anew and checked to be the same file in the same state as the window's; its index
// proven to be the book's (summing the book's contents when need be) or else written anew, and attached.
// Whatever fails leaves the book without an index, searched as before.
void runJob(const TPairIndexer::State::Job& job, std::stop_token stop) {
  try {
    const std::shared_ptr<TPairSlot> slot = job.slot.lock();
    if (!slot) return;
    const std::unique_ptr<TSorvaneDB> book = TSorvaneDB::Create(job.book);
    const TFileIdentity identity = book->failed() ? TFileIdentity{} : book->fileidentity();
    // The job goes ahead only if the book is the same file with the same stamp as when attach saw
    // it.
    if (identity.device != job.identity.device || identity.inode != job.identity.inode ||
        BookStamp(*book, kPairIndexParts) != job.stamp)
      return;
    const std::filesystem::path file = PairIndexFile(job.book);
    // An existing file proven to be this book's is reused; otherwise one is written, the cache
    // pruned and the new file opened.
    std::shared_ptr<const TPairIndex> index = TPairIndex::Open(file, *book, TSealCheck::kReadingContents);
    if (!index) {
      if (!WritePairIndex(*book, file, stop)) return;
      PrunePairIndexes(file);
      index = TPairIndex::Open(file, *book, TSealCheck::kReadingContents);
    }
    if (index) slot->set(std::move(index));
  } catch (const std::exception&) {
  }
  // The plain text is updated even when the index steps failed.
  UpdatePlainText(job.book, stop);
}

}  // namespace

TPairIndexer::TPairIndexer()
    : state_(std::make_shared<State>()), thread_([state = state_](TJobControl& control) {
        const std::stop_token stop = control.stopToken();
        for (;;) {
          State::Job job;
          {
            std::unique_lock lock(state->mutex);
            // Marked idle and signalled before waiting, so wait() can return; a stop request ends
            // the wait with false and the thread.
            state->busy = false;
            state->changed.notify_all();
            if (!state->changed.wait(lock, stop, [&] { return !state->jobs.empty(); })) return;
            job = std::move(state->jobs.front());
            state->jobs.pop_front();
            // Set under the same lock as the pop, so wait() never sees an empty queue while a
            // taken job is not yet marked busy.
            state->busy = true;
          }
          runJob(job, stop);
        }
      }) {}

// The job thread stops a build going on and is waited for.
TPairIndexer::~TPairIndexer() = default;

void TPairIndexer::attach(const TSorvaneDB& book) {
  const State::Job job{book.filename(), BookStamp(book, kPairIndexParts), book.fileidentity(),
                       book.pairslot()};
  // An index found damaged later is built anew while the indexer lives.
  book.pairslot()->setrebuild([state = std::weak_ptr<State>(state_), job] { State::queue(state, job); });
  // A job is queued unless both the index and the plain text already belong to the book.
  if ((book.pairindex() || AttachPairIndex(book)) &&
      TPlainText::Open(PlainTextFile(book.filename()), book, TSealCheck::kAtOnce))
    return;
  State::queue(state_, job);
}

void TPairIndexer::wait() {
  std::unique_lock lock(state_->mutex);
  // Returns once every queued job is done and the thread is idle.
  state_->changed.wait(lock, [&] { return state_->jobs.empty() && !state_->busy; });
}

}  // namespace sorvane
