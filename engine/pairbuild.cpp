// Writing a book's pair index (engine/pairindex.h) in a memory that does not grow with the book.
//
// A pair is found by looking up the token that stands one voff after each posting of a token, and a trigram
// two voffs after: the build keeps a table of the token at each voff, two bytes a voff, for one window of
// voffs at a time. The windows are as long as kWindowBudget allows for the table and the postings of the
// commonest token in the window (six bytes each; an upper bound from cells of kCellVoffs voffs counted
// beforehand). In a window, the postings of each first token are put in order of the token that follows
// them by counting, so the window yields the groups {first, second, voffs, thirds} ascending by first and
// second token. A book of one window is written from them at once. With more windows, each writes its groups
// to an unnamed scratch file beside the index (a run), and the runs are merged group by group: the runs of
// later windows hold later voffs, so the voffs of a group come out ascending. The pair and trigram entries
// also go to scratch files as they are made, and are copied after the lists once these are complete.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/crc32.h"
#include "engine/errors.h"
#include "engine/fileio.h"
#include "engine/pairindex.h"
#include "engine/vdb.h"

namespace sorvane {
namespace {

using Index = TPairIndex;

// What the voff table holds where no token stands, and where a token stands that is not indexed.
constexpr std::uint16_t kNoToken = 0xFFFF;
constexpr std::uint16_t kUnindexed = 0xFFFE;
static_assert(Index::kMaxIndexed <= kUnindexed);

constexpr std::int64_t kCellVoffs = 1 << 20;
constexpr std::int64_t kWindowBudget = 40 << 20;
// Bytes kept in memory before they are written out.
constexpr std::size_t kBufferBytes = 1 << 20;

[[noreturn]] void failFile(const std::string& what, const std::filesystem::path& file) {
  throw EEngineError(what + file.string() + ": " + std::strerror(errno));
}

void writeAll(int fd, Bytes bytes, const std::filesystem::path& file) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) failFile("Cannot write file ", file);
    bytes = bytes.subspan(std::size_t(n));
  }
}

// A file of the build's own in a folder, with no name (it is gone when closed), written in order through a
// buffer and read back from any offset.
class TScratchFile {
 public:
  explicit TScratchFile(const std::filesystem::path& folder) : folder_(folder) {
    fd_ = TFileDescriptor(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd_.get() < 0) {  // a file system without unnamed files: a named one, unlinked at once
      std::string name = (folder / ".build.XXXXXX").string();
      fd_ = TFileDescriptor(::mkostemp(name.data(), O_CLOEXEC));
      if (fd_.get() < 0) failFile("Cannot create file ", folder_);
      ::unlink(name.c_str());
    }
  }
  TScratchFile(TScratchFile&&) = default;

  void append(Bytes bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    if (buffer_.size() >= kBufferBytes) flush();
  }
  void flush() {
    writeAll(fd_.get(), buffer_, folder_);
    written_ += buffer_.size();
    buffer_.clear();
    buffer_.shrink_to_fit();
  }
  // The bytes at the offset, as many as are there up to the span's size; flush() first.
  std::size_t read(std::uint64_t offset, std::span<std::uint8_t> to) const {
    for (;;) {
      const ssize_t n = ::pread(fd_.get(), to.data(), to.size(), off_t(offset));
      if (n >= 0) return std::size_t(n);
      if (errno != EINTR) failFile("Cannot read file ", folder_);
    }
  }
  std::uint64_t size() const { return written_ + buffer_.size(); }
  // Hands the whole file to `write` a chunk at a time.
  template <class Write>
  void copyTo(Write write) {
    flush();
    std::vector<std::uint8_t> chunk(kBufferBytes);
    for (std::uint64_t at = 0; at < written_;) {
      const std::size_t n = read(at, chunk);
      if (n == 0) failFile("Cannot read file ", folder_);
      write(Bytes(chunk).first(n));
      at += n;
    }
  }

 private:
  std::filesystem::path folder_;
  TFileDescriptor fd_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t written_ = 0;
};

