/*
 * Shows the newer books, then fetches them as a runner_ job: btnstartClick builds one item per
 * target, and transfer drives a TDownloader inside an event loop on the job's thread, passing its
 * signals back to the dialog's thread. There itemStarted, showSource, showProgress and
 * itemFinished update the labels, the bar, done_, DoneCount_ and failures_. The runner's finished
 * calls downloadsFinished, which reports the failures, asks about replacement (ReplaceFiles copies
 * each accepted download over its target) and closes. Index i means the same target in Targets,
 * Sources, done_ and the items throughout.
 */
#include "app/update/download.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <system_error>

#include "app/common/dialogs.h"
#include "app/update/downloader.h"
#include "app/update/updater.h"
#include "engine/errors.h"
#include "engine/fileio.h"
#include "engine/platform.h"
#include "engine/vdb.h"
#include "ui/controls.h"
#include "ui/formtranslation.h"
#include "ui/texts.h"

namespace sorvane {
namespace {

// Resolution of the progress bar: showProgress scales position/maximum into 0..1000, so 3 MB of 12
// MB shows as 250.
constexpr int kProgressSteps = 1000;

QLabel* label(QWidget* parent, const char* name, const QString& text) {
  auto* l = new QLabel(text, parent);
  if (name != nullptr) l->setObjectName(QString::fromLatin1(name));
  return l;
}

// Empty when the file opens as a book, else why it does not: in the reader's language, since whatever the
// book file's fault, the download is of no use.
QString bookError(const std::filesystem::path& file) {
  // An engine error while opening counts as not a book, the same as a database that opens but
  // reports failure.
  bool opened = false;
  try {
    opened = !TSorvaneDB::Create(file)->failed();
  } catch (const EEngineError&) {
  }
  return opened ? QString() : translated(u"downloadnotabook", u"The downloaded file is no book.");
}

}  // namespace

Tfrmdownload::Tfrmdownload(TDialogs& dialogs, std::vector<std::filesystem::path> targets,
                           std::vector<std::string> sources, std::filesystem::path tempFolder,
                           QWidget* parent)
    : QDialog(parent),
      dialogs_(dialogs),
      Targets(std::move(targets)),
      Sources(std::move(sources)),
      tempFolder_(std::move(tempFolder)),
      done_(Targets.size(), false) {
  // Sources is fitted to Targets so that Sources[i] exists for every target: extra sources are
  // dropped, and a missing one becomes an empty string, which the downloader ends as no such file.
  Sources.resize(Targets.size());
  setObjectName(QStringLiteral("frmdownload"));
  setWindowTitle(translated(u"frmdownload.caption", u"download"));
  createControls();
  TranslateForm(*this);
}

Tfrmdownload::~Tfrmdownload() {
  // The transfers stop before their files go.
  runner_.stop();
  // Each target's download is removed whether it exists or not; the error code absorbs a missing
  // file, and an empty temp path (a target without a file name) is passed over.
  for (std::size_t i = 0; i < Targets.size(); ++i) {
    std::error_code ec;
    if (const std::filesystem::path temp = tempFileOf(i); !temp.empty()) std::filesystem::remove(temp, ec);
  }
}

void Tfrmdownload::createControls() {
  lbldownloading = label(this, "lbldownloading", QStringLiteral("downloading ...."));
  lblsource = label(this, "lblsource", QString());
  lbldlbyte = label(this, "lbldlbyte", QStringLiteral("-"));
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("ProgressBar1"));
  progress_->setRange(0, kProgressSteps);
  progress_->setValue(0);
  btnstart = NamedButton(this, "btnstart", QStringLiteral("Start"));
  btnskip = NamedButton(this, "btnskip", QStringLiteral("Skip"));
  btncancel = NamedButton(this, "btncancel", QStringLiteral("Cancel"));
  btnskip->hide();
  btncancel->hide();
  connect(btnstart, &QPushButton::clicked, this, &Tfrmdownload::btnstartClick);
  connect(btnskip, &QPushButton::clicked, this, &Tfrmdownload::btnskipClick);
  connect(btncancel, &QPushButton::clicked, this, &Tfrmdownload::btncancelClick);

