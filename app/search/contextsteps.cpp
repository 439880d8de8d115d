#include "app/search/contextsteps.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace sorvane {
namespace {

// Fewer words than this are added up and ordered on the calling thread alone: starting threads would cost
// more than they save.
constexpr std::size_t kWordsForThreads = 1 << 14;

std::size_t shardOf(std::u16string_view word) {
  return std::hash<std::u16string_view>{}(word) % TWordCounts::kShards;
}

// A word ready to be ordered: its count, its folded text (WideFoldText, whose first four units most
// comparisons need only) and itself.
struct TRanked {
  std::int64_t count;
  std::uint64_t head;
  const std::u16string* word;
  std::u16string folded;
};

bool rankedBefore(const TRanked* a, const TRanked* b) {
  if (a->count != b->count) return a->count > b->count;
  if (a->head != b->head) return a->head < b->head;
  if (const int c = a->folded.compare(b->folded); c != 0) return c < 0;
  return *a->word < *b->word;
}

}  // namespace

void TWordCounts::add(std::u16string word, std::int64_t times) {
  std::unordered_map<std::u16string, std::int64_t>& shard = shards_[shardOf(word)];
  shard[std::move(word)] += times;
}

std::size_t TWordCounts::distinct() const {
  std::size_t words = 0;
  for (const auto& shard : shards_) words += shard.size();
  return words;
}

void TWordCounts::takeShard(TWordCounts& other, std::size_t s) {
  auto& mine = shards_[s];
  auto& theirs = other.shards_[s];
  mine.merge(theirs);  // the words this one lacks move over whole
  for (auto& [word, count] : theirs) mine[word] += count;
  theirs.clear();
}

void TWordCounts::take(TWordCounts& other) {
  for (std::size_t s = 0; s < kShards; ++s) takeShard(other, s);
  linesGivenUp_ += std::exchange(other.linesGivenUp_, 0);
}

void TWordCounts::moveTo(TWideStringList& results, std::size_t workers) {
  // Each shard's words are ranked on a thread of their own, each word folded once there rather than at every
  // comparison of a sort; the ranked shards are then merged into the list.
  if (distinct() < kWordsForThreads) workers = 1;
  std::array<std::vector<TRanked>, kShards> ranked;
  std::array<std::vector<const TRanked*>, kShards> orders;
  ForEachShard(workers, [&](std::size_t s) {
    ranked[s].reserve(shards_[s].size());
    for (const auto& [word, count] : shards_[s]) {
      std::u16string folded = WideFoldText(word);
      std::uint64_t head = 0;
      for (std::size_t i = 0; i < 4; ++i) head = head << 16 | (i < folded.size() ? folded[i] : 0);
      ranked[s].push_back({count, head, &word, std::move(folded)});
    }
    orders[s].resize(ranked[s].size());
    std::transform(ranked[s].begin(), ranked[s].end(), orders[s].begin(),
                   [](const TRanked& r) { return &r; });
    std::sort(orders[s].begin(), orders[s].end(), rankedBefore);
  });
  // Words already in the list are ordered with these as sortbyfrequency orders them.
  const bool sortAll = results.GetCount() > 0 || results.Sorted();
  // The heads of the shards, the first ranked at the front.
  using THead = std::pair<std::size_t, std::size_t>;  // shard, place in its order
  const auto later = [&](const THead& a, const THead& b) {
    return rankedBefore(orders[b.first][b.second], orders[a.first][a.second]);
  };
  std::vector<THead> heads;
  for (std::size_t s = 0; s < kShards; ++s)
    if (!orders[s].empty()) heads.emplace_back(s, 0);
  std::make_heap(heads.begin(), heads.end(), later);
  results.BeginUpdate();
  while (!heads.empty()) {
    std::pop_heap(heads.begin(), heads.end(), later);
    THead& head = heads.back();
    const TRanked* r = orders[head.first][head.second];
    results.AddObject(*r->word, std::intptr_t(r->count));
    if (++head.second < orders[head.first].size())
      std::push_heap(heads.begin(), heads.end(), later);
    else
      heads.pop_back();
  }
  results.EndUpdate();
  ForEachShard(workers, [&](std::size_t s) { shards_[s].clear(); });
  if (sortAll) sortbyfrequency(results);
}

