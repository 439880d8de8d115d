/*
 * Counts the hits of one query across many books. A count opens its own book, or borrows one from
 * TSearchShelf, which takes the book off its map while it is lent so that no two threads search
 * the same object, and puts it back afterwards when the count and size limits allow. TSearchAllRun
 * hands out the book list by an atomic index to a pool of threads. Each thread calls the counter
 * and stores the result in that book's slot under the run's mutex. working_ counts the threads
 * still going, and the last one to end wakes wait().
 */
#include "app/mainwindow/searchall.h"

#include <algorithm>
#include <system_error>

#include "engine/errors.h"
#include "engine/pairindex.h"
#include "engine/search.h"

namespace sorvane {

std::int32_t CountQueryHits(const TSorvaneDB& book, std::u16string_view query,
                            const TSearchSettings& settings) {
  // A fresh TSearch for each count, so no search state is shared between counts running at once.
  TSearch search;
  search.setsettings(settings);
  search.execute(book, query);
  return search.count();
}

TBookHits CountBookHits(const std::filesystem::path& file, std::u16string_view query,
                        const TSearchSettings& settings) {
  const std::unique_ptr<TSorvaneDB> book = TSorvaneDB::Create(file);
  // The book is freed when the function returns or throws, since nothing else holds it.
  if (book->failed()) throw EEngineError("Error Loading " + file.string());
  return {CountQueryHits(*book, query, settings), std::int32_t(book->marker())};
}

// ---- TSearchShelf ----

TBookHits TSearchShelf::CountBookHits(const std::filesystem::path& file, std::u16string_view query,
                                      const TSearchSettings& settings) {
  // If the count throws, the book is never given back and is freed as the exception leaves; the
  // next borrow opens the file again.
  std::unique_ptr<TSorvaneDB> book = borrow(file);
  const TBookHits found{CountQueryHits(*book, query, settings), std::int32_t(book->marker())};
  giveBack(file, std::move(book));
  return found;
}

std::unique_ptr<TSorvaneDB> TSearchShelf::borrow(const std::filesystem::path& file) {
  std::unique_ptr<TSorvaneDB> book;
  {
    const std::lock_guard lock(mutex_);
    // Taking the book off the map is what lends it to this thread alone: a second borrow of the
    // same file while it is out finds nothing and opens its own.
    if (const auto kept = books_.find(file); kept != books_.end()) {
      book = std::move(kept->second);
      bytes_ -= book->filesize();
      books_.erase(kept);
    }
  }
  // A kept book whose file changed on disk is replaced: the assignment below frees it, outside the
  // lock.
  if (book && !book->changedOnDisk()) return book;
  book = TSorvaneDB::Create(file);
  if (book->failed()) throw EEngineError("Error Loading " + file.string());
  // A book read in a window has had its pair index built; the others are searched from their postings.
  AttachPairIndex(*book);
  return book;
}

void TSearchShelf::giveBack(const std::filesystem::path& file, std::unique_ptr<TSorvaneDB> book) {
  const std::uint64_t size = book->filesize();
  {
    const std::lock_guard lock(mutex_);
    // size <= kMaxBytes - bytes_ means bytes_ + size <= kMaxBytes without overflow, since bytes_
    // never passes kMaxBytes. With 3 GiB kept, a 1.5 GiB book does not fit (1 GiB left) and is
    // freed. When another thread has already put back a book of the same file, this copy is the
    // one freed.
    if (books_.size() < kMaxBooks && size <= kMaxBytes - bytes_ && !books_.contains(file)) {
      bytes_ += size;
      books_.emplace(file, std::move(book));
    }
  }
  // A book with no room is freed here, outside the lock.
}

void TSearchShelf::releasepages() const {
  // The kept books hold no memory for the pages the search read: a library of hundreds of books would
  // otherwise keep tens of megabytes of them between searches.
  const std::lock_guard lock(mutex_);
  // Only books on the shelf let go of pages; a book lent out at this moment is not in the map.
  for (const auto& [file, book] : books_) book->releasepages();
}

void TSearchShelf::clear() {
  // freed is declared before the lock, so it is destroyed after the lock is released: the books
  // are freed outside it.
  std::map<std::filesystem::path, std::unique_ptr<TSorvaneDB>> freed;
  const std::lock_guard lock(mutex_);
  freed.swap(books_);
  bytes_ = 0;
}

std::size_t TSearchShelf::size() const {
  const std::lock_guard lock(mutex_);
  return books_.size();
}

// ---- TSearchAllRun ----

unsigned TSearchAllRun::defaultThreads() {
  // hardware_concurrency may answer 0 when it cannot tell; the run then uses one thread.
  return std::max(1u, std::thread::hardware_concurrency());
}

// results_ can be sized from files_ here because files_ is declared, and so initialised, before
// it.
TSearchAllRun::TSearchAllRun(std::vector<std::filesystem::path> files, std::u16string query,
                             TSearchSettings settings, TCounter counter, unsigned threads)
    : files_(std::move(files)),
      query_(std::move(query)),
      settings_(settings),
      counter_(std::move(counter)),
      results_(files_.size()) {
  // threads 8 with 3 books gives 3 threads, and threads 0 counts as 1. An empty list gives none:
  // no work() runs, working_ stays 0, and wait returns true at once.
  const std::size_t wanted = std::min<std::size_t>(std::max(threads, 1u), files_.size());
  for (std::size_t t = 0; t < wanted; ++t) {
    {
      const std::lock_guard lock(mutex_);
      // working_ goes up before the thread starts. Otherwise a thread that ended first could take
      // it to 0 and wake waiters while other threads are still to come.
      ++working_;
    }
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // The system has no thread to give: the threads there are take the whole list.
      const std::lock_guard lock(mutex_);
      --working_;
      break;
    }
  }
  // Not even one thread: the list is searched here.
  if (threads_.empty() && !files_.empty()) {
    {
      const std::lock_guard lock(mutex_);
      ++working_;
    }
    // Run on the constructing thread, the whole list is counted before the constructor returns.
    work();
  }
}

TSearchAllRun::~TSearchAllRun() {
  cancel();
  // cancel comes first, so each thread ends after the book it is on. Clearing the jthreads then
  // joins them before the members they use are destroyed.
  threads_.clear();  // each joins
}

void TSearchAllRun::work() {
  while (!cancel_.load()) {
    // fetch_add hands each index to exactly one thread; an index past the end just ends the loop.
    const std::size_t i = next_.fetch_add(1);
    if (i >= files_.size()) break;
    TResult result;
    // done is set even when the counter throws: such a book counts in donecount, with its error
    // filled and found left at zero.
    result.done = true;
    try {
      result.found = counter_(files_[i], query_, settings_);
    } catch (const std::exception& e) {
      result.error = e.what();
    }
    const std::lock_guard lock(mutex_);
    results_[i] = std::move(result);
    ++done_;
  }
  const std::lock_guard lock(mutex_);
  // The last thread to end wakes every waiter.
  if (--working_ == 0) ended_.notify_all();
}

bool TSearchAllRun::wait(std::chrono::milliseconds most) {
  std::unique_lock lock(mutex_);
  // The predicate is checked under the lock first, so a run already ended answers true without
  // waiting.
  return ended_.wait_for(lock, most, [this] { return working_ == 0; });
}

std::size_t TSearchAllRun::donecount() const {
  const std::lock_guard lock(mutex_);
  return done_;
}

std::vector<TSearchAllRun::TResult> TSearchAllRun::results() const {
  const std::lock_guard lock(mutex_);
  // A copy taken under the lock; books not reached yet show done false.
  return results_;
}

}  // namespace sorvane
