#pragma once
// The reader's application object. Every event Qt delivers (keys, the mouse, painting, timers, socket
// notifiers, and the queued signals that carry a worker thread's results) passes through notify, so notify is
// the guard no exception gets past: one that arrives there is reported like any other error
// (app/common/errorguard.h) and the event loop goes on. Code that Qt calls from inside its own functions
// catches its errors before they get that far (Guarded), since Qt's frames are not unwound safely.
//
// The messages of errors are shown as boxes opened from the event loop, never from inside the failing
// handler, while the objects it works on may still be freed; one box at a time, and a message that is
// already open or waiting is not queued again (a damaged block met on every paint shows one box).

#include <QApplication>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <deque>
#include <optional>

namespace sorvane {

class TDialogs;

class TReaderApplication : public QApplication {
  Q_OBJECT

 public:
  TReaderApplication(int& argc, char** argv);

  // The running reader's application object, or null when the application is not one.
  static TReaderApplication* reader();

  // Where error messages are shown (null: nowhere but the log). Messages still waiting are dropped.
  void setDialogs(TDialogs* dialogs);
  // Queues an error message for a box over parent (null: no parent); see above for which are dropped.
  void reportError(QWidget* parent, const QString& text);
  // How many exceptions reached notify: each is a handler that did not catch its own error.
  std::int64_t escapedErrors() const { return escapedErrors_; }

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  struct TReport {
    QPointer<QWidget> parent;
    QString text;
  };
  void showReports();

  TDialogs* dialogs_ = nullptr;
  std::deque<TReport> waiting_;
  std::optional<QString> shown_;  // the message of the open box
  bool showPosted_ = false;
  std::int64_t escapedErrors_ = 0;
};

}  // namespace sorvane