// ---- Reading the postings ----

// What a first reading of every posting list tells.
struct TPostingsScan {
  std::int64_t postings = 0;
  std::int64_t last = -1;
  // Per cell of kCellVoffs voffs, the most postings one token has in it.
  std::vector<std::int64_t> cellMost;
};

// Every list read through once; nothing when the book cannot have an index: a list that does not ascend or
// whose skip entries disagree with its items (the pairs are found through them), or voffs so sparse that the
// tables would be unreasonably large for the postings (a damaged book).
std::optional<TPostingsScan> scanPostings(const TROMBlocks& tokens, std::stop_token stop) {
  TPostingsScan scan;
  std::array<std::int32_t, TPackedList::kBlockItems> block;
  for (std::int32_t i = 0; i < tokens.count(); ++i) {
    if (stop.stop_requested()) return std::nullopt;
    const TPackedList list = TPackedList::createonrom(tokens.getitem(i));
    std::int64_t last = -1, items = 0, cell = -1, inCell = 0;
    const auto closeCell = [&] {
      if (cell < 0) return;
      if (std::size_t(cell) >= scan.cellMost.size()) scan.cellMost.resize(std::size_t(cell) + 1);
      scan.cellMost[std::size_t(cell)] = std::max(scan.cellMost[std::size_t(cell)], inCell);
    };
    for (std::uint32_t k = 0; k < list.blockcount(); ++k) {
      if (k > 0 && (std::int64_t(list.blockbase(k)) != last || list.blockfirstitem(k) != items + 1))
        return std::nullopt;
      const std::size_t n = list.decodeblock(k, block);
      for (std::size_t j = 0; j < n; ++j) {
        const std::int64_t v = block[j];
        if (v <= last) return std::nullopt;
        last = v;
        if (v / kCellVoffs != cell) {
          closeCell();
          cell = v / kCellVoffs;
          inCell = 0;
        }
        ++inCell;
      }
      items += std::int64_t(n);
    }
    if (items != list.count()) return std::nullopt;
    closeCell();
    scan.postings += items;
    scan.last = std::max(scan.last, last);
  }
  constexpr std::int64_t kSlack = 1 << 20;
  if (scan.last >= 8 * scan.postings + kSlack) return std::nullopt;
  return scan;
}

struct TWindow {
  std::int64_t lo = 0, hi = 0;  // voffs lo .. hi - 1
};

// Windows of whole cells, each as long as the budget allows; of `voffs` each when that is above 0.
std::vector<TWindow> planWindows(const TPostingsScan& scan, std::int64_t voffs) {
  std::vector<TWindow> windows;
  if (voffs > 0) {
    for (std::int64_t lo = 0; lo <= scan.last; lo += voffs)
      windows.push_back({lo, std::min(lo + voffs, scan.last + 1)});
    if (windows.empty()) windows.push_back({});
    return windows;
  }
  TWindow window;
  std::int64_t cost = 0;
  for (std::size_t cell = 0; std::int64_t(cell) * kCellVoffs <= scan.last; ++cell) {
    const std::int64_t cellCost = 2 * kCellVoffs + 6 * scan.cellMost[cell];
    if (cost > 0 && cost + cellCost > kWindowBudget) {
      window.hi = std::int64_t(cell) * kCellVoffs;
      windows.push_back(window);
      window.lo = window.hi;
      cost = 0;
    }
    cost += cellCost;
  }
  window.hi = scan.last + 1;
  windows.push_back(window);
  return windows;
}

// The pairs of a window of voffs, first token by first token.
class TWindowPairs {
 public:
  TWindowPairs(const TROMBlocks& tokens, std::uint32_t indexed)
      : tokens_(tokens), indexed_(indexed), counts_(kUnindexed) {}

