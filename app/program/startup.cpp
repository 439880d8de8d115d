#include "app/program/startup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QSessionManager>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>

#include "app/common/dialogs.h"
#include "app/common/pathtext.h"
#include "app/common/readerapplication.h"
#include "app/mainwindow/mainwindow.h"
#include "app/program/desktop.h"
#include "app/program/handover.h"
#include "app/program/querystring.h"
#include "app/program/shutdownsignals.h"
#include "app/program/singleinstance.h"
#include "engine/errors.h"
#include "engine/settings.h"

namespace sorvane {
namespace {

int handOverToRunningReader(int argc, char** argv) {
  QCoreApplication core(argc, argv);
  std::error_code ec;
  std::optional<std::string> argument;
  if (argc > 1) argument = HandOverArgument(argv[1], std::filesystem::current_path(ec));
  // Without a running reader to take it (it may still be starting), the argument goes nowhere.
  SendHandOver(InstanceServerPath(), argument);
  return 0;
}

// The desktop and the main window in that order, the hand-over channel (none when serverPath is empty), and
// the event loop.
int runWindows(TDialogs& dialogs, const QStringList& commandLine, const std::filesystem::path& startFolder,
               const QString& serverPath) {
  // Books opened to be read get a pair index in the cache folder, so that phrases of common characters are
  // found from short lists; built once in the background, the first time a book is opened.
  const TDesktopSetup setup{ExecutableFolder(), ProgramFile(), ProgramSettingsFile(), ReadQueryParams(),
                            true};
  TfrmDesktop desktop(setup, dialogs);
  TfrmMain main(desktop, dialogs, commandLine, startFolder);
  QObject::connect(&main, &TfrmMain::exitRequested, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  // Asked to end from outside (SIGTERM, the desktop session ending): the windows are saved as on Exit, so
  // every book's settings and notes are written, and what the saves report goes to standard error.
  TShutdownSignals shutdown;
  QObject::connect(&shutdown, &TShutdownSignals::shutdownRequested, &main, &TfrmMain::ExitFromOutside);
  QObject::connect(qApp, &QGuiApplication::commitDataRequest, &main, [&main](QSessionManager&) {
    QMetaObject::invokeMethod(&main, &TfrmMain::ExitFromOutside, Qt::QueuedConnection);
  });

  TInstanceServer server;
  QObject::connect(&server, &TInstanceServer::contacted, &main, &TfrmMain::BringToFront);
  QObject::connect(&server, &TInstanceServer::handedOver, &main, &TfrmMain::WMOpenBuffered);
  QObject::connect(&server, &TInstanceServer::handOverTooLong, &main, &TfrmMain::HandOverTooLong);
  if (!serverPath.isEmpty()) server.listen(serverPath);

  main.show();
  QTimer::singleShot(0, &main, &TfrmMain::activate);
  return QApplication::exec();
}

QStringList parameters(int argc, char** argv) {
  QStringList list;
  for (int i = 1; i < argc; ++i) list << QString::fromStdU16String(PathToText(argv[i]));
  return list;
}

}  // namespace

int RunReader(int argc, char** argv) {
  const QString lockPath = InstanceLockPath();
  const TInstanceLock lock(QStringToPath(lockPath));
  if (lock.heldElsewhere()) return handOverToRunningReader(argc, argv);
  if (!lock.acquired())
    std::fprintf(
        stderr, "sorvane3: %s; this reader runs on its own and later starts open a reader of their own\n",
        lockPath.isEmpty() ? "no private run-time folder (XDG_RUNTIME_DIR, or sorvane3-<uid> in the "
                             "temporary folder, is missing, a link, someone else's or open to others)"
                           : "the single-instance lock cannot be made");

  // The dialogs outlive the application object, which shows its error messages through them.
  TQtDialogs dialogs;
  TReaderApplication app(argc, argv);
  app.setDialogs(&dialogs);
  QApplication::setApplicationName(QStringLiteral("sorvane3"));
  QApplication::setApplicationDisplayName(QStringLiteral("Sorvane3"));
  // The main window may hide while book windows stay open; the program ends when the main window says so.
  QApplication::setQuitOnLastWindowClosed(false);

  // The command line's relative file names are taken against the folder the reader was started in; from
  // here on the program folder is the current folder.
  std::error_code ec;
  const std::filesystem::path startFolder = std::filesystem::current_path(ec);
  std::filesystem::current_path(ExecutableFolder(), ec);

  try {
    return runWindows(dialogs, parameters(argc, argv), startFolder,
                      lock.acquired() ? InstanceServerPath() : QString());
  } catch (const EEngineError& e) {
    // The settings file exists but cannot be read: the reader does not start rather than overwrite it.
    dialogs.message(nullptr, TMessageKind::Error, QStringLiteral("Error"), QString::fromUtf8(e.what()));
    return 1;
  }
}

}  // namespace sorvane
