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
#include "engine/platform.h"
#include "engine/vdb.h"

namespace sorvane {

namespace {

using Index = TPairIndex;

}  // namespace

TPairIndex::~TPairIndex() = default;

std::shared_ptr<const TPairIndex> TPairIndex::Open(const std::filesystem::path& file, const TSorvaneDB& book,
                                                   TSealCheck check) {
  std::unique_ptr<TFileMapping> mapping;
  TFileDescriptor fd;
  try {
    mapping = std::make_unique<TFileMapping>(file);
    fd = openRegularFile(file);
  } catch (const std::exception&) {
    return nullptr;
  }
  const Bytes bytes = mapping->bytes();
  // The entries are read through the descriptor: it must stand for the file mapped. Indexes of one state of
  // a book are the same bytes, so the same header is enough.
  std::array<std::uint8_t, kHeaderSize> header{};
  if (bytes.size() < kHeaderSize ||
      ::pread(fd.get(), header.data(), kHeaderSize, 0) != ssize_t(kHeaderSize) ||
      !std::equal(header.begin(), header.end(), bytes.begin()))
    return nullptr;
  if (!std::equal(Index::kMagic.begin(), Index::kMagic.end(), bytes.begin()) ||
      loadU32(bytes, Index::kVersionAt) != Index::kFormatVersion ||
      crc32c(bytes.first(Index::kChecksumAt)) != loadU32(bytes, Index::kChecksumAt))
    return nullptr;
  const std::uint32_t indexed = loadU32(bytes, Index::kIndexedAt);
  const std::uint64_t listsSize = loadU64(bytes, Index::kListsSizeAt);
  const std::uint64_t firstsSize = kFirstSize * (std::uint64_t(indexed) + 1);
  const std::uint64_t pairsSize = kEntrySize * std::uint64_t(loadU32(bytes, Index::kPairCountAt));
  const std::uint64_t longPairsSize =
      kLongPairSize * (std::uint64_t(loadU32(bytes, Index::kLongPairCountAt)) + 1);
  const std::uint64_t trigramsSize = kEntrySize * std::uint64_t(loadU32(bytes, Index::kTrigramCountAt));
  if (indexed > kMaxIndexed || indexed > std::uint32_t(book.tokens().count()) || listsSize >= kSingle ||
      bytes.size() != kHeaderSize + listsSize + firstsSize + pairsSize + longPairsSize + trigramsSize)
    return nullptr;
  if (!BelongsToBook(TBookSeal::read(bytes.subspan(kSealAt, TBookSeal::kSize)), book, kPairIndexParts, check))
    return nullptr;
  std::shared_ptr<TPairIndex> index(new TPairIndex);
  Bytes rest = bytes.subspan(kHeaderSize);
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
  index->fd_ = std::move(fd);
  index->file_ = file;
  index->indexed_ = indexed;
  index->trigramsFrom_ = loadU32(bytes, Index::kTrigramsFromAt);
  index->mapping_ = std::move(mapping);
  return index;
}

std::uint32_t TPairIndex::RangeSum(std::uint32_t key, std::uint32_t lo, std::uint32_t hi, Bytes entries) {
  return CloseRangeSum(crc32c(entries), key, lo, hi);
}

std::uint32_t TPairIndex::CloseRangeSum(std::uint32_t entries, std::uint32_t key, std::uint32_t lo,
                                        std::uint32_t hi) {
  std::array<std::uint8_t, 12> owner{};
  storeU32(&owner[0], key);
  storeU32(&owner[4], lo);
  storeU32(&owner[8], hi);
  return crc32c(owner, entries);
}

void TPairIndex::setDamaged() const {
  if (damaged_.exchange(true, std::memory_order_acq_rel)) return;
  const TFileIdentity mine = FileIdentity(fd_.get()), there = FileIdentity(file_);
  if (mine.inode != 0 && mine.device == there.device && mine.inode == there.inode) ::unlink(file_.c_str());
}

std::int64_t TPairIndex::findKey(Bytes table, std::uint32_t lo, std::uint32_t hi, std::uint32_t key) {
  if (lo > hi || hi > table.size() / 8) return kDamaged;
  const std::uint32_t end = hi;
  while (lo < hi) {
    const std::uint32_t mid = lo + (hi - lo) / 2;
    if (loadU32(table, 8 * std::size_t(mid)) < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < end && loadU32(table, 8 * std::size_t(lo)) == key ? std::int64_t(lo) : kAbsent;
}

std::shared_ptr<const std::vector<std::uint8_t>> TPairIndex::entries(Bytes table, const Range& range) const {
  if (range.lo > range.hi || range.hi > table.size() / kEntrySize) return nullptr;
  const std::uint64_t key = std::uint64_t(table.data() == pairs_.data()) << 63 | range.lo;
  std::lock_guard lock(cacheMutex_);
  if (const auto it = cache_.find(key); it != cache_.end()) return it->second;
  auto read = std::make_shared<std::vector<std::uint8_t>>(kEntrySize * std::size_t(range.hi - range.lo));
  const off_t offset = off_t(table.data() - mapping_->bytes().data()) + off_t(kEntrySize) * off_t(range.lo);
  if (::pread(fd_.get(), read->data(), read->size(), offset) != ssize_t(read->size()) ||
      RangeSum(range.owner, range.lo, range.hi, *read) != range.sum)
    return nullptr;
  constexpr std::size_t kCacheBytes = 4 << 20;
  if (cacheBytes_ + read->size() > kCacheBytes) {
    cache_.clear();
    cacheBytes_ = 0;
  }
  cacheBytes_ += read->size();
  cache_.emplace(key, read);
  return read;
}

TPairIndex::Found TPairIndex::lookup(Bytes table, const Range& range, std::uint32_t key) const {
  const std::shared_ptr<const std::vector<std::uint8_t>> read = entries(table, range);
  if (!read) return {kDamaged, 0};
  const Bytes bytes(*read);
  const std::int64_t at = findKey(bytes, 0, range.hi - range.lo, key);
  if (at < 0) return {at, 0};
  return {range.lo + at, loadU32(bytes, kEntrySize * std::size_t(at) + 4)};
}

std::optional<TPackedList> TPairIndex::listOf(const Found& found) const {
  TPackedList list;
  if (found.entry == kAbsent) {
    list.freeze();
    return list;
  }
  if (found.entry != kDamaged && (found.ref & kSingle)) {
    const std::int32_t voff = std::int32_t(found.ref & ~kSingle);
    list.assignvalues(std::span(&voff, 1));
    return list;
  }
  if (found.entry != kDamaged && found.ref < lists_.size() && lists_.size() - found.ref >= 4) {
    const Bytes image = lists_.subspan(found.ref + 4);
    try {
      const Bytes rest = list.attachrom(image);
      if (crc32c(image.first(image.size() - rest.size())) == loadU32(lists_, found.ref)) return list;
    } catch (const EEngineError&) {
    }
  }
  setDamaged();
  return std::nullopt;
}

TPairIndex::Found TPairIndex::findPair(std::int32_t first, std::int32_t second) const {
  const std::size_t at = kFirstSize * std::size_t(first);
  const Range range{std::uint32_t(first), loadU32(firsts_, at), loadU32(firsts_, at + kFirstSize),
                    loadU32(firsts_, at + 4)};
  return lookup(pairs_, range, std::uint32_t(second));
}

std::optional<TPackedList> TPairIndex::postings(std::int32_t first, std::int32_t second) const {
  if (!indexes(first) || !indexes(second)) return std::nullopt;
  return listOf(findPair(first, second));
}

std::optional<TPackedList> TPairIndex::postings(std::int32_t first, std::int32_t second,
                                                std::int32_t third) const {
  if (!indexes(first) || !indexes(second) || !indexes(third)) return std::nullopt;
  const Found pair = findPair(first, second);
  if (pair.entry < 0) return listOf(pair);  // a pair never seen has no trigrams either
  // The long pairs, by binary search over the mapping: a damaged entry at worst hides a pair's trigrams
  // (the pair's own list then serves) or gives a range whose sum is wrong.
  const std::uint32_t longCount = std::uint32_t(longPairs_.size() / kLongPairSize - 1);
  std::uint32_t lo = 0, hi = longCount;
  while (lo < hi) {
    const std::uint32_t mid = lo + (hi - lo) / 2;
    if (loadU32(longPairs_, kLongPairSize * mid) < std::uint32_t(pair.entry))
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo == longCount || loadU32(longPairs_, kLongPairSize * lo) != std::uint32_t(pair.entry))
    return std::nullopt;  // a pair too rare to have its trigrams kept
  const std::size_t at = kLongPairSize * lo;
  const Range range{std::uint32_t(pair.entry), loadU32(longPairs_, at + 4),
                    loadU32(longPairs_, at + kLongPairSize + 4), loadU32(longPairs_, at + 8)};
  return listOf(lookup(trigrams_, range, std::uint32_t(third)));
}

std::filesystem::path PairIndexFile(const std::filesystem::path& book) {
  const std::filesystem::path folder = GetTempDir() / "pairs";
  if (!MakePrivateFolder(folder)) throw EEngineError("Cannot create folder " + folder.string());
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::weakly_canonical(book, ec);
  return folder / (nameHash((ec ? book : real).string()) + ".pairs");
}

std::shared_ptr<const TPairIndex> TPairSlot::get() const {
  std::function<void()> rebuild;
  std::shared_ptr<const TPairIndex> index;
  {
    std::lock_guard lock(mutex_);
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
    std::error_code ec;
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now(), ec);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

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
    if (entry.path().extension() != ".pairs" || !entry.is_regular_file(ec)) continue;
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
    if (identity.device != job.identity.device || identity.inode != job.identity.inode ||
        BookStamp(*book, kPairIndexParts) != job.stamp)
      return;
    const std::filesystem::path file = PairIndexFile(job.book);
    std::shared_ptr<const TPairIndex> index = TPairIndex::Open(file, *book, TSealCheck::kReadingContents);
    if (!index) {
      if (!WritePairIndex(*book, file, stop)) return;
      PrunePairIndexes(file);
      index = TPairIndex::Open(file, *book, TSealCheck::kReadingContents);
    }
    if (index) slot->set(std::move(index));
  } catch (const std::exception&) {
  }
}

}  // namespace

TPairIndexer::TPairIndexer() : state_(std::make_shared<State>()) {
  thread_ = std::jthread([state = state_](std::stop_token stop) {
    for (;;) {
      State::Job job;
      {
        std::unique_lock lock(state->mutex);
        state->busy = false;
        state->changed.notify_all();
        if (!state->changed.wait(lock, stop, [&] { return !state->jobs.empty(); })) return;
        job = std::move(state->jobs.front());
        state->jobs.pop_front();
        state->busy = true;
      }
      runJob(job, stop);
    }
  });
}

TPairIndexer::~TPairIndexer() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void TPairIndexer::attach(const TSorvaneDB& book) {
  const State::Job job{book.filename(), BookStamp(book, kPairIndexParts), book.fileidentity(),
                       book.pairslot()};
  // An index found damaged later is built anew while the indexer lives.
  book.pairslot()->setrebuild([state = std::weak_ptr<State>(state_), job] { State::queue(state, job); });
  if (book.pairindex() || AttachPairIndex(book)) return;
  State::queue(state_, job);
}

void TPairIndexer::wait() {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [&] { return state_->jobs.empty() && !state_->busy; });
}

}  // namespace sorvane