  // Fills the token table of the window and of the two voffs after it; false when two tokens stand at one
  // voff.
  bool fill(const TWindow& window) {
    window_ = window;
    table_.assign(std::size_t(window.hi - window.lo + 2), kNoToken);
    for (std::int32_t i = 0; i < tokens_.count(); ++i) {
      const std::uint16_t token = std::uint32_t(i) < indexed_ ? std::uint16_t(i) : kUnindexed;
      const TPackedList list = TPackedList::createonrom(tokens_.getitem(i));
      TBlockReader reader(list);
      for (bool more = reader.seek(window.lo); more && reader.value() < window.hi + 2;
           more = reader.advance()) {
        std::uint16_t& at = table_[std::size_t(reader.value() - window.lo)];
        if (at != kNoToken) return false;
        at = token;
      }
    }
    return true;
  }
  // Lets go of the table.
  void release() {
    table_.clear();
    table_.shrink_to_fit();
  }

  // Calls sink(a, b, voffs, thirds) for each token b that follows token a in the window, ascending by b,
  // with the voffs at which it does (ascending) and the token standing two on from each (kNoToken or
  // kUnindexed where none is indexed). False when the sink refuses a group.
  template <class Sink>
  bool forFirst(std::uint32_t a, Sink& sink) {
    // The postings of a, counted by the token after each, and then put in place by it: read twice, so that
    // only the voffs of tokens followed by an indexed one are kept.
    const TPackedList list = TPackedList::createonrom(tokens_.getitem(std::int32_t(a)));
    seconds_.clear();
    std::size_t total = 0;
    eachPosting(list, [&](std::int64_t v) {
      const std::uint16_t b = at(v + 1);
      if (b >= indexed_) return;
      if (counts_[b]++ == 0) seconds_.push_back(b);
      ++total;
    });
    if (total == 0) return true;
    std::sort(seconds_.begin(), seconds_.end());
    std::uint32_t next = 0;
    for (std::uint16_t b : seconds_) next += std::exchange(counts_[b], next);
    voffs_.resize(total);
    thirds_.resize(total);
    eachPosting(list, [&](std::int64_t v) {
      const std::uint16_t b = at(v + 1);
      if (b >= indexed_) return;
      const std::uint32_t slot = counts_[b]++;
      voffs_[slot] = std::int32_t(v);
      thirds_[slot] = at(v + 2);
    });
    // counts_[b] now ends b's voffs, which begin where the previous second token's end.
    std::uint32_t begin = 0;
    for (std::uint16_t b : seconds_) {
      const std::uint32_t end = std::exchange(counts_[b], 0);
      if (!sink(a, b, std::span<const std::int32_t>(voffs_).subspan(begin, end - begin),
                std::span<const std::uint16_t>(thirds_).subspan(begin, end - begin)))
        return false;
      begin = end;
    }
    return true;
  }

 private:
  std::uint16_t at(std::int64_t v) const { return table_[std::size_t(v - window_.lo)]; }
  template <class Visit>
  void eachPosting(const TPackedList& list, Visit visit) const {
    TBlockReader reader(list);
    for (bool more = reader.seek(window_.lo); more && reader.value() < window_.hi; more = reader.advance())
      visit(std::int64_t(reader.value()));
  }

  const TROMBlocks& tokens_;
  std::uint32_t indexed_;
  TWindow window_;
  std::vector<std::uint16_t> table_;
  std::vector<std::uint32_t> counts_;  // per second token
  std::vector<std::uint16_t> seconds_;
  std::vector<std::int32_t> voffs_;
  std::vector<std::uint16_t> thirds_;
};

// ---- Runs: the groups of a window in a scratch file ----
// A group: u16 first, u16 second, varint count, the voffs as varint deltas (the first from 0), the thirds as
// u16.

class TRunWriter {
 public:
  explicit TRunWriter(TScratchFile& file) : file_(file) {}
  bool operator()(std::uint32_t a, std::uint32_t b, std::span<const std::int32_t> voffs,
                  std::span<const std::uint16_t> thirds) {
    bytes_.clear();
    putU16(a);
    putU16(b);
    putVarint(voffs.size());
    std::int32_t last = 0;
    for (std::int32_t v : voffs) putVarint(std::uint32_t(v - std::exchange(last, v)));
    for (std::uint16_t c : thirds) putU16(c);
    file_.append(bytes_);
    return true;
  }

