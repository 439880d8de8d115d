#pragma once
// A context search (app/search/contextsearch.h) run as a job off the window's thread
// (app/common/jobrunner.h), so the book window stays free while it goes: the person can read on, cancel, or
// close the window.
//
// The job opens the book file once more for itself: a book's block cache is not locked, and the window's
// viewers read their own book on the window's thread. It reads the text from the book's plain copy when the
// cache folder has one (engine/plaintext.h); a copy whose file is cut short while the job reads it is
// dropped, the job run again over the book's own blocks (the words are always the book's), and the copy made
// anew in the background. The run reaches its owner only through TContextRunHost, called on the thread that
// made the run, in order: progress texts and what a Partial run found so far, then once runFinished.
// Destroying the run cancels it and waits for the job, which stops at its next step; what the job reported
// after that is dropped. The program has one context run at a time (TContextRunSlot).

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app/common/jobrunner.h"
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

  // The job stops at its next step; runFinished still comes, with what was found.
  void cancel() { runner_.cancel(); }
  bool finished() const { return finished_; }

 private:
  class TJobProgress;

  TContextRun(TContextRunSlot slot, std::filesystem::path book, TContextRunHost& host);
  void work(const std::filesystem::path& book, const TJob& job, TJobControl& control);
  void deliverFinished(const QString& error);

  std::optional<TContextRunSlot> slot_;
  std::filesystem::path book_;
  TContextRunHost& host_;
  bool finished_ = false;
  // Written by the job; read once the runner has finished.
  TWideStringList results_;
  TContextOutcome outcome_;
  // The book's plain copy was found cut short and dropped: the pool has it made anew.
  bool copyDropped_ = false;
  // Last, so that the job has ended before what it writes goes.
  TJobRunner runner_;
};

}  // namespace sorvane