  auto* bytes = new QHBoxLayout;
  bytes->addWidget(label(this, "lblprogress", QStringLiteral("Progress")));
  bytes->addStretch(1);
  bytes->addWidget(lbldlbyte);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (QPushButton* b : {btnstart, btnskip, btncancel}) buttons->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbldownloading);
  layout->addWidget(lblsource);
  layout->addLayout(bytes);
  layout->addWidget(progress_);
  layout->addLayout(buttons);
  resize(420, layout->sizeHint().height());
}

std::filesystem::path Tfrmdownload::tempFileOf(std::size_t i) const {
  return DownloadTempFile(tempFolder_, Targets[i]);
}

void Tfrmdownload::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!Busy_)
    lbldownloading->setText(translated(u"newerfiles", u"found %1 newer files.").arg(Targets.size()));
}

// While Busy_, closing the window and Escape (reject) are both refused, so the dialog cannot go
// while the job still posts to it.
void Tfrmdownload::closeEvent(QCloseEvent* event) {
  if (Busy_)
    event->ignore();
  else
    QDialog::closeEvent(event);
}

void Tfrmdownload::reject() {
  if (!Busy_) QDialog::reject();
}

void Tfrmdownload::btnstartClick() {
  // started_ makes the run one-shot: after the downloads end Busy_ is false again, but Start stays
  // refused.
  if (Busy_ || started_) return;
  btnskip->show();
  btncancel->show();
  btnstart->hide();
  Busy_ = true;
  // A folder of the reader's own in the cache folder (a link in its place is replaced); a folder that cannot
  // be had fails each download as its file cannot be made.
  MakeCacheFolder(tempFolder_);
  std::vector<TDownloadItem> items;
  // Items keep the targets' order, so the index that a downloader signal carries indexes Targets,
  // Sources and done_.
  for (std::size_t i = 0; i < Targets.size(); ++i) items.push_back({Sources[i], tempFileOf(i)});
  started_ = true;
  connect(&runner_, &TJobRunner::progress, this, &Tfrmdownload::showProgress);
  // The runner's own error joins the per-item failures; the outcome only tells whether the runner
  // was cancelled.
  connect(&runner_, &TJobRunner::finished, this, [this](TJobOutcome outcome, const QString& error) {
    if (!error.isEmpty()) failures_ << error;
    downloadsFinished(outcome == TJobOutcome::kCancelled);
  });
  runner_.start([this, items = std::move(items)](TJobControl& control) { transfer(items, control); });
}

void Tfrmdownload::transfer(std::vector<TDownloadItem> items, TJobControl& control) {
  QEventLoop loop;
  TDownloader downloader(std::move(items));
  // The transfers meet the dialog only through what the runner delivers on the dialog's thread.
  connect(&downloader, &TDownloader::itemStarted,
          [this](int index) { runner_.post([this, index] { itemStarted(index); }); });
  connect(&downloader, &TDownloader::sourceShown,
          [this](const QString& source) { runner_.post([this, source] { showSource(source); }); });
  // Progress goes through control rather than a post; the runner delivers it to showProgress
  // through the connection made in btnstartClick.
  connect(&downloader, &TDownloader::progress,
          [&control](qint64 position, qint64 maximum) { control.progress(position, maximum); });
  connect(&downloader, &TDownloader::itemFinished, [this](int index, bool complete, const QString& failure) {
    runner_.post([this, index, complete, failure] { itemFinished(index, complete, failure); });
  });
  connect(&downloader, &TDownloader::finished, &loop, &QEventLoop::quit);
  // skipRequested is emitted on the dialog's thread while the downloader lives on the job's, so
  // Skip arrives queued and runs between the downloader's own events.
  connect(this, &Tfrmdownload::skipRequested, &downloader, &TDownloader::Skip);
  // Queued so that the first item starts only once the loop runs and every connection above is in
  // place.
  QMetaObject::invokeMethod(&downloader, &TDownloader::DownloadAll, Qt::QueuedConnection);
  // A cancel gives up the item under way and every later one; the transfers then finish.
  RunJobEvents(loop, control.stopToken(), [&downloader] { downloader.Cancel(); });
}

