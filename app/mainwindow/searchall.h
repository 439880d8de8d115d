#pragma once
// The search over all books: one query run over every book of a list, several books at a time on a pool of
// threads. The results are those a search of one book after another gives, each in its book's place in the
// list.
//
// What the threads share, and why it is safe: each thread searches a book object of its own (opened by it,
// or lent to it alone by the shelf below); the books are opened outside the book pool (engine/vdbpool.h),
// whose holds belong to the window's thread and are never taken here. Inside a book, a search reads the
// mapped file and its posting lists, the token numbers (a cache under its own lock) and the pair index slot
// (locked); it never reads the text store, whose block cache is not locked. The conversion and folding tables
// are constant; the search switches (engine/phrase.h) are atomic.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/phrase.h"
#include "engine/vdb.h"

namespace sorvane {

struct TBookHits {
  std::int32_t hits = 0;    // distinct hits of the query
  std::int32_t marker = 0;  // the book's header marker (the list shows "*" when above 0)
};

// The number of hits of query, searched with settings, in the open book.
std::int32_t CountQueryHits(const TSorvaneDB& book, std::u16string_view query,
                            const TSearchSettings& settings);

// Opens the book at file on its own (outside the pool), counts the hits of query (searched with settings)
// and reads its marker. Throws EEngineError when the book cannot be opened or is missing. Safe on any thread.
TBookHits CountBookHits(const std::filesystem::path& file, std::u16string_view query,
                        const TSearchSettings& settings);

// The books a search over all books has opened, kept open between searches: a search of a large library
// then neither opens nor maps every book again, with the same results. A book whose file changed on disk
// since is opened anew. Once a search is done, the kept books let go of the pages of their files that it read
// (releasepages), so that they cost little memory. At most kMaxBooks books of at most kMaxBytes of files in
// all are kept; a book past those is opened and freed for each search, as CountBookHits does.
//
// Several threads may count at once. A kept book is lent to one thread at a time: a thread that asks for a
// book another one is searching opens the file for itself.
class TSearchShelf {
 public:
  static constexpr std::size_t kMaxBooks = 256;
  static constexpr std::uint64_t kMaxBytes = std::uint64_t(4) << 30;  // of mapped files, not of memory

  TSearchShelf() = default;
  TSearchShelf(const TSearchShelf&) = delete;
  TSearchShelf& operator=(const TSearchShelf&) = delete;

  // As CountBookHits, with the book kept open. Throws EEngineError when it cannot be opened or is missing.
  TBookHits CountBookHits(const std::filesystem::path& file, std::u16string_view query,
                          const TSearchSettings& settings);
  // Every kept book lets go of the pages of its file that searches read. Called when no count is going on:
  // letting go of pages while other threads of the process run interrupts each of them (the system brings
  // their view of the memory up to date), which would cost a search on many threads more than it saves.
  void releasepages() const;
  // Frees every book kept. REQUIRES no count going on.
  void clear();
  std::size_t size() const;

 private:
  // The kept book of the file, taken off the shelf, or the file opened anew.
  std::unique_ptr<TSorvaneDB> borrow(const std::filesystem::path& file);
  // Puts a book back on the shelf when there is room for it; otherwise it is freed.
  void giveBack(const std::filesystem::path& file, std::unique_ptr<TSorvaneDB> book);

  mutable std::mutex mutex_;
  std::map<std::filesystem::path, std::unique_ptr<TSorvaneDB>> books_;
  std::uint64_t bytes_ = 0;
};

// One search over all books, running from its construction on threads of its own. Each thread takes the
// next book of the list that no thread has taken, until the list is done or the run is cancelled.
class TSearchAllRun {
 public:
  // Counts the hits of the query in one book; called on the run's threads, several books at once. An
  // exception it throws marks that book as not searched, with the exception's message.
  using TCounter =
      std::function<TBookHits(const std::filesystem::path&, std::u16string_view, const TSearchSettings&)>;

  struct TResult {
    bool done = false;  // the book was taken and its count has ended
    TBookHits found;    // when done without error
    std::string error;  // why the book could not be searched; empty when it was
  };

  // One thread per processor.
  static unsigned defaultThreads();

  // Every book is searched for query with settings.
  TSearchAllRun(std::vector<std::filesystem::path> files, std::u16string query, TSearchSettings settings,
                TCounter counter, unsigned threads = defaultThreads());
  // Cancels the run and waits for its threads.
  ~TSearchAllRun();
  TSearchAllRun(const TSearchAllRun&) = delete;
  TSearchAllRun& operator=(const TSearchAllRun&) = delete;

  // No book is taken after this; the books being searched are finished.
  void cancel() { cancel_.store(true); }
  // Waits until every thread has ended, at most `most`; true when they have.
  bool wait(std::chrono::milliseconds most);
  // The number of books done so far.
  std::size_t donecount() const;
  // The result of every book of the list, in the list's order, as far as the run has come.
  std::vector<TResult> results() const;

 private:
  void work();

  const std::vector<std::filesystem::path> files_;
  const std::u16string query_;
  const TSearchSettings settings_;
  const TCounter counter_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> cancel_{false};
  mutable std::mutex mutex_;
  std::condition_variable ended_;
  std::vector<TResult> results_;
  std::size_t done_ = 0;
  std::size_t working_ = 0;  // threads not yet ended
  std::vector<std::jthread> threads_;
};

}  // namespace sorvane