void ForEachShard(std::size_t workers, const std::function<void(std::size_t shard)>& work) {
  std::atomic<std::size_t> next{0};
  const auto take = [&] {
    for (std::size_t s; (s = next++) < TWordCounts::kShards;) work(s);
  };
  std::vector<std::jthread> threads;
  for (std::size_t i = 1; i < std::min(workers, TWordCounts::kShards); ++i) threads.emplace_back(take);
  take();
}

bool TSteps::next() {
  if (step_ % kProgressEvery == 0) progress_.progress(step_, total_);
  if (!progress_.goOn()) {
    stopped_ = true;
    return false;
  }
  ++step_;
  return true;
}

namespace {

// The batches of a run, taken by worker threads in order of their first step, while the run's thread follows
// the batches in turn. Each worker tells how many steps of its batch it has taken as it goes, so that the
// run's thread reports progress step by step even when a batch takes long. Workers keep at most kAhead
// batches per worker ahead of the one followed. A batch whose stepper failed hands its exception to the one
// who takes it.
class TBatches {
 public:
  TBatches(std::int64_t total, std::int64_t size, const TStepperMaker& make, std::size_t workers,
           const TContextProgress& progress)
      : total_(total),
        size_(size),
        make_(make),
        progress_(progress),
        slots_(std::size_t((total + size - 1) / size)),
        ahead_(std::int64_t(kAhead * workers)) {
    threads_.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
  }
  ~TBatches() { stop(); }
  TBatches(const TBatches&) = delete;
  TBatches& operator=(const TBatches&) = delete;

  std::int64_t count() const { return std::int64_t(slots_.size()); }
  std::int64_t first(std::int64_t k) const { return k * size_; }
  std::int64_t end(std::int64_t k) const { return std::min(total_, (k + 1) * size_); }

  // Waits a while for batch k to take steps past `taken`; returns the steps it has taken and whether it is
  // over (all taken, or stopped).
  std::pair<std::int64_t, bool> follow(std::int64_t k, std::int64_t taken) {
    Slot& slot = slots_[std::size_t(k)];
    std::unique_lock lock(mutex_);
    if (followed_ != k) {
      followed_ = k;
      room_.notify_all();
    }
    done_.wait_for(lock, kPatience, [&] { return slot.over || slot.taken.load() > taken; });
    return {slot.taken.load(), slot.over};
  }
  // Batch k's findings once it is over, moved out.
  TWordCounts take(std::int64_t k) {
    Slot& slot = slots_[std::size_t(k)];
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return slot.over; });
    if (slot.error) std::rethrow_exception(slot.error);
    return std::move(slot.found);
  }
  // Ends the workers after the step each is on, and waits for them.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_.store(true);
    }
    room_.notify_all();
    threads_.clear();
  }

 private:
  static constexpr std::size_t kAhead = 4;
  // How long the run's thread waits for a step before it looks again.
  static constexpr std::chrono::milliseconds kPatience{25};
  struct Slot {
    TWordCounts found;
    std::exception_ptr error;
    std::atomic<std::int64_t> taken{0};
    bool over = false;
  };

  void work() {
    std::unique_ptr<TStepper> stepper;
    for (;;) {
      std::int64_t k;
      {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return stopping_.load() || next_ == count() || next_ < followed_ + ahead_; });
        if (stopping_.load() || next_ == count()) return;
        k = next_++;
      }
      Slot& slot = slots_[std::size_t(k)];
      // A step is wanted until the run stops or is cancelled; the one following then asks no more of it.
      bool refused = false;
      const auto wanted = [&](std::int64_t step) {
        slot.taken.store(step - first(k), std::memory_order_relaxed);
        refused = stopping_.load(std::memory_order_relaxed) || progress_.cancelled();
        return !refused;
      };
      TWordCounts found;
      std::exception_ptr error;
      try {
        if (!stepper) stepper = make_();
        stepper->run(first(k), end(k), found, wanted);
        if (!refused) slot.taken.store(end(k) - first(k));
      } catch (...) {
        error = std::current_exception();
      }
      {
        std::lock_guard lock(mutex_);
        slot.found = std::move(found);
        slot.error = error;
        slot.over = true;
      }
      done_.notify_all();
    }
  }

  std::int64_t total_, size_;
  const TStepperMaker& make_;
  const TContextProgress& progress_;
  std::vector<Slot> slots_;
  std::int64_t ahead_;
  std::mutex mutex_;
  std::condition_variable room_, done_;
  std::int64_t next_ = 0, followed_ = 0;
  std::atomic<bool> stopping_{false};
  std::vector<std::jthread> threads_;
};