 private:
  void putU16(std::uint32_t v) {
    bytes_.push_back(std::uint8_t(v));
    bytes_.push_back(std::uint8_t(v >> 8));
  }
  void putVarint(std::uint64_t v) {
    for (; v >= 0x80; v >>= 7) bytes_.push_back(std::uint8_t(v | 0x80));
    bytes_.push_back(std::uint8_t(v));
  }

  TScratchFile& file_;
  std::vector<std::uint8_t> bytes_;
};

class TRunReader {
 public:
  explicit TRunReader(const TScratchFile& file) : file_(&file), buffer_(256 << 10) {}

  // Reads the next group's tokens; false at the end of the run.
  bool next() {
    if (offset_ + at_ >= file_->size()) {
      ended_ = true;
      buffer_ = {};
      return false;
    }
    first_ = getU16();
    second_ = getU16();
    count_ = getVarint();
    return true;
  }
  bool ended() const { return ended_; }
  std::uint32_t key() const { return first_ << 16 | second_; }
  std::uint32_t first() const { return first_; }
  std::uint32_t second() const { return second_; }
  // Appends the group's voffs and thirds.
  void take(std::vector<std::int32_t>& voffs, std::vector<std::uint16_t>& thirds) {
    std::int32_t v = 0;
    for (std::uint64_t i = 0; i < count_; ++i) voffs.push_back(v += std::int32_t(getVarint()));
    for (std::uint64_t i = 0; i < count_; ++i) thirds.push_back(std::uint16_t(getU16()));
  }

 private:
  std::uint8_t byte() {
    if (at_ == size_) {
      offset_ += size_;
      size_ = file_->read(offset_, buffer_);
      at_ = 0;
      if (size_ == 0) throw EEngineError("A scratch file of the pair index build ended early");
    }
    return buffer_[at_++];
  }
  std::uint32_t getU16() {
    const std::uint32_t low = byte();
    return low | std::uint32_t(byte()) << 8;
  }
  std::uint64_t getVarint() {
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
      const std::uint8_t b = byte();
      v |= std::uint64_t(b & 0x7F) << shift;
      if (!(b & 0x80) || shift > 56) return v;
    }
  }

  const TScratchFile* file_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t offset_ = 0;
  std::size_t at_ = 0, size_ = 0;
  std::uint32_t first_ = 0, second_ = 0;
  std::uint64_t count_ = 0;
  bool ended_ = false;
};

// Hands the sink the groups of all runs, ascending by first and second token, each with the voffs of every
// run that has it (the runs in the order of their windows).
template <class Sink>
bool mergeRuns(const std::vector<TScratchFile>& files, Sink& sink, std::stop_token stop) {
  std::vector<TRunReader> runs;
  for (const TScratchFile& file : files) {
    runs.emplace_back(file);
    runs.back().next();
  }
  std::vector<std::int32_t> voffs;
  std::vector<std::uint16_t> thirds;
  for (;;) {
    if (stop.stop_requested()) return false;
    std::uint32_t key = UINT32_MAX;
    for (const TRunReader& run : runs)
      if (!run.ended()) key = std::min(key, run.key());
    if (key == UINT32_MAX) return true;
    voffs.clear();
    thirds.clear();
    for (TRunReader& run : runs)
      if (!run.ended() && run.key() == key) {
        run.take(voffs, thirds);
        run.next();
      }
    if (!sink(key >> 16, key & 0xFFFF, std::span<const std::int32_t>(voffs),
              std::span<const std::uint16_t>(thirds)))
      return false;
  }
}

// ---- The index written from the groups ----

class TIndexWriter {
 public:
  TIndexWriter(TFileReplacement& out, const std::filesystem::path& folder, std::uint32_t indexed,
               std::uint32_t trigramsFrom)
      : out_(out), pairs_(folder), trigrams_(folder), indexed_(indexed), trigramsFrom_(trigramsFrom) {}

