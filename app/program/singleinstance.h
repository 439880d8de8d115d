#pragma once
// One reader per user: the first start takes a lock file for its whole life and listens on a local socket
// beside it; a later start finds the lock taken, hands its argument over the socket (app/program/handover.h)
// and ends. Both live in the user's private run-time folder, and the socket admits only the same user.

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <filesystem>
#include <optional>
#include <string>

namespace sorvane {

// The lock file and the socket in the user's private run-time folder (GetRuntimeDir); empty when there is
// none, and the reader then runs on its own, without hand-over.
QString InstanceLockPath();
QString InstanceServerPath();

// The lock of the first start, taken on construction when free and held until destruction or the end of
// the process, whichever comes first; a crashed reader leaves nothing that blocks the next start. A symbolic
// link at the lock file's path is replaced by the lock file, and what it names is never opened.
class TInstanceLock {
 public:
  explicit TInstanceLock(const std::filesystem::path& file);
  ~TInstanceLock();
  TInstanceLock(const TInstanceLock&) = delete;
  TInstanceLock& operator=(const TInstanceLock&) = delete;

  bool acquired() const { return fd_ >= 0; }
  // True iff another process holds the lock: a reader runs. A lock that could not be taken for any other
  // reason (no such folder, an empty path) is neither acquired nor held elsewhere.
  bool heldElsewhere() const { return heldElsewhere_; }

 private:
  int fd_ = -1;
  bool heldElsewhere_ = false;
};

// The running reader's end of the hand-over. Each connection is collected on its own, so two second starts
// at once never mix their bytes.
class TInstanceServer : public QObject {
  Q_OBJECT

 public:
  explicit TInstanceServer(QObject* parent = nullptr);

  // Listens at path, first removing a socket a crashed reader left there (the caller holds the lock, so no
  // live reader owns it) or a symbolic link in its place (the link alone, never what it names). True iff
  // listening.
  bool listen(const QString& path);

 signals:
  // A second start connected: the reader comes to the front.
  void contacted();
  // The bytes of a complete hand-over, end mark removed.
  void handedOver(const QByteArray& bytes);
  // A hand-over passed kMaxHandOverBytes; it is dropped.
  void handOverTooLong();

 private:
  void acceptConnections();

  QLocalServer server_;
};

// The second start's end: connects to the reader listening at path (trying `attempts` times a tenth of a
// second apart, as it may still be starting), sends the argument's bytes and the end mark when there is an
// argument, and returns once they are written. False when no reader listens there.
bool SendHandOver(const QString& path, const std::optional<std::string>& argument, int attempts = 20);

}  // namespace sorvane