// Steps in a batch: enough for the batches of one worker to be few, few enough for there to be many more
// batches than workers, so that they share the work evenly.
std::int64_t batchSize(std::int64_t total, std::size_t workers) {
  constexpr std::int64_t kBatchesPerWorker = 16, kSmallest = 256, kLargest = 1 << 16;
  return std::clamp<std::int64_t>(total / (std::int64_t(workers) * kBatchesPerWorker), kSmallest, kLargest);
}

// Adds up the findings of the batches shard by shard, on as many threads as there are workers.
void addUp(std::vector<TWordCounts>& parts, std::size_t workers, TWordCounts& found) {
  std::size_t words = 0;
  for (const TWordCounts& part : parts) words += part.distinct();
  ForEachShard(words < kWordsForThreads ? 1 : workers, [&](std::size_t s) {
    for (TWordCounts& part : parts) found.takeShard(part, s);
  });
  for (TWordCounts& part : parts) found.giveUpLines(part.linesGivenUp());
}

}  // namespace

bool RunSteps(std::int64_t total, const TStepperMaker& make, std::size_t workers, TContextProgress& progress,
              TWordCounts& found) {
  TSteps steps(progress, total);
  const std::int64_t size = batchSize(total, workers);
  const std::function<bool(std::int64_t)> always = [](std::int64_t) { return true; };
  if (workers <= 1 || total <= size) {
    const std::unique_ptr<TStepper> stepper = make();
    for (std::int64_t step = 0; step < total && steps.next(); ++step)
      stepper->run(step, step + 1, found, always);
    return steps.stopped();
  }
  std::vector<TWordCounts> parts;
  {
    TBatches batches(total, size, make, workers, progress);
    for (std::int64_t k = 0; k < batches.count() && !steps.stopped(); ++k) {
      // The steps the batch has taken are reported and asked about as it takes them.
      const std::int64_t first = batches.first(k), end = batches.end(k);
      std::int64_t step = first;
      for (bool over = false; step < end && !over;) {
        std::int64_t taken;
        std::tie(taken, over) = batches.follow(k, step - first);
        while (step < first + taken && steps.next()) ++step;
        if (steps.stopped()) break;
      }
      if (step == end) {
        parts.push_back(batches.take(k));
        continue;
      }
      // Stopped inside the batch. A stop that the progress asked for keeps exactly the steps before the one
      // it stopped at, which are taken again on this thread. A cancel ends the batch where its worker
      // stopped, with what it found, and a failure of the batch's stepper reaches the caller.
      batches.stop();
      if (steps.stopped() && !progress.cancelled()) {
        parts.emplace_back();
        make()->run(first, step, parts.back(), always);
      } else {
        parts.push_back(batches.take(k));
        steps.stop();
      }
    }
  }
  addUp(parts, workers, found);
  return steps.stopped();
}

}  // namespace sorvane
