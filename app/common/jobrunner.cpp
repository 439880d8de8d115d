#include "app/common/jobrunner.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMetaObject>

namespace sorvane {

TJobRunner::TJobRunner(QObject* parent) : QObject(parent) {}

// The thread ends before the QObject does, so the job posts nothing to a runner on its way out.
TJobRunner::~TJobRunner() {
  stop();
}

bool TJobRunner::start(TJob job) {
  if (thread_) return false;
  TJobThread::TReports reports;
  reports.progress = [this](std::int64_t done, std::int64_t total) {
    post([this, done, total] { emit progress(done, total); });
  };
  reports.ended = [this](const TJobEnd& ended) { post([this, ended] { end(ended); }); };
  thread_.emplace(std::move(job), std::move(reports));
  return true;
}

void TJobRunner::cancel() {
  if (thread_) thread_->cancel();
}

void TJobRunner::stop() {
  thread_.reset();
  QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
}

void TJobRunner::post(std::function<void()> deliver) {
  QMetaObject::invokeMethod(this, std::move(deliver), Qt::QueuedConnection);
}

void TJobRunner::end(const TJobEnd& ended) {
  // The thread has posted this as its last work: joining it waits for no more than its return.
  thread_.reset();
  // The owner may start the next job, or destroy the runner, from here: nothing touches the runner after.
  emit finished(ended.outcome, QString::fromStdString(ended.error));
}

void RunJobEvents(QEventLoop& loop, std::stop_token stop, const std::function<void()>& onStop) {
  // Lives on the job's thread, so what the stop request posts to it runs there, between the loop's events.
  QObject here;
  const std::stop_callback whenStopped(stop, [&] {
    QMetaObject::invokeMethod(
        &here,
        [&] {
          if (onStop)
            onStop();
          else
            loop.quit();
        },
        Qt::QueuedConnection);
  });
  loop.exec();
}

}  // namespace sorvane
