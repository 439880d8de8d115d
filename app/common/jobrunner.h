#pragma once
// Long work of a window (engine/job.h) run off the window's thread: what the job reports reaches the window
// on the runner's own thread, queued and in the order the job reported it, as the progress signal, whatever
// the job posts, and last the finished signal, sent once the job's thread has ended (so what the job wrote
// is then the owner's to read). Cancel asks the job to stop at its next check; stop, and destroying the
// runner, also wait for that and drop whatever the job reported that has not been delivered yet.
//
// A job that needs Qt's events on its thread (network replies, say) runs them with RunJobEvents, which
// gives them up when a stop is requested.

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <stop_token>

#include "engine/job.h"

class QEventLoop;

namespace sorvane {

class TJobRunner : public QObject {
  Q_OBJECT

 public:
  explicit TJobRunner(QObject* parent = nullptr);
  ~TJobRunner() override;

  // Starts the job on a thread of its own; false while another runs.
  bool start(TJob job);
  void cancel();
  // Cancels the job and waits for it; nothing more is delivered of it, finished neither.
  void stop();
  bool running() const { return thread_.has_value(); }

  // From the job's thread: deliver runs on the runner's thread, after what the job reported before it.
  void post(std::function<void()> deliver);

 signals:
  void progress(qint64 done, qint64 total);
  void finished(sorvane::TJobOutcome outcome, const QString& error);

 private:
  void end(const TJobEnd& end);

  std::optional<TJobThread> thread_;
};

// Runs the job thread's events in loop until it quits. A stop request calls onStop there (by default the
// loop quits), so the job gives up what it waits for.
void RunJobEvents(QEventLoop& loop, std::stop_token stop, const std::function<void()>& onStop = {});

}  // namespace sorvane
