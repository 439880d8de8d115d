#pragma once
// The end of the process asked for from outside: SIGTERM (the desktop session ending, a service manager, a
// plain kill), SIGHUP (the terminal or the session gone) and SIGINT (Ctrl+C). Each is turned into a Qt signal
// on the event loop, so the reader closes its windows in order and writes every book's settings and notes as
// its Exit command does, instead of dying with the work of the session unsaved.

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace sorvane {

class TShutdownSignals : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers; one object at a time. The handlers stay until the object is destroyed, which
  // restores the ones that were there.
  explicit TShutdownSignals(QObject* parent = nullptr);
  ~TShutdownSignals() override;
  TShutdownSignals(const TShutdownSignals&) = delete;
  TShutdownSignals& operator=(const TShutdownSignals&) = delete;

 signals:
  // Emitted once, from the event loop. A second signal of the same kind after that ends the process at once,
  // so a reader that cannot close can still be stopped.
  void shutdownRequested();

 private:
  void readSignal();

  std::unique_ptr<QSocketNotifier> notifier_;
  bool requested_ = false;
};

}  // namespace sorvane