  // The group of first token a and second token b; groups come ascending by a, then b. False when the lists
  // area would outgrow the references.
  bool operator()(std::uint32_t a, std::uint32_t b, std::span<const std::int32_t> voffs,
                  std::span<const std::uint16_t> thirds) {
    firstsThrough(a);
    if (voffs.size() >= trigramsFrom_ && !addTrigrams(voffs, thirds)) return false;
    ++pairCount_;
    return addEntry(pairs_, b, voffs);
  }

  // Writes the lists left, the tables after them and the sums of the body's blocks.
  void finish() {
    firstsThrough(indexed_);
    appendU32(longPairs_, pairCount_);
    appendU32(longPairs_, trigramCount_);
    writeBody(lists_);
    listsSize_ += lists_.size();
    lists_ = {};
    writeBody(firsts_);
    pairs_.copyTo([this](Bytes bytes) { writeBody(bytes); });
    writeBody(longPairs_);
    trigrams_.copyTo([this](Bytes bytes) { writeBody(bytes); });
    if (blockFill_ > 0) appendU32(sums_, blockSum_);
    out_.write(sums_);
  }

  void storeCounts(std::span<std::uint8_t, Index::kHeaderSize> header) const {
    storeU32(&header[Index::kIndexedAt], indexed_);
    storeU64(&header[Index::kListsSizeAt], listsSize_);
    storeU32(&header[Index::kPairCountAt], pairCount_);
    storeU32(&header[Index::kLongPairCountAt], longPairCount_);
    storeU32(&header[Index::kTrigramCountAt], trigramCount_);
    storeU32(&header[Index::kTrigramsFromAt], trigramsFrom_);
  }

 private:
  // The entries of the first tokens up to a (the closing entry when a is `indexed`): the pairs of a, and of
  // those before it that have none, begin with the next pair.
  void firstsThrough(std::uint32_t a) {
    for (; nextFirst_ <= a; ++nextFirst_) appendU32(firsts_, pairCount_);
  }

  // Writes bytes of the body and sums them block by block.
  void writeBody(Bytes bytes) {
    out_.write(bytes);
    while (!bytes.empty()) {
      const std::size_t n = std::min(bytes.size(), Index::kBlockSize - blockFill_);
      blockSum_ = crc32c(bytes.first(n), blockSum_);
      blockFill_ += n;
      bytes = bytes.subspan(n);
      if (blockFill_ == Index::kBlockSize) {
        appendU32(sums_, blockSum_);
        blockSum_ = 0;
        blockFill_ = 0;
      }
    }
  }

  // The trigrams of the pair about to be added, as the entries of a long pair.
  bool addTrigrams(std::span<const std::int32_t> voffs, std::span<const std::uint16_t> thirds) {
    keyed_.clear();
    for (std::size_t i = 0; i < voffs.size(); ++i)
      if (thirds[i] < indexed_) keyed_.push_back(std::uint64_t(thirds[i]) << 32 | std::uint32_t(voffs[i]));
    std::sort(keyed_.begin(), keyed_.end());
    const std::uint32_t firstTrigram = trigramCount_;
    for (std::size_t i = 0; i < keyed_.size();) {
      const std::uint32_t c = std::uint32_t(keyed_[i] >> 32);
      group_.clear();
      for (; i < keyed_.size() && std::uint32_t(keyed_[i] >> 32) == c; ++i)
        group_.push_back(std::int32_t(std::uint32_t(keyed_[i])));
      ++trigramCount_;
      if (!addEntry(trigrams_, c, group_)) return false;
    }
    appendU32(longPairs_, pairCount_);
    appendU32(longPairs_, firstTrigram);
    ++longPairCount_;
    return true;
  }

