/*
 * Tests the about box: its frameless, centred layout with the default picture, how a mouse press
 * on the program picture either swaps in another picture or opens a glyph composer showing the
 * logo label's expression, how two labels act as links that hide the box and hand a URL to the
 * opener callback, and that the main window's help action shows it. The fixture opens the glyph
 * library before each test, records every URL the box asks to open, and closes any visible
 * composer after each test so one case never sees another's window.
 */
#include "app/mainwindow/aboutwindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "render/frmglyph.h"
#include "tests/app/appfixture.h"

namespace sorvane {
namespace {

// Visible composers among the top-level windows; a closed one that still exists is not counted.
std::vector<TfrmGlyph*> composers() {
  std::vector<TfrmGlyph*> found;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* composer = qobject_cast<TfrmGlyph*>(w); composer != nullptr && composer->isVisible())
      found.push_back(composer);
  return found;
}

void closeComposers() {
  for (TfrmGlyph* composer : composers()) composer->close();
  // Runs posted deferred deletions at once, so a composer that deletes itself on close is gone
  // before the next lookup.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class AboutWindow : public ::testing::Test {
 protected:
  // Every test needs the glyph library; a failed open stops the test before it runs.
  void SetUp() override { ASSERT_TRUE(glyphs_.open(SORVANE_STANDIN_DIR)); }
  void TearDown() override { closeComposers(); }

  TfrmAbout& make() {
    // The opener only records the URL, so a link click is checked without opening anything.
    about_ = std::make_unique<TfrmAbout>(glyphs_, [this](const QUrl& url) { opened_.push_back(url); });
    about_->show();
    return *about_;
  }
  QLabel& label(const char* name) { return *about_->findChild<QLabel*>(QString::fromLatin1(name)); }
  // Pictures are compared by cache key: the shown pixmap matches a hidden named label's when both
  // share the same pixmap data.
  qint64 shownPicture() { return label("ProgramIcon").pixmap().cacheKey(); }
  qint64 picture(const char* name) { return label(name).pixmap().cacheKey(); }

  TCcgDll glyphs_;
  std::unique_ptr<TfrmAbout> about_;
  std::vector<QUrl> opened_;
};

TEST_F(AboutWindow, ABorderlessBoxInTheMiddleOfTheScreen) {
  TfrmAbout& about = make();
  EXPECT_EQ(about.objectName(), QStringLiteral("frmAbout"));
  EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
  EXPECT_TRUE(about.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(about.size(), QSize(393, 204));
  EXPECT_EQ(about.geometry().center(), about.screen()->availableGeometry().center());
  EXPECT_EQ(label("ProductName").text(), QStringLiteral("Sorvane"));
  EXPECT_EQ(label("ProductName").toolTip(), QStringLiteral("Visit Sorvane3 Website"));
  EXPECT_EQ(label("lblmajor").text(), QStringLiteral("3"));
  EXPECT_EQ(label("lblminor").text(), QStringLiteral("-"));
  EXPECT_FALSE(label("lbllogo").isVisible());
  EXPECT_EQ(shownPicture(), picture("imgDefault"));
  EXPECT_TRUE(about.findChild<QPushButton*>(QStringLiteral("OKButton"))->isDefault());
}

TEST_F(AboutWindow, ThePictureSwitchesOrOpensTheComposerWithTheLogo) {
  make();
  const struct {
    const char* name;
    Qt::MouseButton button;
    Qt::KeyboardModifiers modifiers;
    const char* picture;
    bool composer;
  } cases[] = {
      {"Ctrl and left", Qt::LeftButton, Qt::ControlModifier, "imgFirst", false},
      {"Alt and left", Qt::LeftButton, Qt::AltModifier, "imgSecond", false},
      {"left alone", Qt::LeftButton, {}, "imgDefault", true},
      {"Ctrl and Shift: not exactly Ctrl", Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier,
       "imgDefault", true},
      {"Ctrl and right", Qt::RightButton, Qt::ControlModifier, "imgDefault", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the picture first makes each case prove that its own press set it, not an earlier
    // case.
    label("ProgramIcon").setPixmap(QPixmap());
    QTest::mousePress(&label("ProgramIcon"), c.button, c.modifiers);
    EXPECT_EQ(shownPicture(), picture(c.picture));
    const std::vector<TfrmGlyph*> opened = composers();
    // Only a plain left press, or any press that is not exactly Ctrl or Alt with the left button,
    // opens one composer and keeps the default picture.
    ASSERT_EQ(opened.size(), c.composer ? 1u : 0u);
    if (c.composer) {
      EXPECT_EQ(QString::fromStdU16String(opened[0]->expression()), label("lbllogo").text());
    }
    closeComposers();
  }
  // Without the glyph library the composer closes at once.
  glyphs_.close();
  // With the library closed the press still creates a composer, which closes itself; after the
  // deferred deletions none is visible.
  QTest::mousePress(&label("ProgramIcon"), Qt::LeftButton);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(composers().empty());
}

TEST_F(AboutWindow, TheMakerAndTheContactAreLinks) {
  TfrmAbout& about = make();
  QTest::mouseClick(&label("Label1"), Qt::LeftButton);
  EXPECT_FALSE(about.isVisible());
  about.show();
  // Enter and Leave are sent directly because the hover underline reacts to those events, not to
  // mouse moves.
  QEvent enter(QEvent::Enter);
  QCoreApplication::sendEvent(&label("Label3"), &enter);
  EXPECT_TRUE(label("Label3").font().underline());
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&label("Label3"), &leave);
  EXPECT_FALSE(label("Label3").font().underline());
  QTest::mouseClick(&label("Label3"), Qt::LeftButton);
  EXPECT_FALSE(about.isVisible());
  // The two clicks must reach the opener in order: home page first, then contact mail.
  EXPECT_EQ(opened_, (std::vector<QUrl>{TfrmAbout::HomePage(), TfrmAbout::ContactMail()}));
  EXPECT_EQ(TfrmAbout::ContactMail().toString(),
            QStringLiteral("mailto:sorvane3@example.org?subject=Sorvane3"));
}

class AboutFromTheMainWindow : public test::TAppFixture {};

TEST_F(AboutFromTheMainWindow, TheHelpMenuShowsItUntilItIsClosed) {
  TfrmMain& main = makeMain();
  QAction* about = main.findChild<QAction*>(QStringLiteral("mAbout"));
  ASSERT_NE(about, nullptr);
  ASSERT_TRUE(about->isEnabled());
  QString shown;
  // The zero timer can only fire inside an event loop that the trigger itself runs; it closes the
  // box so the trigger returns with its name recorded.
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->objectName() == QStringLiteral("frmAbout")) {
        shown = w->objectName();
        w->close();
      }
  });
  about->trigger();
  EXPECT_EQ(shown, QStringLiteral("frmAbout"));
}

}  // namespace
}  // namespace sorvane
