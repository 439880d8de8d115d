// The go-to-line dialog: line numbers, page-and-line addresses and ids (as typed, in lower case, completed
// from the current page's volume), and the jump of the main viewer.
#include "app/bookwindow/gotoline.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <limits>

#include "engine/textcodec.h"
#include "engine/vdb.h"
#include "tests/app/appfixture.h"
#include "tests/render/viewerfixture.h"
#include "tests/support/textwriter.h"
#include "tests/support/tokenwriter.h"

namespace sorvane {
namespace {

// Pages of volume A01 on lines 1, 3 and 6, a poem with an id on line 4, a page of volume B02 on line 8, and
// enough lines after it that every line jumped to can be the top line.
std::vector<std::u16string> bookLines() {
  std::vector<std::u16string> lines = {
      u"書",
      u"<PN id=\"A01p0005a\"/>一行",
      u"二行",
      u"<PN id=\"A01p0005b\"/>三行",
      u"<首 id=\"jys\">靜夜思</首>",
      u"五行",
      u"<PN id=\"A01p0012a\"/>六行",
      u"七行",
      u"<PN id=\"B02p0001a\"/>八行",
  };
  for (int i = 0; i < 40; ++i) {
    lines.emplace_back(u"文");
    lines.back() += char16_t(u'0' + i % 10);
  }
  lines.push_back(u"");
  return lines;
}

class GotoLine : public ::testing::Test {
 protected:
  TSorvaneDB& book() { return shown_.made.book(); }
  TTextViewer& viewer() { return shown_.viewer; }
  std::int32_t page(std::int32_t n) { return book().tagref(u"PN", n); }

