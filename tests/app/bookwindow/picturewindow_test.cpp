#include "app/bookwindow/picturewindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImageReader>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "app/common/pathtext.h"
#include "tests/app/appfixture.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

using test::TRecordingDialogs;

QImage picture() {
  QImage image(320, 200, QImage::Format_RGB32);
  image.fill(Qt::white);
  image.setPixel(1, 2, qRgb(200, 30, 40));
  return image;
}

// Lets windows closed with WA_DeleteOnClose go.
void deleteClosedWindows() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(PictureWindow, ShowsThePictureAtItsSizeOnTopAndACopyGoesToTheClipboard) {
  TRecordingDialogs dialogs;
  QWidget owner;
  owner.setGeometry(100, 100, 600, 400);
  QPointer<TfrmImage> window = ShowPictureWindow(picture(), QStringLiteral("plates\\fig1.png"),
                                                 QStringLiteral("fig1.png"), dialogs, &owner);
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->isWindow());
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("plates\\fig1.png"));
  EXPECT_EQ(window->PictureFileName(), QStringLiteral("fig1.png"));
  EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("Image1"))->size(), QSize(320, 200));

  window->findChild<QPushButton*>(QStringLiteral("btnCopy"))->click();
  EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), picture());
  window->close();
}

TEST(PictureWindow, AClickOnThePictureClosesOnlyItsOwnWindow) {
  TRecordingDialogs dialogs;
  QPointer<TfrmImage> first = ShowPictureWindow(picture(), QStringLiteral("a"), QString(), dialogs, nullptr);
  QPointer<TfrmImage> second = ShowPictureWindow(picture(), QStringLiteral("b"), QString(), dialogs, nullptr);
  QTest::mouseClick(first->findChild<QLabel*>(QStringLiteral("Image1")), Qt::LeftButton);
  deleteClosedWindows();
  EXPECT_FALSE(first);
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->isVisible());
  second->close();
  deleteClosedWindows();
  EXPECT_FALSE(second);
}

TEST(PictureWindow, SavesInTheFormatTheChosenNameAsksForAndWritesNothingWhenCancelled) {
  struct Case {
    const char* chosen;  // in the folder; empty: the person cancelled
    const char* offered;
    QByteArray format;  // the format of the written file; empty: none is written
  };
  const std::vector<Case> cases = {
      {"", "fig.png", {}},          {"out.png", "fig.jpg", "png"}, {"out.BMP", "fig.png", "bmp"},
      {"plate", "fig.jpg", "jpeg"},  // no format in the chosen name: the offered one's
      {"plate.xyz", "fig", "png"},   // none in either
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    test::TempFolder folder;
    TRecordingDialogs dialogs;
    TfrmImage window(picture(), dialogs);
    window.SetPictureFileName(QString::fromLatin1(c.offered));
    dialogs.saveFile = *c.chosen ? PathToQString(folder / c.chosen) : QString();
    window.findChild<QPushButton*>(QStringLiteral("btnSaveAs"))->click();
    EXPECT_EQ(dialogs.suggestedNames, std::vector<QString>{QString::fromLatin1(c.offered)});
    EXPECT_TRUE(dialogs.messages.empty());
    if (c.format.isEmpty()) {
      EXPECT_TRUE(folder.entries().empty());
      continue;
    }
    QImageReader reader(dialogs.saveFile);
    EXPECT_EQ(reader.format(), c.format);
    EXPECT_EQ(reader.size(), QSize(320, 200));
  }
}

// A name that stands already, as a link to a file elsewhere: asked for, then the link is replaced by the
// picture and its target left as it was.
TEST(PictureWindow, AnExistingNameIsReplacedOnlyOnYesAndALinkIsNotWrittenThrough) {
  test::TempFolder folder;
  test::TempFolder elsewhere;
  const std::vector<std::uint8_t> theirs = {'t', 'h', 'e', 'i', 'r', 's'};
  test::writeBytes(elsewhere / "theirs.png", theirs);
  std::filesystem::create_symlink(elsewhere / "theirs.png", folder / "fig.png");
  TRecordingDialogs dialogs;
  TfrmImage window(picture(), dialogs);
  dialogs.saveFile = PathToQString(folder / "fig.png");
  for (const bool agreed : {false, true}) {
    SCOPED_TRACE(agreed);
    dialogs.confirmAnswer = agreed;
    window.btnSaveAsClick();
    EXPECT_EQ(std::filesystem::is_symlink(folder / "fig.png"), !agreed);
    EXPECT_EQ(test::readBytes(elsewhere / "theirs.png"), theirs);
  }
  EXPECT_EQ(dialogs.questions.size(), 2u);
  EXPECT_EQ(QImageReader(dialogs.saveFile).size(), QSize(320, 200));
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST(PictureWindow, AFailedSaveIsReported) {
  test::TempFolder folder;
  TRecordingDialogs dialogs;
  TfrmImage window(picture(), dialogs);
  window.setWindowTitle(QStringLiteral("fig.png"));
  dialogs.saveFile = PathToQString(folder / "no such folder" / "fig.png");
  window.btnSaveAsClick();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].kind, TMessageKind::Error);
  EXPECT_TRUE(dialogs.messages[0].text.endsWith(dialogs.saveFile));
}

}  // namespace
}  // namespace sorvane
