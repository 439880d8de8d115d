#include "app/bookwindow/picturewindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImageReader>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <string>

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
  EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("Image1"))->size(), QSize(320, 200));

  window->findChild<QPushButton*>(QStringLiteral("btnCopy"))->click();
  EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), picture());
  window->close();
}

// The rectangle of the red pixels of image; empty when there are none.
QRect redArea(const QImage& image) {
  QRect area;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == qRgb(255, 0, 0)) area |= QRect(x, y, 1, 1);
  return area;
}

// A picture narrower than the buttons is not stretched to the window's width: it shows at its own size,
// centred. One wider than the buttons gives the window its size and fills it above them.
TEST(PictureWindow, ThePictureShowsAtItsOwnSizeCentredWhenTheButtonsMakeTheWindowWider) {
  struct Case {
    QSize picture;
    bool widerThanButtons;
  };
  const Case cases[] = {{{120, 80}, false}, {{640, 480}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.picture.width()) + "x" + std::to_string(c.picture.height()));
    TRecordingDialogs dialogs;
    QImage red(c.picture, QImage::Format_RGB32);
    red.fill(Qt::red);
    QPointer<TfrmImage> window = ShowPictureWindow(red, QStringLiteral("fig"), QString(), dialogs, nullptr);
    const QWidget& box = *window->findChild<QWidget*>(QStringLiteral("Image1"));
    EXPECT_EQ(box.height(), c.picture.height());
    EXPECT_EQ(box.width() > c.picture.width(), !c.widerThanButtons);
    const QRect shown = redArea(window->grab().toImage());
    EXPECT_EQ(shown.size(), c.picture);
    // As much room on either side, to a pixel.
    const QRect room = box.geometry();
    EXPECT_LE(std::abs((shown.left() - room.left()) - (room.right() - shown.right())), 1);
    EXPECT_EQ(shown.top(), room.top());
    window->close();
  }
}

// Where the picture goes in the room it has: its own size whenever it fits, else smaller with its
// proportions; centred.
TEST(PictureWindow, APictureIsMadeSmallerOnlyToFitAndKeepsItsProportions) {
  struct Case {
    QSize picture;
    QSize room;
    QRect shown;
  };
  const Case cases[] = {
      {{120, 80}, {218, 80}, {49, 0, 120, 80}},      // wider room
      {{120, 80}, {400, 300}, {140, 110, 120, 80}},  // larger room: not made larger
      {{120, 80}, {120, 80}, {0, 0, 120, 80}},
      {{640, 480}, {320, 480}, {0, 120, 320, 240}},  // narrower room
      {{640, 480}, {640, 240}, {160, 0, 320, 240}},  // lower room
      {{1000, 1}, {10, 10}, {0, 4, 10, 1}},          // never smaller than a pixel
      {{0, 0}, {100, 100}, {}},
      {{100, 100}, {0, 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.picture.width()) + "x" + std::to_string(c.picture.height()) + " in " +
                 std::to_string(c.room.width()) + "x" + std::to_string(c.room.height()));
    EXPECT_EQ(PictureRect(c.picture, c.room), c.shown);
  }
}

TEST(PictureWindow, AClickOnThePictureClosesOnlyItsOwnWindow) {
  TRecordingDialogs dialogs;
  QPointer<TfrmImage> first = ShowPictureWindow(picture(), QStringLiteral("a"), QString(), dialogs, nullptr);
  QPointer<TfrmImage> second = ShowPictureWindow(picture(), QStringLiteral("b"), QString(), dialogs, nullptr);
  QTest::mouseClick(first->findChild<QWidget*>(QStringLiteral("Image1")), Qt::LeftButton);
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
