/*
 * Tests the table-of-contents chooser at two levels. FillToc is checked as a pure walk over tree
 * occurrences that a lambda hands it in place of a book. TGenerateEpub is checked as the dialog
 * that loads a real book's starred trees into its list and answers its button. The second test
 * builds a book file with the bookwriter helpers so the dialog reads trees, captions and refs from
 * the book's own sections. The third opens a book with no starred tree and expects an error
 * message.
 */
#include "app/mainwindow/toclist.h"

#include <gtest/gtest.h>

#include <QListWidget>

#include "app/mainwindow/generateepub.h"
#include "tests/app/appfixture.h"
#include "tests/support/tagwriter.h"
#include "tests/support/textwriter.h"

namespace sorvane {
namespace {

// FillToc asks the callback for occurrence 1, 2, 3, and so on, and stops at the first caption that
// is empty once tags and surrounding whitespace are stripped. An empty TTreeOccurrence also ends
// the walk. Only occurrences whose s is exactly "*" become items, written as "t=caption". In
// "starred and not", occurrence 2 has s "$1" and is skipped, and occurrence 3 has an empty t,
// which gives "=卷一".
TEST(TocChooser, ListsTheStarredTreesUntilTheFirstEmptyCaption) {
  struct Case {
    const char* name;
    std::vector<TTreeOccurrence> trees;  // occurrence n is trees[n - 1]; past the end, none
    std::vector<std::u16string> items;
  };
  const std::vector<Case> cases = {
      {"no trees", {}, {}},
      {"starred and not",
       {{1, u"  <b>目錄</b> ", u"*", u"main"}, {2, u"Index", u"$1", u"idx"}, {3, u"卷<i>一</i>", u"*", u""}},
       {u"main=目錄", u"=卷一"}},
      {"an empty caption ends the walk",
       {{1, u"A", u"*", u"a"}, {2, u" \t", u"*", u"b"}, {3, u"C", u"*", u"c"}},
       {u"a=A"}},
      {"\"s\" must be exactly \"*\"",
       {{1, u"A", u"**", u"a"}, {2, u"B", u" *", u"b"}, {3, u"C", u"*", u"c"}},
       {u"c=C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Records the highest occurrence asked for, so the walk can be held to at most one request
    // past the last tree: the empty occurrence that stops it.
    std::int32_t asked = 0;
    const std::vector<TTocItem> items = FillToc([&](std::int32_t n) {
      asked = n;
      return n <= std::int32_t(c.trees.size()) ? c.trees[std::size_t(n - 1)] : TTreeOccurrence{};
    });
    std::vector<std::u16string> texts;
    for (const TTocItem& item : items) texts.push_back(item.text);
    EXPECT_EQ(texts, c.items);
    EXPECT_LE(asked, std::int32_t(c.trees.size()) + 1);
  }
  // The occurrence's ref is carried into the item unchanged, so the chosen list row can name its
  // tree later.
  const std::vector<TTocItem> refs = FillToc([](std::int32_t n) {
    return n == 1 ? TTreeOccurrence{0x05000007, u"T", u"*", u"t"} : TTreeOccurrence{};
  });
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0].ref, 0x05000007u);
}

// Three TREE tags, two of them starred. Captions come from the caption table in the "caches"
// section, in tag order, with tags stripped ("<b>卷目</b>" shows as "卷目"). Each list row keeps its
// tree's ref under Qt::UserRole, and row 0 is current from the start. With a tree chosen,
// Button1Click still reports that nothing was generated.
TEST(TocChooser, ListsABooksStarredTreesAndHandsTheChosenOneOn) {
  test::TempFolder folder;
  const std::vector<std::u16string> lines = {u"<TREE s=\"*\" t=\"juan\"/>書", u"<TREE s=\"$1\" t=\"idx\"/>經",
                                             u"<TREE s=\"*\" t=\"pian\"/>文"};
  const bookwriter::TextLayout layout = bookwriter::layoutText(lines, 64);
  const bookwriter::TagIndex index(layout);
  bookwriter::BookWriter writer;
  bookwriter::addText(writer, layout, true);
  writer.addSection(u"tags", index.tagsSection());
  writer.addSection(u"attributes",
                    bookwriter::directoryImage({{u"TREE.s", index.keyedTable(u"TREE", u"s")},
                                                {u"TREE.t", index.keyedTable(u"TREE", u"t")}}));
  writer.addSection(u"caches",
                    bookwriter::directoryImage(
                        {{u"TREE", index.captionTable(u"TREE", {u"<b>卷目</b>", u"Index", u"篇目"})}}));
  writer.writeTo(folder / "a.vdb");

  test::TRecordingDialogs dialogs;
  TGenerateEpub chooser(dialogs);
  chooser.Init(folder / "a.vdb");
  // The list is found by its object name; the dereference assumes the dialog created a widget
  // under that name.
  const QListWidget& list = *chooser.findChild<QListWidget*>(QStringLiteral("TntListBox1"));
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list.item(0)->text(), QStringLiteral("juan=卷目"));
  EXPECT_EQ(list.item(1)->text(), QStringLiteral("pian=篇目"));
  EXPECT_EQ(list.item(1)->data(Qt::UserRole).value<std::uint32_t>(), std::uint32_t(index.ref(u"TREE", 3)));
  EXPECT_EQ(list.currentRow(), 0);
  chooser.Button1Click();
  // Nothing is written yet, and the person is told so.
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("not generated")));
}

// With no starred tree the list stays empty, so Button1Click has no current row to use and shows
// an "Error" message asking for a TOC.
TEST(TocChooser, WithoutATreeThePersonIsAskedToSelectOne) {
  test::TempFolder folder;
  test::writeBook(folder / "a.vdb");
  test::TRecordingDialogs dialogs;
  TGenerateEpub chooser(dialogs);
  chooser.Init(folder / "a.vdb");
  chooser.Button1Click();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].caption, QStringLiteral("Error"));
  EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("please select a TOC"));
}

}  // namespace
}  // namespace sorvane
