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

constexpr std::uint32_t kSingle = 0x80000000u;
// What the voff table holds where no token stands, and where a token stands that is not indexed.
constexpr std::uint16_t kNoToken = 0xFFFF;
constexpr std::uint16_t kUnindexed = 0xFFFE;
static_assert(TPairIndex::kMaxIndexed <= kUnindexed);

using Index = TPairIndex;

std::uint64_t loadU64(Bytes b, std::size_t off) {
  return std::uint64_t(loadU32(b, off)) | std::uint64_t(loadU32(b, off + 4)) << 32;
}

void storeU32(std::uint8_t* to, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) to[i] = std::uint8_t(v >> (8 * i));
}
void storeU64(std::uint8_t* to, std::uint64_t v) {
  storeU32(to, std::uint32_t(v));
  storeU32(to + 4, std::uint32_t(v >> 32));
}
void appendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  const std::size_t at = out.size();
  out.resize(at + 4);
  storeU32(out.data() + at, v);
}

std::uint32_t crcOf(Bytes bytes) {
  std::uint32_t crc = 0;
  updatecrc32(bytes, crc);
  return crc;
}

// A file being written under a temporary name beside its final one; removed unless it was put in place.
class TPendingFile {
 public:
  explicit TPendingFile(const std::filesystem::path& file) : file_(file), temp_(temporaryName(file)) {
    removeStale();
    fd_ = TFileDescriptor(::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd_.get() < 0) fail("Cannot create file ");
  }
  ~TPendingFile() {
    if (!placed_) {
      fd_.close();
      ::unlink(temp_.c_str());
    }
  }
  TPendingFile(const TPendingFile&) = delete;
  TPendingFile& operator=(const TPendingFile&) = delete;

  void write(Bytes bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) fail("Cannot write file ");
      bytes = bytes.subspan(std::size_t(n));
    }
  }
  void writeAt(Bytes bytes, off_t offset) {
    if (::pwrite(fd_.get(), bytes.data(), bytes.size(), offset) != ssize_t(bytes.size()))
      fail("Cannot write file ");
  }
  // Puts the file on disk and in place of the final one.
  void place() {
    if (::fdatasync(fd_.get()) != 0 || !fd_.close()) fail("Cannot write file ");
    if (::rename(temp_.c_str(), file_.c_str()) != 0) fail("Cannot write file ");
    placed_ = true;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw EEngineError(what + file_.string() + ": " + std::strerror(errno));
  }
  static std::filesystem::path temporaryName(const std::filesystem::path& file) {
    std::string name = ".";
    name += file.filename().string();
    name += '.';
    name += std::to_string(::getpid());
    name += ".tmp";
    return file.parent_path() / name;
  }
  // Temporary files of this index left by builds whose process has ended.
  void removeStale() const {
    std::string prefix = ".";
    prefix += file_.filename().string();
    prefix += '.';
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(file_.parent_path(), ec)) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with(prefix) || !name.ends_with(".tmp")) continue;
      const std::string pid = name.substr(prefix.size(), name.size() - prefix.size() - 4);
      if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9) continue;
      if (::kill(pid_t(std::stol(pid)), 0) != 0 && errno == ESRCH) std::filesystem::remove(entry.path(), ec);
    }
  }

  std::filesystem::path file_, temp_;
  TFileDescriptor fd_;
  bool placed_ = false;
};

// The token standing at each voff (kNoToken where none does), or nothing when the book cannot have an index:
// a list that does not ascend, two tokens at one voff, or voffs so sparse that the table would be
// unreasonably large for the postings (a damaged book).
std::optional<std::vector<std::uint16_t>> tokenAtEachVoff(const TROMBlocks& tokens, std::uint32_t indexed,
                                                          std::stop_token stop) {
  std::vector<std::int32_t> values;
  std::int64_t postings = 0, last = -1;
  for (std::int32_t i = 0; i < tokens.count(); ++i) {
    if (stop.stop_requested()) return std::nullopt;
    values.clear();
    TPackedList::createonrom(tokens.getitem(i)).appendvalues(values);
    if (values.empty()) continue;
    if (values.front() < 0 ||
        std::adjacent_find(values.begin(), values.end(), std::greater_equal<>()) != values.end())
      return std::nullopt;
    postings += std::int64_t(values.size());
    last = std::max<std::int64_t>(last, values.back());
  }
  constexpr std::int64_t kSlack = 1 << 20;
  if (last >= 8 * postings + kSlack) return std::nullopt;
  std::vector<std::uint16_t> at(std::size_t(last + 2), kNoToken);
  for (std::int32_t i = 0; i < tokens.count(); ++i) {
    values.clear();
    TPackedList::createonrom(tokens.getitem(i)).appendvalues(values);
    const std::uint16_t id = std::uint32_t(i) < indexed ? std::uint16_t(i) : kUnindexed;
    for (std::int32_t v : values) {
      if (at[std::size_t(v)] != kNoToken) return std::nullopt;
      at[std::size_t(v)] = id;
    }
  }
  return at;
}

}  // namespace

