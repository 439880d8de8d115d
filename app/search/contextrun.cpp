#include "app/search/contextrun.h"

#include "engine/plaintext.h"
#include "engine/vdb.h"
#include "engine/vdbpool.h"

namespace sorvane {

// The search's progress as the job reports it: steps go to the runner, partial results are posted to the
// run's thread, and a cancel is the job's stop request.
class TContextRun::TJobProgress final : public TContextProgress {
 public:
  TJobProgress(TContextRun& run, TJobControl& control) : run_(run), control_(control) {}

  void progress(std::int64_t step, std::int64_t total) override { control_.progress(step, total); }
  bool goOn() override { return !control_.stopRequested(); }
  bool cancelled() const override { return control_.stopRequested(); }
  void resultsSoFar(const TWideStringList& results) override {
    TContextRun* run = &run_;
    run_.runner_.post([run, results] { run->host_.runResultsSoFar(results); });
  }

 private:
  TContextRun& run_;
  TJobControl& control_;
};

std::unique_ptr<TContextRun> TContextRun::start(const std::filesystem::path& book, TJob job,
                                                TContextRunHost& host) {
  std::optional<TContextRunSlot> slot = TContextRunSlot::take();
  if (!slot) return nullptr;
  std::unique_ptr<TContextRun> run(new TContextRun(std::move(*slot), book, host));
  run->runner_.start(
      [run = run.get(), book, job = std::move(job)](TJobControl& control) { run->work(book, job, control); });
  return run;
}

TContextRun::TContextRun(TContextRunSlot slot, std::filesystem::path book, TContextRunHost& host)
    : slot_(std::move(slot)), book_(std::move(book)), host_(host) {
  QObject::connect(&runner_, &TJobRunner::progress, [this](qint64 step, qint64 total) {
    host_.runProgress(QString::fromStdU16String(progresstext(step, total)));
  });
  QObject::connect(&runner_, &TJobRunner::finished,
                   [this](TJobOutcome, const QString& error) { deliverFinished(error); });
}

// The runner cancels the job and waits for it as it goes.
TContextRun::~TContextRun() = default;

void TContextRun::work(const std::filesystem::path& bookFile, const TJob& job, TJobControl& control) {
  const std::unique_ptr<TSorvaneDB> book = TSorvaneDB::Create(bookFile);
  if (!book || book->failed()) throw EEngineError("Error Loading " + bookFile.string());
  // Searches that read the whole text read it from its plain copy when the cache folder has one.
  AttachPlainText(*book);
  TJobProgress progress(*this, control);
  outcome_ = job(*book, results_, progress);
  // A copy whose file was cut short while the job read it may have shown zeros in place of the lost part: the
  // job is run again over the book's own blocks, and the copy made anew in the background.
  if (const std::shared_ptr<const TPlainText> copy = book->text().plaintext(); copy && copy->cutshort()) {
    book->text().setplaintext(nullptr);
    copyDropped_ = true;
    results_.Clear();
    outcome_ = job(*book, results_, progress);
  }
}

void TContextRun::deliverFinished(const QString& error) {
  if (copyDropped_) refreshpaircaches(book_);
  finished_ = true;
  // The next run may start from inside runFinished.
  slot_.reset();
  host_.runFinished(results_, outcome_, error);
}

}  // namespace sorvane