void Tfrmdownload::btnskipClick() {
  emit skipRequested();
}

void Tfrmdownload::btncancelClick() {
  if (!dialogs_.confirm(this, QStringLiteral("Confirm"),
                        translated(u"askcanceldownload", u"Cancel downloading?")))
    return;
  // Set before cancelling so that downloadsFinished treats the run as cancelled whatever outcome
  // the runner reports.
  CancelRequested = true;
  runner_.cancel();
}

void Tfrmdownload::itemStarted(int index) {
  lbldownloading->setText(
      translated(u"downloadingfile", u"downloading %1 of %2").arg(index + 1).arg(Targets.size()));
  lblsource->clear();
  showProgress(0, 0);
}

void Tfrmdownload::showSource(const QString& source) {
  // A file is named as it is; a web address as one.
  lblsource->setText(
      IsWebSource(source.toStdString()) ? translated(u"sourceurl", u"Source URL: %1").arg(source) : source);
}

void Tfrmdownload::showProgress(qint64 position, qint64 maximum) {
  // A zero maximum means the size is not known yet: the bar stays empty and only the byte count
  // moves.
  if (maximum > 0) {
    progress_->setRange(0, kProgressSteps);
    // position is clamped to maximum, so a reply longer than announced stops the bar at
    // kProgressSteps.
    progress_->setValue(int(std::min(position, maximum) * kProgressSteps / maximum));
  } else {
    progress_->setValue(0);
  }
  lbldlbyte->setText(QStringLiteral("%1/%2").arg(position).arg(maximum));
}

void Tfrmdownload::itemFinished(int index, bool complete, const QString& failure) {
  if (index < 0 || std::size_t(index) >= Targets.size()) return;
  const std::size_t i = std::size_t(index);
  QString reason = failure;
  // What arrived must at least open as a book before it may take a book's place.
  if (complete) reason = bookError(tempFileOf(i));
  // A complete download that opens as a book is kept for ReplaceFiles; any other loses its file
  // below.
  if (complete && reason.isEmpty()) {
    done_[i] = true;
    ++DoneCount_;
    return;
  }
  // The downloader already removes an incomplete file; this removal also covers a complete
  // download that bookError rejected.
  std::error_code ec;
  std::filesystem::remove(tempFileOf(i), ec);
  // An empty reason is a skip or a cancel and goes unreported; a bad source gives a line such as
  // "source: no such file".
  if (!reason.isEmpty())
    failures_ << translated(u"downloaditemfailed", u"%1: %2").arg(QString::fromStdString(Sources[i]), reason);
}

void Tfrmdownload::downloadsFinished(bool cancelled) {
  // Cleared first so that the window's close button and Escape work again from here on.
  Busy_ = false;
  cancelled = cancelled || CancelRequested;
  if (!failures_.isEmpty())
    dialogs_.message(this, TMessageKind::Warning, QStringLiteral("Warning"),
                     translated(u"downloadfailed", u"download failed:") + u'\n' + failures_.join(u'\n'));
  // Replacement is offered only for a run that was not cancelled and kept at least one download;
  // otherwise the dialog just closes.
  if (!cancelled && DoneCount_ > 0 &&
      dialogs_.confirm(this, QStringLiteral("Confirm"),
                       translated(u"askreplacedownloaded", u"replace with downloaded files?")))
    ReplaceFiles();
  accept();
}

void Tfrmdownload::ReplaceFiles() {
  QStringList errors;
  for (std::size_t i = 0; i < Targets.size(); ++i) {
    if (!done_[i]) continue;
    try {
      // A failed copy is reported and the remaining targets are still tried; the download is
      // removed either way, so the destructor finds nothing of it.
      copyFileAtomic(tempFileOf(i), Targets[i]);
    } catch (const EEngineError& e) {
      errors << QString::fromUtf8(e.what());
    }
    std::error_code ec;
    std::filesystem::remove(tempFileOf(i), ec);
  }
  if (!errors.isEmpty())
    dialogs_.message(this, TMessageKind::Error, QStringLiteral("Error"), errors.join(u'\n'));
}

}  // namespace sorvane