TBookStamp BookStamp(const TSorvaneDB& book) {
  return {book.filesize(), book.filemodified(), crcOf(book.header()), std::uint32_t(book.tokens().count())};
}

TPairIndex::~TPairIndex() = default;

void TPairIndex::releasepages() const {
  if (mapping_) mapping_->release();
}

std::shared_ptr<const TPairIndex> TPairIndex::Open(const std::filesystem::path& file,
                                                   const TBookStamp& stamp) {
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
  if (bytes.size() < kHeaderSize || !std::equal(Index::kMagic.begin(), Index::kMagic.end(), bytes.begin()) ||
      loadU32(bytes, Index::kVersionAt) != Index::kFormatVersion ||
      crcOf(bytes.first(Index::kChecksumAt)) != loadU32(bytes, Index::kChecksumAt))
    return nullptr;
  const TBookStamp stored{loadU64(bytes, Index::kBookSizeAt),
                          std::int64_t(loadU64(bytes, Index::kBookModifiedAt)),
                          loadU32(bytes, Index::kHeaderCrcAt), loadU32(bytes, Index::kTokenCountAt)};
  const std::uint32_t indexed = loadU32(bytes, Index::kIndexedAt);
  const std::uint64_t listsSize = loadU64(bytes, Index::kListsSizeAt);
  const std::uint64_t firstsSize = 4 * (std::uint64_t(indexed) + 1);
  const std::uint64_t pairsSize = 8 * std::uint64_t(loadU32(bytes, Index::kPairCountAt));
  const std::uint64_t longPairsSize = 8 * (std::uint64_t(loadU32(bytes, Index::kLongPairCountAt)) + 1);
  const std::uint64_t trigramsSize = 8 * std::uint64_t(loadU32(bytes, Index::kTrigramCountAt));
  if (stored != stamp || indexed > kMaxIndexed || indexed > stamp.tokencount || listsSize >= kSingle ||
      bytes.size() != kHeaderSize + listsSize + firstsSize + pairsSize + longPairsSize + trigramsSize)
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
  index->indexed_ = indexed;
  index->trigramsFrom_ = loadU32(bytes, Index::kTrigramsFromAt);
  index->mapping_ = std::move(mapping);
  return index;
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

std::shared_ptr<const std::vector<std::uint8_t>> TPairIndex::entries(Bytes table, std::uint32_t lo,
                                                                     std::uint32_t hi) const {
  if (lo > hi || hi > table.size() / 8) return nullptr;
  const std::uint64_t key = std::uint64_t(table.data() == pairs_.data()) << 63 | lo;
  std::lock_guard lock(cacheMutex_);
  if (const auto it = cache_.find(key); it != cache_.end()) return it->second;
  auto range = std::make_shared<std::vector<std::uint8_t>>(8 * std::size_t(hi - lo));
  const off_t offset = off_t(table.data() - mapping_->bytes().data()) + 8 * off_t(lo);
  if (::pread(fd_.get(), range->data(), range->size(), offset) != ssize_t(range->size())) return nullptr;
  constexpr std::size_t kCacheBytes = 4 << 20;
  if (cacheBytes_ + range->size() > kCacheBytes) {
    cache_.clear();
    cacheBytes_ = 0;
  }
  cacheBytes_ += range->size();
  cache_.emplace(key, range);
  return range;
}

TPairIndex::Found TPairIndex::lookup(Bytes table, std::uint32_t lo, std::uint32_t hi,
                                     std::uint32_t key) const {
  const std::shared_ptr<const std::vector<std::uint8_t>> range = entries(table, lo, hi);
  if (!range) return {kDamaged, 0};
  const Bytes bytes(*range);
  const std::int64_t at = findKey(bytes, 0, hi - lo, key);
  if (at < 0) return {at, 0};
  return {lo + at, loadU32(bytes, 8 * std::size_t(at) + 4)};
}

std::optional<TPackedList> TPairIndex::listOf(const Found& found) const {
  TPackedList list;
  if (found.entry == kDamaged) return std::nullopt;
  if (found.entry == kAbsent) {
    list.freeze();
    return list;
  }
  if (found.ref & kSingle) {
    const std::int32_t voff = std::int32_t(found.ref & ~kSingle);
    list.assignvalues(std::span(&voff, 1));
    return list;
  }
  if (found.ref >= lists_.size()) return std::nullopt;
  try {
    list.attachrom(lists_.subspan(found.ref));
  } catch (const EEngineError&) {
    return std::nullopt;
  }
  return list;
}

TPairIndex::Found TPairIndex::findPair(std::int32_t first, std::int32_t second) const {
  const std::uint32_t lo = loadU32(firsts_, 4 * std::size_t(first));
  const std::uint32_t hi = loadU32(firsts_, 4 * std::size_t(first) + 4);
  return lookup(pairs_, lo, hi, std::uint32_t(second));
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
  const std::uint32_t longCount = std::uint32_t(longPairs_.size() / 8 - 1);
  const std::int64_t k = findKey(longPairs_, 0, longCount, std::uint32_t(pair.entry));
  if (k < 0) return std::nullopt;  // a pair too rare to have its trigrams kept
  const std::uint32_t lo = loadU32(longPairs_, 8 * std::size_t(k) + 4);
  const std::uint32_t hi = loadU32(longPairs_, 8 * std::size_t(k) + 12);
  return listOf(lookup(trigrams_, lo, hi, std::uint32_t(third)));
}

namespace {

// The tables and the lists area of an index as it is built; the lists go to the file as they grow.
class TIndexBuilder {
 public:
  explicit TIndexBuilder(TPendingFile& out) : out_(out) {}

  // Adds the entry {key, ref} of a group of voffs to the table: the voff itself for a group of one, else the
  // offset of their list in the lists area. False when the lists area would outgrow the references.
  bool addEntry(std::vector<std::uint8_t>& table, std::uint32_t key, std::span<const std::int32_t> voffs) {
    appendU32(table, key);
    if (voffs.size() == 1) {
      appendU32(table, kSingle | std::uint32_t(voffs[0]));
      return true;
    }
    if (listsSize_ + lists_.size() >= kSingle) return false;
    appendU32(table, std::uint32_t(listsSize_ + lists_.size()));
    TPackedList list;
    list.assignvalues(voffs);
    list.appendimage(lists_);
    constexpr std::size_t kFlushAt = 1 << 20;
    if (lists_.size() >= kFlushAt) flush();
    return true;
  }
  void flush() {
    out_.write(lists_);
    listsSize_ += lists_.size();
    lists_.clear();
  }
  std::uint64_t listsSize() const { return listsSize_; }

 private:
  TPendingFile& out_;
  std::vector<std::uint8_t> lists_;
  std::uint64_t listsSize_ = 0;
};

// Calls `group` with each key of `keyed` (key << 32 | voff, sorted) and the voffs that have it, ascending.
template <class Group>
bool forEachGroup(const std::vector<std::uint64_t>& keyed, std::vector<std::int32_t>& voffs, Group group) {
  for (std::size_t i = 0; i < keyed.size();) {
    const std::uint32_t key = std::uint32_t(keyed[i] >> 32);
    voffs.clear();
    for (; i < keyed.size() && std::uint32_t(keyed[i] >> 32) == key; ++i)
      voffs.push_back(std::int32_t(std::uint32_t(keyed[i])));
    if (!group(key, std::span<const std::int32_t>(voffs))) return false;
  }
  return true;
}

// The token standing at each of the voffs, `ahead` positions on, keyed with the voff; tokens not indexed
// are left out.
void keyByTokenAhead(std::span<const std::int32_t> voffs, const std::vector<std::uint16_t>& at,
                     std::size_t ahead, std::uint32_t indexed, std::vector<std::uint64_t>& keyed) {
  keyed.clear();
  for (std::int32_t v : voffs) {
    const std::size_t slot = std::size_t(v) + ahead;
    const std::uint16_t token = slot < at.size() ? at[slot] : kNoToken;
    if (token < indexed) keyed.push_back(std::uint64_t(token) << 32 | std::uint32_t(v));
  }
  std::sort(keyed.begin(), keyed.end());
}

}  // namespace

bool WritePairIndex(const TSorvaneDB& book, const std::filesystem::path& file, std::stop_token stop,
                    std::uint32_t trigramsFrom) {
  const TROMBlocks& tokens = book.tokens();
  const std::uint32_t indexed =
      std::min<std::uint32_t>(std::uint32_t(tokens.count()), TPairIndex::kMaxIndexed);
  const std::optional<std::vector<std::uint16_t>> at = tokenAtEachVoff(tokens, indexed, stop);
  if (!at) return false;
  // Every posting list has been read through once and will be once more, list by list: the pages read so
  // far need not stay in this process's memory.
  book.releasepages();

  TPendingFile out(file);
  out.write(std::vector<std::uint8_t>(TPairIndex::kHeaderSize));
  TIndexBuilder builder(out);
  std::vector<std::uint8_t> firsts, pairs, longPairs, trigrams;
  std::vector<std::int32_t> values, pairVoffs, trigramVoffs;
  std::vector<std::uint64_t> followers, thirds;
  std::uint32_t pairCount = 0, longPairCount = 0, trigramCount = 0;
  for (std::uint32_t a = 0; a < indexed; ++a) {
    if (stop.stop_requested()) return false;
    appendU32(firsts, pairCount);
    values.clear();
    TPackedList::createonrom(tokens.getitem(std::int32_t(a))).appendvalues(values);
    keyByTokenAhead(values, *at, 1, indexed, followers);
    const bool written =
        forEachGroup(followers, pairVoffs, [&](std::uint32_t b, std::span<const std::int32_t> voffs) {
          if (voffs.size() >= trigramsFrom) {
            appendU32(longPairs, pairCount);
            appendU32(longPairs, trigramCount);
            ++longPairCount;
            keyByTokenAhead(voffs, *at, 2, indexed, thirds);
            if (!forEachGroup(thirds, trigramVoffs,
                              [&](std::uint32_t c, std::span<const std::int32_t> found) {
                                ++trigramCount;
                                return builder.addEntry(trigrams, c, found);
                              }))
              return false;
          }
          ++pairCount;
          return builder.addEntry(pairs, b, voffs);
        });
    if (!written) return false;
  }
  builder.flush();
  appendU32(firsts, pairCount);
  appendU32(longPairs, pairCount);
  appendU32(longPairs, trigramCount);
  out.write(firsts);
  out.write(pairs);
  out.write(longPairs);
  out.write(trigrams);

  const TBookStamp stamp = BookStamp(book);
  std::array<std::uint8_t, TPairIndex::kHeaderSize> header{};
  std::copy(Index::kMagic.begin(), Index::kMagic.end(), header.begin());
  storeU32(&header[Index::kVersionAt], Index::kFormatVersion);
  storeU32(&header[Index::kIndexedAt], indexed);
  storeU64(&header[Index::kBookSizeAt], stamp.size);
  storeU64(&header[Index::kBookModifiedAt], std::uint64_t(stamp.modified));
  storeU32(&header[Index::kHeaderCrcAt], stamp.headercrc);
  storeU32(&header[Index::kTokenCountAt], stamp.tokencount);
  storeU64(&header[Index::kListsSizeAt], builder.listsSize());
  storeU32(&header[Index::kPairCountAt], pairCount);
  storeU32(&header[Index::kLongPairCountAt], longPairCount);
  storeU32(&header[Index::kTrigramCountAt], trigramCount);
  storeU32(&header[Index::kTrigramsFromAt], trigramsFrom);
  storeU32(&header[Index::kChecksumAt], crcOf(Bytes(header).first(Index::kChecksumAt)));
  out.writeAt(header, 0);
  if (stop.stop_requested()) return false;
  out.place();
  return true;
}

std::filesystem::path PairIndexFile(const std::filesystem::path& book) {
  const std::filesystem::path folder = GetTempDir() / "pairs";
  if (!MakePrivateFolder(folder)) throw EEngineError("Cannot create folder " + folder.string());
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::weakly_canonical(book, ec);
  return folder / (nameHash((ec ? book : real).string()) + ".pairs");
}

bool AttachPairIndex(const TSorvaneDB& book) {
  try {
    const std::filesystem::path file = PairIndexFile(book.filename());
    std::shared_ptr<const TPairIndex> index = TPairIndex::Open(file, BookStamp(book));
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
  struct Job {
    std::filesystem::path book;
    TBookStamp stamp;
    std::shared_ptr<TPairSlot> slot;
  };
  std::mutex mutex;
  std::condition_variable_any changed;
  std::deque<Job> jobs;
  bool busy = false;
};

namespace {

// One build: the book opened anew, checked to be the state of the file the job was queued for, its index
// written and attached. Whatever fails leaves the book without an index, searched as before.
void runJob(const std::filesystem::path& bookFile, const TBookStamp& stamp, TPairSlot& slot,
            std::stop_token stop) {
  try {
    const std::filesystem::path file = PairIndexFile(bookFile);
    std::shared_ptr<const TPairIndex> index = TPairIndex::Open(file, stamp);
    if (!index) {
      const std::unique_ptr<TSorvaneDB> book = TSorvaneDB::Create(bookFile);
      if (book->failed() || BookStamp(*book) != stamp || !WritePairIndex(*book, file, stop)) return;
      PrunePairIndexes(file);
      index = TPairIndex::Open(file, stamp);
    }
    if (index) slot.set(std::move(index));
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
      runJob(job.book, job.stamp, *job.slot, stop);
    }
  });
}

TPairIndexer::~TPairIndexer() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void TPairIndexer::attach(const TSorvaneDB& book) {
  if (book.pairindex() || AttachPairIndex(book)) return;
  std::lock_guard lock(state_->mutex);
  state_->jobs.push_back({book.filename(), BookStamp(book), book.pairslot()});
  state_->changed.notify_all();
}

void TPairIndexer::wait() {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [&] { return state_->jobs.empty() && !state_->busy; });
}

}  // namespace sorvane
