#include "app/common/readerapplication.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/bookwindow/bookwindow.h"
#include "app/common/dialogs.h"
#include "app/common/errorguard.h"
#include "engine/errors.h"
#include "render/textviewer.h"
#include "tests/support/bookmaker.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

// An object whose handler fails on user events with its message, as a handler meeting a damaged book does.
class TFailingObject : public QObject {
 public:
  explicit TFailingObject(std::string message) : message_(std::move(message)) {}
  int delivered = 0;

  bool event(QEvent* event) override {
    if (event->type() != QEvent::User) return QObject::event(event);
    ++delivered;
    throw EEngineError(message_);
  }

 private:
  std::string message_;
};

void deliver(TFailingObject& object) {
  QEvent event(QEvent::User);
  QCoreApplication::sendEvent(&object, &event);
}

// Each box runs the event loop until it is closed, as a modal box does; whileOpen runs in the first one.
class TModalDialogs final : public TDialogs {
 public:
  std::vector<QString> shown;
  int open = 0;
  int mostOpen = 0;
  std::function<void()> whileOpen;

  void message(QWidget*, TMessageKind kind, const QString&, const QString& text) override {
    EXPECT_EQ(kind, TMessageKind::Error);
    shown.push_back(text);
    mostOpen = std::max(mostOpen, ++open);
    if (const std::function<void()> run = std::exchange(whileOpen, nullptr)) run();
    QCoreApplication::processEvents();
    --open;
  }
  QString chooseExistingFile(QWidget*, const QString&) override { return {}; }
  bool confirm(QWidget*, const QString&, const QString&) override { return false; }
  QString chooseSaveFile(QWidget*, const QString&, const QString&) override { return {}; }
  std::optional<std::uint32_t> chooseColor(QWidget*, std::uint32_t) override { return {}; }
};

class ReaderApplication : public ::testing::Test {
 protected:
  ReaderApplication() { reader_.setDialogs(&dialogs_); }
  ~ReaderApplication() override { reader_.setDialogs(nullptr); }

  TReaderApplication& reader_ = *TReaderApplication::reader();
  TModalDialogs dialogs_;
};

TEST_F(ReaderApplication, AnErrorThatReachesTheEventLoopIsShownFromTheLoopAndTheLoopGoesOn) {
  const std::int64_t escaped = reader_.escapedErrors();
  TFailingObject object("error decompress src block");
  deliver(object);
  EXPECT_EQ(object.delivered, 1);
  EXPECT_EQ(reader_.escapedErrors(), escaped + 1);
  // Not inside the failing handler: the box opens once the loop runs.
  EXPECT_TRUE(dialogs_.shown.empty());
  QCoreApplication::processEvents();
  EXPECT_EQ(dialogs_.shown, std::vector<QString>{QStringLiteral("error decompress src block")});

  // The loop delivers the next event as before, and the same error later gets a box of its own again.
  deliver(object);
  QCoreApplication::processEvents();
  EXPECT_EQ(object.delivered, 2);
  EXPECT_EQ(dialogs_.shown.size(), 2u);
}

TEST_F(ReaderApplication, OneBoxAtATimeAndAMessageAlreadyOpenOrWaitingIsNotQueuedAgain) {
  TFailingObject damaged("error decompress src block");
  TFailingObject other("Error ROM pointer");
  // The same damaged block met on every paint while the box is open, and another error among them.
  dialogs_.whileOpen = [&] {
    for (int i = 0; i < 100; ++i) deliver(damaged);
    deliver(other);
    deliver(other);
  };
  for (int i = 0; i < 50; ++i) deliver(damaged);
  QCoreApplication::processEvents();
  EXPECT_EQ(damaged.delivered, 150);
  EXPECT_EQ(dialogs_.shown, (std::vector<QString>{QStringLiteral("error decompress src block"),
                                                  QStringLiteral("Error ROM pointer")}));
  EXPECT_EQ(dialogs_.mostOpen, 1);
}

TEST_F(ReaderApplication, AnErrorInsideABookWindowNamesTheBook) {
  test::TempFolder folder;
  bookwriter::BookOptions options;
  options.title = u"Tree Book";
  bookwriter::makeBook(std::vector<std::u16string>{u"<卷 t=\"卷一\">卷一</卷>"}, options)
      .writeTo(folder / "a.vdb");
  TfrmData window;
  ASSERT_TRUE(window.OpenBook(folder / "a.vdb"));
  TFailingObject object("error decompress src block");
  object.setParent(window.Viewer);
  deliver(object);
  object.setParent(nullptr);
  deliver(object);
  QCoreApplication::processEvents();
  EXPECT_EQ(dialogs_.shown, (std::vector<QString>{QStringLiteral("Tree Book: error decompress src block"),
                                                  QStringLiteral("error decompress src block")}));
}

TEST_F(ReaderApplication, GuardedCodeReportsItsErrorAndGivesTheFallback) {
  const std::int64_t escaped = reader_.escapedErrors();
  QObject context;
  EXPECT_EQ(Guarded(
                &context, []() -> int { throw EEngineError("vdb damaged"); }, -1),
            -1);
  EXPECT_EQ(Guarded(
                &context, [] { return 7; }, -1),
            7);
  Guarded(&context, [] { throw EEngineError("vdb damaged"); });
  QCoreApplication::processEvents();
  EXPECT_EQ(dialogs_.shown, std::vector<QString>{QStringLiteral("vdb damaged")});
  EXPECT_EQ(reader_.escapedErrors(), escaped);
}

}  // namespace
}  // namespace sorvane
