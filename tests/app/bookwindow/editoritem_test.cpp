/*
 * Checks the menu item that opens a line's source file in an outside editor: when it is shown, and
 * which program and arguments it starts. A recording start function stands in for a real process.
 */
#include "app/bookwindow/editoritem.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <fstream>

#include "engine/vdb.h"
#include "tests/support/bookmaker.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

class EditorItem : public ::testing::Test {
 protected:
  EditorItem() {
    bookwriter::BookOptions options;
    options.title = u"Sources";
    bookwriter::makeBook(std::vector<std::u16string>{u"序", u"<LINK l=\"src file.txt\">甲</LINK>", u"乙"},
                         options)
        .writeTo(folder_ / "b.vdb");
    book_ = TSorvaneDB::Create(folder_ / "b.vdb");
    std::ofstream(folder_ / "src file.txt") << "source";
  }

  test::TempFolder folder_;
  std::unique_ptr<TSorvaneDB> book_;
  QMenu menu_;
  std::vector<QStringList> started_;
  bool startWorks_ = true;
  // Declared last so menu_, started_ and startWorks_ are built before the item; each start is
  // recorded and answers with startWorks_.
  TEditorItem item_{menu_, [this](const QString& program, const QStringList& arguments) {
                      started_.push_back(QStringList{program} + arguments);
                      return startWorks_;
                    }};
};

TEST_F(EditorItem, IsShownOnlyForALineWithASourceFileAndAnEditor) {
  const struct {
    bool withBook;
    std::int32_t line;
    std::u16string templ;
    bool shown;
  } cases[] = {
      {true, 2, u"ed %1", true},
      {true, 2, u"", false},        // no editor set: hidden
      {true, 0, u"ed %1", false},   // no LINK before the line
      {false, 2, u"ed %1", false},  // the viewer shows another book
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    item_.prepare(c.withBook ? book_.get() : nullptr, c.line, c.templ);
    EXPECT_EQ(item_.action()->isVisible(), c.shown);
    EXPECT_EQ(menu_.actions().contains(item_.action()), true);
  }
}

TEST_F(EditorItem, RunsTheEditorWithTheFileAsOneArgument) {
  item_.prepare(book_.get(), 2, u"ed --file=%1 %1");
  ASSERT_TRUE(item_.run());
  const QString file = QString::fromStdString(std::filesystem::absolute(folder_ / "src file.txt").string());
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0], (QStringList{"ed", "--file=" + file, file, "/D=[line 1]"}));

  startWorks_ = false;
  EXPECT_FALSE(item_.run());
  EXPECT_EQ(item_.program(), QStringLiteral("ed"));
  item_.prepare(book_.get(), 0, u"ed %1");
  EXPECT_FALSE(item_.run());
  EXPECT_EQ(started_.size(), 2u);
}

}  // namespace
}  // namespace sorvane