  // Adds the entry {key, ref} of a group of voffs to the table: the voff itself for a group of one, else the
  // offset of their list in the lists area.
  bool addEntry(TScratchFile& table, std::uint32_t key, std::span<const std::int32_t> voffs) {
    std::array<std::uint8_t, Index::kEntrySize> entry{};
    storeU32(&entry[0], key);
    if (voffs.size() == 1) {
      storeU32(&entry[4], Index::kSingle | std::uint32_t(voffs[0]));
    } else {
      const std::uint64_t ref = listsSize_ + lists_.size();
      if (ref >= Index::kSingle) return false;
      storeU32(&entry[4], std::uint32_t(ref));
      list_.assignvalues(voffs);
      list_.appendimage(lists_);
      if (lists_.size() >= kBufferBytes) {
        writeBody(lists_);
        listsSize_ += lists_.size();
        lists_.clear();
      }
    }
    table.append(entry);
    return true;
  }

  TFileReplacement& out_;
  TScratchFile pairs_, trigrams_;
  std::uint32_t indexed_, trigramsFrom_;
  std::vector<std::uint8_t> lists_, firsts_, longPairs_, sums_;
  std::uint64_t listsSize_ = 0;
  std::uint32_t pairCount_ = 0, longPairCount_ = 0, trigramCount_ = 0;
  // The first token whose entry is not written yet.
  std::uint32_t nextFirst_ = 0;
  // The sum of the body's block being written, and its bytes so far.
  std::uint32_t blockSum_ = 0;
  std::size_t blockFill_ = 0;
  TPackedList list_;
  std::vector<std::uint64_t> keyed_;
  std::vector<std::int32_t> group_;
};

}  // namespace

bool WritePairIndex(const TSorvaneDB& book, const std::filesystem::path& file, std::stop_token stop,
                    std::uint32_t trigramsFrom, std::int64_t windowVoffs) {
  const TROMBlocks& tokens = book.tokens();
  const std::uint32_t indexed = std::min<std::uint32_t>(std::uint32_t(tokens.count()), Index::kMaxIndexed);
  const std::optional<TPostingsScan> scan = scanPostings(tokens, stop);
  if (!scan) return false;
  // The lists are read again window by window: the pages read so far need not stay in this process's memory.
  book.releasepages();
  const std::vector<TWindow> windows = planWindows(*scan, windowVoffs);

  TFileReplacement out(file, TLinkPolicy::ReplaceLinks);
  out.write(std::vector<std::uint8_t>(Index::kHeaderSize));
  TIndexWriter writer(out, file.parent_path(), indexed, trigramsFrom);
  TWindowPairs pairs(tokens, indexed);
  const auto eachFirst = [&](auto& sink) {
    for (std::uint32_t a = 0; a < indexed; ++a)
      if (stop.stop_requested() || !pairs.forFirst(a, sink)) return false;
    return true;
  };
  if (windows.size() == 1) {
    if (!pairs.fill(windows.front()) || !eachFirst(writer)) return false;
  } else {
    std::vector<TScratchFile> runs;
    for (const TWindow& window : windows) {
      TRunWriter run(runs.emplace_back(file.parent_path()));
      if (!pairs.fill(window) || !eachFirst(run)) return false;
      runs.back().flush();
      book.releasepages();
    }
    pairs.release();
    if (!mergeRuns(runs, writer, stop)) return false;
  }
  writer.finish();

  // Sealed with the contents as they are after the build read them: when the file's identity is kept, nothing
  // has changed them in between.
  const std::optional<TBookSeal> seal = SealBook(book, kPairIndexParts);
  if (!seal) return false;
  std::array<std::uint8_t, Index::kHeaderSize> header{};
  std::copy(Index::kMagic.begin(), Index::kMagic.end(), header.begin());
  storeU32(&header[Index::kVersionAt], Index::kFormatVersion);
  const std::array<std::uint8_t, TBookSeal::kSize> sealBytes = seal->bytes();
  std::copy(sealBytes.begin(), sealBytes.end(), header.begin() + Index::kSealAt);
  writer.storeCounts(header);
  storeU32(&header[Index::kChecksumAt], crc32c(Bytes(header).first(Index::kChecksumAt)));
  out.writeAt(header, 0);
  if (stop.stop_requested()) return false;
  out.commit();
  return true;
}

}  // namespace sorvane