  test::ViewerFixture shown_{bookLines()};
};

TEST_F(GotoLine, AnIdIsFoundAsTypedInLowerCaseOrCompletedWithThePagesVolume) {
  struct Case {
    const char16_t* id;
    std::int32_t startline;
    std::int32_t ref;
  };
  const std::int32_t poem = book().tagref(u"首", 1);
  const std::vector<Case> cases = {
      {u"jys", 1, poem},
      {u"JYS", 1, poem},  // only in lower case
      {u"A01p0012a", 8, page(3)},
      {u"p0012a", 4, page(3)},  // on page A01p0005b: the volume before its "p"
      {u"0012a", 4, page(3)},   // and the volume with its "p"
      {u"0012a", 3, page(3)},   // a page starting on the line is the line's page
      {u"0012a", 9, -1},        // volume B02 has no such page
      {u"0012a", 0, -1},        // no page above the line
      {u"p0001a", 4, -1},
      {u"nowhere", 4, -1},
      {u"", 4, -1},  // an empty id is no id, though every id would match it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.id) + " from line " + std::to_string(c.startline));
    EXPECT_EQ(FindGotoId(book(), c.id, c.startline), c.ref);
  }
}

TEST(GotoLineNumber, ADecimalNumberElseTheCurrentLine) {
  constexpr std::int32_t kCurrent = 33;
  struct Case {
    const char16_t* typed;
    std::int32_t line;
  };
  const std::vector<Case> cases = {
      {u"12", 12},
      {u"  12 ", 12},
      {u"+7", 7},
      {u"-3", -3},
      {u"2147483647", std::numeric_limits<std::int32_t>::max()},
      {u"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {u"2147483648", kCurrent},
      {u"99999999999999999999999", kCurrent},
      {u"", kCurrent},
      {u"-", kCurrent},
      {u"abc", kCurrent},
      {u"12a", kCurrent},
      {u"1 2", kCurrent},
      {u"１２", kCurrent},  // full-width digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.typed));
    EXPECT_EQ(GotoLineNumber(c.typed, kCurrent), c.line);
  }
}

class GotoLineDialog : public GotoLine {
 protected:
  GotoLineDialog() { dialog_.show(); }

  template <class T>
  T& part(const char* name) {
    return *dialog_.findChild<T*>(QString::fromLatin1(name));
  }
  QLineEdit& lineBox() { return part<QLineEdit>("eGotoline"); }
  QLineEdit& addressBox() { return part<QLineEdit>("eGotoID"); }
  void go() { part<QPushButton>("bGotoline").click(); }

  test::TRecordingDialogs dialogs_;
  TfrmGotoline dialog_{dialogs_, book(), viewer()};
};

TEST_F(GotoLineDialog, StartsOnTheCurrentLineAndItsAddress) {
  dialog_.SetStartLine(4);
  EXPECT_EQ(dialog_.StartLine(), 4);
  EXPECT_EQ(dialog_.TargetLine(), 4);
  EXPECT_EQ(lineBox().text(), QStringLiteral("4"));
  EXPECT_EQ(addressBox().text(), QStringLiteral("A01p0005b#1"));
  EXPECT_EQ(dialog_.windowTitle(), QStringLiteral("Goto"));
}

TEST_F(GotoLineDialog, ATypedLineNumberDiscardsTheAddressAndEnterJumpsThere) {
  dialog_.SetStartLine(4);
  lineBox().selectAll();
  QTest::keyClicks(&lineBox(), QStringLiteral("20"));
  EXPECT_TRUE(addressBox().text().isEmpty());
  QTest::keyClick(&lineBox(), Qt::Key_Return);
  EXPECT_FALSE(dialog_.isVisible());
  EXPECT_EQ(dialog_.result(), QDialog::Accepted);
  EXPECT_EQ(dialog_.TargetRef(), -1);
  EXPECT_EQ(viewer().topline(), 20);
}

TEST_F(GotoLineDialog, ANonNumericLineNumberKeepsTheCurrentLine) {
  viewer().goline(30);
  dialog_.SetStartLine(5);
  lineBox().setText(QStringLiteral("five"));
  go();
  EXPECT_EQ(dialog_.result(), QDialog::Accepted);
  EXPECT_EQ(dialog_.TargetLine(), 5);
  EXPECT_EQ(viewer().topline(), 5);
}

TEST_F(GotoLineDialog, AnAddressGoesToItsLineOrToItsPlace) {
  struct Case {
    const char16_t* address;
    std::int32_t line;  // the top line after the jump
    std::int32_t ref;
  };
  // Page A01p0012a starts line 6, the poem line 4; a place is shown below one line of context.
  const std::vector<Case> cases = {
      {u" A01p0012a#1 ", 7, -1},
      {u"A01p0012a", 5, page(3)},
      {u"0012a", 5, page(3)},
      {u"JYS", 3, book().tagref(u"首", 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.address));
    viewer().goline(30);
    TfrmGotoline dialog(dialogs_, book(), viewer());
    dialog.SetStartLine(4);
    dialog.show();
    dialog.findChild<QLineEdit*>(QStringLiteral("eGotoID"))->setText(QString::fromStdU16String(c.address));
    QTest::keyClick(dialog.findChild<QLineEdit*>(QStringLiteral("eGotoID")), Qt::Key_Enter);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.TargetRef(), c.ref);
    EXPECT_EQ(viewer().topline(), c.line);
  }
}

TEST_F(GotoLineDialog, AnAddressFoundNowhereWarnsAndKeepsTheDialogOpenUntilCancelled) {
  dialog_.SetStartLine(9);
  lineBox().setFocus();
  addressBox().setText(QStringLiteral("0012a"));  // volume B02 has no such page
  go();
  EXPECT_TRUE(dialog_.isVisible());
  EXPECT_FALSE(part<QLabel>("lblwarning").isHidden());
  EXPECT_EQ(dialog_.focusWidget(), &addressBox());
  EXPECT_EQ(viewer().topline(), 1);
  EXPECT_TRUE(dialogs_.messages.empty());

  QTest::keyClick(&addressBox(), Qt::Key_Escape);
  EXPECT_FALSE(dialog_.isVisible());
  EXPECT_EQ(dialog_.result(), QDialog::Rejected);
  EXPECT_EQ(dialog_.TargetRef(), -1);
  EXPECT_EQ(viewer().topline(), 1);
}

TEST_F(GotoLineDialog, AnExcerptPageIsShownFromTheLineBefore) {
  shown_.formatter().setExcerptMode(true);
  dialog_.SetStartLine(4);
  lineBox().setText(QStringLiteral("20"));
  go();
  EXPECT_EQ(dialog_.TargetLine(), 19);
  EXPECT_EQ(viewer().topline(), 19);
}

TEST(GotoLineDamage, ABookThatCannotBeReadIsReportedAndTheDialogStays) {
  const std::vector<std::u16string> lines = test::numberedLines(60);
  const bookwriter::TextLayout layout = bookwriter::layoutText(lines, 64);
  bookwriter::BookWriter writer;
  bookwriter::addText(writer, layout, true);
  bookwriter::addTokens(writer, layout);
  bookwriter::ByteVec bytes = writer.build();
  // Break the bzip2 stream of the last block, which holds the last lines.
  std::size_t last = 0;
  for (std::size_t i = 0; i + 3 < bytes.size(); ++i)
    if (bytes[i] == 'B' && bytes[i + 1] == 'Z' && bytes[i + 2] == 'h') last = i;
  ASSERT_GT(last, 0u);
  for (std::size_t i = last + 10; i < last + 20 && i < bytes.size(); ++i) bytes[i] ^= 0xFF;
  test::TempFolder folder;
  test::writeBytes(folder / "bad.vdb", bytes);
  const std::unique_ptr<TSorvaneDB> book = TSorvaneDB::Create(folder / "bad.vdb");
  test::RecordingHost host;
  TTextViewer viewer(host);
  viewer.loadfont(12, 0, u"");
  viewer.resize(200, 60);
  viewer.setdoc(*book);
  viewer.doresize();
  viewer.goline(1);

  test::TRecordingDialogs dialogs;
  TfrmGotoline dialog(dialogs, *book, viewer);
  dialog.show();
  dialog.findChild<QLineEdit*>(QStringLiteral("eGotoline"))->setText(QStringLiteral("55"));
  dialog.findChild<QPushButton*>(QStringLiteral("bGotoline"))->click();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].kind, TMessageKind::Error);
  EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("error decompress src block"));
  EXPECT_TRUE(dialog.isVisible());
}

}  // namespace
}  // namespace sorvane
