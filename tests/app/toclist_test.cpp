/*
 * Tests the table-of-contents chooser. FillToc asks a callback for tree occurrence 1, 2 and so on,
 * and keeps only trees whose s is exactly "*". Each kept tree becomes an item "name=caption", with
 * markup stripped and the caption trimmed, and the walk stops at the first blank caption. A second
 * test runs the ePub generator on a book without a chosen tree and expects one error message.
 */
#include "app/toclist.h"

#include <gtest/gtest.h>

#include "app/generateepub.h"
#include "tests/app/appfixture.h"

namespace sorvane {
namespace {

TEST(TocChooser, ListsTheStarredTreesUntilTheFirstEmptyCaption) {
  struct Case {
    const char* name;
    std::vector<TTreeOccurrence> trees;  // occurrence n is trees[n - 1]; past the end, none
    std::vector<std::u16string> items;
  };
  // In "starred and not", "$1" is skipped and the third caption loses its <i> tags. Its empty name
  // still gives the item "=" plus the caption.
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
    std::int32_t asked = 0;
    const std::vector<TTocItem> items = FillToc([&](std::int32_t n) {
      asked = n;
      // Past the end an empty occurrence comes back; its blank caption ends the walk.
      return n <= std::int32_t(c.trees.size()) ? c.trees[std::size_t(n - 1)] : TTreeOccurrence{};
    });
    std::vector<std::u16string> texts;
    for (const TTocItem& item : items) texts.push_back(item.text);
    EXPECT_EQ(texts, c.items);
    // The walk asks for at most one occurrence past the last real one.
    EXPECT_LE(asked, std::int32_t(c.trees.size()) + 1);
  }
  // The tree's ref number is passed into the item unchanged.
  const std::vector<TTocItem> refs = FillToc([](std::int32_t n) {
    return n == 1 ? TTreeOccurrence{0x05000007, u"T", u"*", u"t"} : TTreeOccurrence{};
  });
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0].ref, 0x05000007u);
}

TEST(TocChooser, WithoutATreeThePersonIsAskedToSelectOne) {
  test::TempFolder folder;
  test::writeBook(folder / "a.vdb");
  test::TRecordingDialogs dialogs;
  TGenerateEpub chooser(dialogs);
  chooser.Init(folder / "a.vdb");
  // Pressing the button before any TOC is chosen yields the one error message.
  chooser.Button1Click();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].caption, QStringLiteral("error"));
  EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("please select a TOC"));
}

}  // namespace
}  // namespace sorvane
