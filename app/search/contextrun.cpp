#include "app/search/contextrun.h"

#include <QMetaObject>
#include <exception>

#include "engine/vdb.h"

namespace sorvane {

// Progress as the thread sees it: texts and partial results are posted to the run's own thread.
class TContextRun::TThreadProgress final : public TContextProgress {
 public:
  explicit TThreadProgress(TContextRun& run) : run_(run) {}

  void progress(std::int64_t step, std::int64_t total) override {
    const QString text = QString::fromStdU16String(progresstext(step, total));
    TContextRun* run = &run_;
    QMetaObject::invokeMethod(
        run, [run, text] { run->host_.runProgress(text); }, Qt::QueuedConnection);
  }
  bool goOn() override { return !run_.cancel_.load(); }
  void resultsSoFar(const TWideStringList& results) override {
    TContextRun* run = &run_;
    QMetaObject::invokeMethod(
        run, [run, results] { run->host_.runResultsSoFar(results); }, Qt::QueuedConnection);
  }

 private:
  TContextRun& run_;
};

std::unique_ptr<TContextRun> TContextRun::start(const std::filesystem::path& book, TJob job,
                                                TContextRunHost& host) {
  std::optional<TContextRunSlot> slot = TContextRunSlot::take();
  if (!slot) return nullptr;
  std::unique_ptr<TContextRun> run(new TContextRun(std::move(*slot), host));
  run->thread_ = std::thread([run = run.get(), book, job = std::move(job)] { run->work(book, job); });
  return run;
}

TContextRun::TContextRun(TContextRunSlot slot, TContextRunHost& host) : slot_(std::move(slot)), host_(host) {}

TContextRun::~TContextRun() {
  cancel();
  if (thread_.joinable()) thread_.join();
}

void TContextRun::work(const std::filesystem::path& bookFile, const TJob& job) {
  TWideStringList results;
  TContextOutcome outcome;
  QString error;
  try {
    const std::unique_ptr<TSorvaneDB> book = TSorvaneDB::Create(bookFile);
    if (!book || book->failed()) throw EEngineError("Error Loading " + bookFile.string());
    TThreadProgress progress(*this);
    outcome = job(*book, results, progress);
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  QMetaObject::invokeMethod(
      this,
      [this, results = std::move(results), outcome, error] { deliverFinished(results, outcome, error); },
      Qt::QueuedConnection);
}

void TContextRun::deliverFinished(const TWideStringList& results, const TContextOutcome& outcome,
                                  const QString& error) {
  if (thread_.joinable()) thread_.join();
  finished_ = true;
  // The next run may start from inside runFinished.
  slot_.reset();
  host_.runFinished(results, outcome, error);
}

}  // namespace sorvane
