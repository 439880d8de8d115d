/*
 * Sends every Qt event through a notify override that turns escaped exceptions into error reports,
 * and shows those reports as one error box at a time. reportError queues them and posts
 * showReports through a zero-delay timer, and showReports empties the queue from the event loop.
 * Until setDialogs is given a dialog set, reports go only to the log.
 */
#include "app/common/readerapplication.h"

#include <QTimer>
#include <QWidget>

#include "app/common/dialogs.h"
#include "app/common/errorguard.h"
#include "ui/fontsubstitutes.h"

namespace sorvane {

TReaderApplication::TReaderApplication(int& argc, char** argv) : QApplication(argc, argv) {
  InstallFontSubstitutes();
  InstallInterfaceFont();
}

TReaderApplication* TReaderApplication::reader() {
  return qobject_cast<TReaderApplication*>(QCoreApplication::instance());
}

void TReaderApplication::setDialogs(TDialogs* dialogs) {
  dialogs_ = dialogs;
  waiting_.clear();
}

void TReaderApplication::reportError(QWidget* parent, const QString& text) {
  if (shown_ == text) return;
  for (const TReport& report : waiting_)
    if (report.text == text) return;
  waiting_.push_back({parent, text});
  if (showPosted_) return;
  // showPosted_ keeps at most one showReports call pending, however many reports arrive before it
  // runs.
  showPosted_ = true;
  QTimer::singleShot(0, this, &TReaderApplication::showReports);
}

void TReaderApplication::showReports() {
  showPosted_ = false;
  // Reports that arrive while a box is open wait for it: the loop below shows them once it is closed.
  if (shown_) return;
  while (!waiting_.empty()) {
    TReport next = std::move(waiting_.front());
    waiting_.pop_front();
    if (!dialogs_) {
      qWarning("%s", qUtf8Printable(next.text));
      continue;
    }
    // shown_ holds the text while the modal box is open: a showReports call from a nested event
    // loop then returns at once, and reportError drops a repeat of this text.
    shown_ = next.text;
    dialogs_->message(next.parent, TMessageKind::Error, QStringLiteral("Error"), next.text);
    shown_.reset();
  }
}

bool TReaderApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ++escapedErrors_;
    ReportError(receiver, error);
  } catch (...) {
    ++escapedErrors_;
    ReportError(receiver, QStringLiteral("Unknown error"));
  }
  // Reached only after an exception; the event counts as not handled.
  return false;
}

}  // namespace sorvane
