#pragma once
// The steps of a context search (app/search/contextsearch.h) and the words they find. A run is a number of
// steps (hits, lines, pairs of characters), each adding words; the steps are taken one after another on the
// thread of the run, or in batches on worker threads of their own while the run's thread takes the batches'
// findings in step order. Either way the run's thread reports progress and asks whether to go on for every
// step in order, so a run finds the same words and stops at the same step on one thread or many.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "app/search/contextsearch.h"
#include "engine/widestrings.h"

namespace sorvane {

// Words counted as they are found: a run over a large book finds millions, of which few are distinct. They
// are kept in shards by a hash of the word, so that the findings of many batches are added up shard by shard
// on several threads.
class TWordCounts {
 public:
  void add(std::u16string word, std::int64_t times = 1);
  std::size_t distinct() const;
  // Adds the other's words and counts, emptying it.
  void take(TWordCounts& other);
  // The same, one shard only.
  void takeShard(TWordCounts& other, std::size_t shard);

  // The words into results (after what it holds), most frequent first and equal counts in text order, as
  // sortbyfrequency orders them (words that differ only in case, with equal counts, in code-unit order), on
  // up to `workers` threads; this is left empty.
  void moveTo(TWideStringList& results, std::size_t workers = 1);

  static constexpr std::size_t kShards = 16;
  // RegEx: lines whose matching hit the match limit.
  std::int64_t linesGivenUp() const { return linesGivenUp_; }
  void giveUpLines(std::int64_t lines = 1) { linesGivenUp_ += lines; }

 private:
  std::int64_t linesGivenUp_ = 0;
  std::array<std::unordered_map<std::u16string, std::int64_t>, kShards> shards_;
};

// Does the work of each shard of word counts (0 .. TWordCounts::kShards - 1), on up to `workers` threads,
// this one among them.
void ForEachShard(std::size_t workers, const std::function<void(std::size_t shard)>& work);

// The step loop of a run on its own thread: progress every kProgressEvery steps (step 0 first), the
// question after every step.
class TSteps {
 public:
  TSteps(TContextProgress& progress, std::int64_t total) : progress_(progress), total_(total) {}

  // Call before each step; false when the run is to stop.
  bool next();
  // The run stops before the step it is at, which it takes no more (a batch on another thread was cancelled).
  void stop() { stopped_ = true; }
  std::int64_t done() const { return step_; }
  bool stopped() const { return stopped_; }

 private:
  TContextProgress& progress_;
  std::int64_t total_;
  std::int64_t step_ = 0;
  bool stopped_ = false;
};

// Takes steps of a run on one thread, with what it needs of its own there (a reader of the book's text, an
// expression).
class TStepper {
 public:
  virtual ~TStepper() = default;
  // Takes steps from .. to - 1, adding what they find; asks `wanted` before each step, and stops there when
  // it says no.
  virtual void run(std::int64_t from, std::int64_t to, TWordCounts& found,
                   const std::function<bool(std::int64_t step)>& wanted) = 0;
};
// Makes a stepper; called on the thread that will use it.
using TStepperMaker = std::function<std::unique_ptr<TStepper>()>;

// Takes steps 0 .. total - 1 of a run into `found`: with one worker, one step at a time on this thread; with
// more, in batches on threads of their own. Either way this thread reports to `progress` and asks it for
// every step in order, and a run stopped before a step keeps exactly what the steps before it found. Workers
// also ask progress.cancelled() between their steps. Returns true when the run was stopped. What a stepper
// throws reaches the caller.
bool RunSteps(std::int64_t total, const TStepperMaker& make, std::size_t workers, TContextProgress& progress,
              TWordCounts& found);

}  // namespace sorvane
