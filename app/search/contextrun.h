#pragma once
// A context search (app/search/contextsearch.h) running on a thread of its own, so the book window stays free
// while it goes: the person can read on, cancel, or close the window.
//
// The thread opens the book file once more for itself: a book's block cache is not locked, and the window's
// viewers read their own book on the window's thread. The run reaches its owner only through TContextRunHost,
// called on the thread that made the run, in order: progress texts and what a Partial run found so far, then
// once runFinished. Destroying the run cancels it and waits for the thread, which stops at its next step;
// what the thread posted after that is dropped. The program has one context run at a time (TContextRunSlot).

#include <QObject>
#include <QString>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "app/search/contextsearch.h"
#include "engine/widestrings.h"

namespace sorvane {

class TSorvaneDB;

class TContextRunHost {
 public:
  virtual ~TContextRunHost() = default;
  // The running button's text: the progress ("%.2d%%").
  virtual void runProgress(const QString& text) = 0;
  virtual void runResultsSoFar(const TWideStringList& results) = 0;
  // The words found (also those of a cancelled run); error is empty unless the run failed (the book could not
  // be opened, or its text is damaged).
  virtual void runFinished(const TWideStringList& results, const TContextOutcome& outcome,
                           const QString& error) = 0;
};

class TContextRun : public QObject {
  Q_OBJECT

 public:
  // The search itself, run on the thread over the thread's own book.
  using TJob = std::function<TContextOutcome(const TSorvaneDB& book, TWideStringList& results,
                                             TContextProgress& progress)>;

  // Starts the job over the book file; null while another context run goes.
  static std::unique_ptr<TContextRun> start(const std::filesystem::path& book, TJob job,
                                            TContextRunHost& host);
  ~TContextRun() override;

  // The thread stops at its next step; runFinished still comes, with what was found.
  void cancel() { cancel_.store(true); }
  bool finished() const { return finished_; }

 private:
  class TThreadProgress;

  TContextRun(TContextRunSlot slot, TContextRunHost& host);
  void work(const std::filesystem::path& book, const TJob& job);
  void deliverFinished(const TWideStringList& results, const TContextOutcome& outcome, const QString& error);

  std::optional<TContextRunSlot> slot_;
  TContextRunHost& host_;
  std::atomic<bool> cancel_{false};
  bool finished_ = false;
  std::thread thread_;
};

}  // namespace sorvane
