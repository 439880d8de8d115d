/*
 * Tests the tag indexes of an opened book against what the test's TagIndex recorded while laying
 * out the same text: references, occurrence texts and positions, attribute tables, captions, page
 * and line addresses, tree captions, heading templates and links between two books. The TagBook
 * fixture writes book A and book B once per suite in 96-unit blocks and opens them with
 * TSorvaneDB::Create, outside any pool. Helpers turn a tag name and occurrence number into the
 * expected reference or start voff. Damaged copies, random layouts and resource extraction into a
 * per-test cache folder are tested last.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <random>
#include <set>

#include "engine/errors.h"
#include "engine/textcodec.h"
#include "engine/vdb.h"
#include "tests/support/tagwriter.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

using bookwriter::BookWriter;
using bookwriter::ByteVec;
using bookwriter::TagIndex;

// Book A: Chinese and English tag names, 0-cost page marks and links, structural tags, keyed and dense
// attribute tables, captions, link tables and resources. Its text crosses many small blocks.
const std::vector<std::u16string> kBookA = {
    u"<集>四庫全書</集>",
    u"<參考資料 n=\"bookB\" />",
    u"<樹 t=\"卷\" s=\"$卷\" />",
    u"<樹 t=\"篇\" />",
    u"<摘要頭>《$卷.t;》$篇.t;</摘要頭>",
    u"<PN id=p1><卷 n=1 t=\"經部.\">",
    u"<TREESTART n=1 />卷一",
    u"<TREESTART n=2 /><篇 t=\"學而,卷\" id=xueer n=1>子曰學而時習之</篇>",
    u"<PN id=p2>不亦說乎<LINK i=\"bookB?b1\">見乙</LINK>",
    u"<篇 t=\"為政\" id=weizheng>為政以德</篇>",
    u"</卷><卷 n=二 t=\"史部.\">",
    u"<PN id=p3><TREESTART n=x />卷二",
    u"<PN><篇 id=bayi>八佾<LINK i=\"bookB?b1\">再見</LINK></篇>",
    u"<TREESTART n=2 /><篇 t=\"里仁\" id=liren n=4>里仁為美<LINK i=\"bookB?b2\">又見</LINK></篇></卷>",
};

// Book B: the pages that book A links to.
const std::vector<std::u16string> kBookB = {
    u"<PN id=b1>乙書第一",
    u"<PN id=b2>乙書第二",
    u"<PN id=b3>乙書第三",
};

// Shares both books across the suite. The layouts and indexes live as long as the books, because
// tests compare against them.
class TagBook : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempFolder;
    layoutA_ = new bookwriter::TextLayout(bookwriter::layoutText(kBookA, 96));
    indexA_ = new TagIndex(*layoutA_);
    writeBookA();
    layoutB_ = new bookwriter::TextLayout(bookwriter::layoutText(kBookB, 96));
    indexB_ = new TagIndex(*layoutB_);
    writeBookB();
    // Ownership moves to the static pointers, which TearDownTestSuite deletes before the temporary
    // folder holding the files.
    a_ = TSorvaneDB::Create(*dir_ / "a.vdb").release();
    b_ = TSorvaneDB::Create(*dir_ / "b.vdb").release();
  }
  static void TearDownTestSuite() {
    delete a_;
    delete b_;
    delete indexA_;
    delete indexB_;
    delete layoutA_;
    delete layoutB_;
    delete dir_;
  }

  static void writeBookA() { bookAWriter().writeTo(*dir_ / "a.vdb"); }
  // Kept apart from writeBookA so the damaged-file test can build the same bytes. Only 篇.n is
  // written in key order, and LINK.i alone also goes to attributes.sorted, which is why
  // sortedattrtable finds LINK.i and nothing else. The 篇 caption cache holds four captions, the
  // second one empty.
  static BookWriter bookAWriter() {
    const TagIndex& x = *indexA_;
    BookWriter w;
    w.header.identifier = "bookA";
    // The title is left empty; the open takes it from the 集 tag instead, as the title test
    // expects.
    w.header.title = u"";
    addText(w, *layoutA_, true);
    w.addSection(u"tags", x.tagsSection());
    w.addSection(u"attributes", bookwriter::directoryImage({
                                    {u"篇.t", x.keyedTable(u"篇", u"t")},
                                    {u"篇.id", x.keyedTable(u"篇", u"id")},
                                    {u"篇.n", x.keyedTable(u"篇", u"n", false)},  // in key order
                                    {u"卷.n", x.denseTable(u"卷", u"n")},
                                    {u"卷.t", x.denseTable(u"卷", u"t")},
                                    {u"TREESTART.n", x.denseTable(u"TREESTART", u"n")},
                                    {u"樹.t", x.keyedTable(u"樹", u"t")},
                                    {u"PN.id", x.denseTable(u"PN", u"id")},
                                    {u"LINK.i", x.keyedTable(u"LINK", u"i")},
                                    {u"參考資料.n", x.denseTable(u"參考資料", u"n")},
                                }));
    w.addSection(u"attributes.sorted",
                 bookwriter::directoryImage({{u"LINK.i", x.keyedTable(u"LINK", u"i")}}));
    w.addSection(u"caches", bookwriter::directoryImage(
                                {{u"篇", x.captionTable(u"篇", {u"學而", u"", u"學而", u"里仁"})}}));
    // Resource names are stored with a backslash, yet extraction also finds them under a forward
    // slash.
    w.addSection(u"resources", bookwriter::directoryImage({{u"images\\logo.png", {0x89, 'P', 'N', 'G'}},
                                                           {u"notes.txt", {'n', 'o', 't', 'e'}}}));
    return w;
  }

  // Book B keeps its PN ids only in attributes.sorted, so attrtable and findid find nothing in it.
  static void writeBookB() {
    BookWriter w;
    w.header.identifier = "bookB";
    addText(w, *layoutB_, true);
    w.addSection(u"tags", indexB_->tagsSection());
    w.addSection(u"attributes.sorted",
                 bookwriter::directoryImage({{u"PN.id", indexB_->keyedTable(u"PN", u"id")}}));
    w.writeTo(*dir_ / "b.vdb");
  }

  // Expected references and start voffs come from the writer's own index, never from the book
  // under test.
  static std::int32_t ref(const std::u16string& tag, std::int32_t n) { return indexA_->ref(tag, n); }
  static std::int32_t start(const std::u16string& tag, std::int32_t n) {
    return indexA_->occurrence(tag, n).start;
  }
  // The voff of the token where a piece of a line of book A begins.
  static std::int32_t voffOf(std::size_t line, std::u16string_view piece) {
    // Skips two code units before the text of every line but the first, then finds the token that
    // starts exactly there; it throws if none does.
    const std::size_t offset = layoutA_->lineOffsets[line] + (line > 0 ? 2 : 0) + kBookA[line].find(piece);
    for (const auto& t : layoutA_->tokens)
      if (t.offset == offset) return t.voff;
    throw std::invalid_argument("no token there");
  }

  static test::TempFolder* dir_;
  static bookwriter::TextLayout *layoutA_, *layoutB_;
  static TagIndex *indexA_, *indexB_;
  static TSorvaneDB *a_, *b_;
};

test::TempFolder* TagBook::dir_;
bookwriter::TextLayout* TagBook::layoutA_;
bookwriter::TextLayout* TagBook::layoutB_;
TagIndex* TagBook::indexA_;
TagIndex* TagBook::indexB_;
TSorvaneDB* TagBook::a_;
TSorvaneDB* TagBook::b_;

// Every occurrence of each tag, looked up by name and number, must give the writer's text and
// start voff, and its reference must decode back to the same name and number. Numbers 0 and one
// past the last give empty text.
TEST_F(TagBook, EveryWrittenOccurrenceHasItsTextAndPosition) {
  ASSERT_GT(a_->text().blockcount(), 3);
  int checked = 0;
  for (const std::u16string tag :
       {u"集", u"參考資料", u"樹", u"摘要頭", u"PN", u"卷", u"TREESTART", u"篇", u"LINK"}) {
    const auto& list = indexA_->occurrences(tag);
    ASSERT_FALSE(list.empty());
    for (std::int32_t n = 1; n <= std::int32_t(list.size()); ++n) {
      SCOPED_TRACE(testing::Message() << utf16ToUtf8(tag) << " " << n);
      const std::int32_t r = a_->tagref(tag, n);
      EXPECT_EQ(r, ref(tag, n));
      EXPECT_EQ(a_->tagtext(tag, n, 0), list[std::size_t(n - 1)].text);
      EXPECT_EQ(a_->resolvetagref(r), list[std::size_t(n - 1)].start);
      EXPECT_EQ(a_->decodetagref(r).name, tag);
      EXPECT_EQ(a_->decodetagref(r).n, n);
      ++checked;
    }
    EXPECT_EQ(a_->tagtext(tag, 0, 0), u"");
    EXPECT_EQ(a_->tagtext(tag, std::int32_t(list.size()) + 1, 0), u"");
  }
  // Book A has 22 occurrences of the nine tags: 集 1, 參考資料 1, 樹 2, 摘要頭 1, PN 4, 卷 2, TREESTART 4, 篇
  // 4 and LINK 3.
  EXPECT_EQ(checked, 22);
  // Spot checks of the convention: the opening tag is in, the closing tag out; a 0-cost tag before the
  // opening tag shares its voff and comes along.
  EXPECT_EQ(a_->tagtext(u"篇", 1, 0), u"<篇 t=\"學而,卷\" id=xueer n=1>子曰學而時習之");
  EXPECT_EQ(a_->tagtext(u"LINK", 1, 0), u"<LINK i=\"bookB?b1\">見乙");
  EXPECT_EQ(a_->tagtext(u"TREESTART", 3, 0), u"<PN id=p3><TREESTART n=x />");
  EXPECT_EQ(a_->tagtext(u"篇", 1, 1), u"<篇 t=\"學而,卷\" id=xueer n=1>子曰学而时习之");  // markup stays
  // English names of tags stored under their Chinese names, and the other way round.
  EXPECT_EQ(a_->tagtext(u"TREE", 2, 0), a_->tagtext(u"樹", 2, 0));
  EXPECT_EQ(a_->tagtext(u"頁", 1, 0), a_->tagtext(u"PN", 1, 0));
  EXPECT_EQ(a_->tagtext(u"nothing", 1, 0), u"");
}

// hastreeschemes reflects book A's 樹 tags; book B has none.
TEST_F(TagBook, OpenTakesTitleTreeSchemesAndSortedTables) {
  EXPECT_EQ(a_->title(), u"四庫全書");
  EXPECT_TRUE(a_->hastreeschemes());
  EXPECT_TRUE(a_->treeschemes());
  EXPECT_FALSE(b_->hastreeschemes());
  EXPECT_NE(a_->sortedattrtable(u"LINK.i"), nullptr);
  EXPECT_EQ(a_->sortedattrtable(u"篇.t"), nullptr);
  EXPECT_EQ(b_->attrtable(u"PN.id"), nullptr);  // book B has no "attributes"
}

// A tag's English and Chinese names give the same index and references, and an unknown name gives
// -1.
TEST_F(TagBook, ReferencesAndPositions) {
  EXPECT_EQ(a_->tagindex(u"TREE"), a_->tagindex(u"樹"));
  EXPECT_EQ(a_->tagref(u"TREE", 2), ref(u"樹", 2));
  EXPECT_EQ(a_->tagref(u"COLLECTION", 1), ref(u"集", 1));
  EXPECT_EQ(a_->tagindex(u"nothing"), -1);
  EXPECT_EQ(a_->tagref(u"nothing", 1), -1);
  // An index of 256 does not fit and gives -1. With index 3 and n 0x1000005, the index goes into
  // the top byte and n keeps its low 24 bits, giving 0x03000005.
  EXPECT_EQ(TSorvaneDB::maketagref(256, 1), -1);
  EXPECT_EQ(TSorvaneDB::maketagref(3, 0x1000005), 0x03000005);
  // Resolving -1 or occurrence 0 gives voff 0, and an occurrence past the last gives -1.
  EXPECT_EQ(a_->resolvetagref(-1), 0);
  EXPECT_EQ(a_->resolvetagref(ref(u"篇", 0)), 0);
  EXPECT_EQ(a_->resolvetagref(ref(u"篇", 9)), -1);
  EXPECT_EQ(a_->decodetagref(-1).name, u"");

  const std::int32_t s1 = start(u"篇", 1), s2 = start(u"篇", 2), s3 = start(u"篇", 3), s4 = start(u"篇", 4);
  struct At {
    std::int32_t voff, n;
  };
  // tagrefat rewrites r, whose tag says what to look for, to the last occurrence starting at or
  // before the voff. Before the first 篇 that is occurrence 0, and anywhere past the last one it is
  // 4, even at the largest voff.
  for (const At c : {At{0, 0}, At{s1 - 1, 0}, At{s1, 1}, At{s2 - 1, 1}, At{s2, 2}, At{s4 + 100, 4},
                     At{std::numeric_limits<std::int32_t>::max(), 4}}) {
    SCOPED_TRACE(c.voff);
    std::int32_t r = ref(u"篇", 3);
    EXPECT_TRUE(a_->tagrefat(c.voff, r));
    EXPECT_EQ(r, ref(u"篇", c.n));
  }
  // With a reference that names no tag, tagrefat fails and leaves the reference as it was.
  std::int32_t none = -1;
  EXPECT_FALSE(a_->tagrefat(100, none));
  EXPECT_EQ(none, -1);

  struct Count {
    std::int32_t from, to, count;
  };
  // The cases fix the range rule: s1 to s3 counts two occurrences, s2 to s4 also two, and the
  // one-voff range s3 to s3 counts the 篇 starting there.
  for (const Count c : {Count{s1, s3, 2}, Count{s3, s3, 1}, Count{s1 + 1, s2 - 1, 0}, Count{0, s4 + 1, 4},
                        Count{s2, s4, 2}, Count{s4 + 1, s4 + 100, 0}}) {
    SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
    EXPECT_EQ(a_->counttag(u"篇", c.from, c.to), c.count);
  }
  EXPECT_EQ(a_->counttag(u"nothing", 0, 1000), 0);

  // gettaglist and reftaglist return the same cached list. tagpositions builds a new one owned by
  // the caller, or returns nullptr for an unknown tag.
  EXPECT_EQ(a_->gettaglist(u"篇"), a_->gettaglist(u"篇"));
  EXPECT_EQ(a_->reftaglist(ref(u"篇", 2)), a_->gettaglist(u"篇"));
  const auto fresh = a_->tagpositions(u"篇");
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh.get(), a_->gettaglist(u"篇"));
  EXPECT_EQ(fresh->count(), 4);
  EXPECT_EQ(a_->tagpositions(u"nothing"), nullptr);
}

TEST_F(TagBook, Captions) {
  struct Case {
    std::int32_t ref, mode, kind;
    std::u16string caption;
  };
  const std::vector<Case> cases = {
      {ref(u"篇", 1), 0, 0, u"學而"},      // precomputed caption
      {ref(u"篇", 1), 1, 0, u"学而"},      // converted
      {ref(u"篇", 2), 0, 0, u"Weizheng"},  // empty caption: "id", first letter raised
      {ref(u"篇", 2), 0, 2, u"Weizheng"},
      {ref(u"篇", 1), 0, 1, u"<篇 t=\"學而,卷\" id=xueer n=1>子曰學而時習之"},  // the text, caches skipped
      {ref(u"篇", 5), 0, 0, u""},  // more occurrences than captions
      {ref(u"篇", 0), 0, 0, u""},
      {-1, 0, 0, u""},
      {ref(u"PN", 1), 0, 0, u"P1"},                               // no captions: "id"
      {ref(u"卷", 2), 0, 0, u"二"},                               // no "id": "n"
      {ref(u"卷", 2), 0, 2, indexA_->occurrence(u"卷", 2).text},  // kind 2 takes no "n"
      {ref(u"集", 1), 1, 0, u"<集>四庫全書"},                     // the text is not converted
  };
  // Mode 1 converts the caption text and kind 1 returns the occurrence text. When the cache gives
  // nothing, the caption falls back to id with its first letter raised, then to n.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.ref << " mode " << c.mode << " kind " << c.kind);
    EXPECT_EQ(a_->tagcaption(c.ref, c.mode, c.kind), c.caption);
  }
}

TEST_F(TagBook, GetTagPicksTheOccurrencesOwnTag) {
  // The text of TREESTART 3 begins with the page mark that shares its voff.
  const TTag tag = a_->gettag(ref(u"TREESTART", 3));
  EXPECT_EQ(tag.name, u"TREESTART");
  EXPECT_EQ(GetAttribute(tag, u"n"), u"x");
  EXPECT_EQ(a_->gettag(ref(u"PN", 3)).name, u"PN");
  EXPECT_EQ(a_->gettag(-1).name, u"");
  // fieldtext finds the 篇 around a voff. With an attribute name it gives that attribute's whole
  // value, with none it gives the cached caption, and before the first 篇 it gives an empty string.
  EXPECT_EQ(a_->fieldtext(start(u"篇", 1) + 3, u"篇", u"t"), u"學而,卷");
  EXPECT_EQ(a_->fieldtext(start(u"篇", 1) + 3, u"篇", u""), u"學而");
  EXPECT_EQ(a_->fieldtext(start(u"篇", 1) - 1, u"篇", u"t"), u"");
}

TEST_F(TagBook, AttributeValues) {
  struct Case {
    std::int32_t ref;
    std::u16string attribute, value;
  };
  const std::vector<Case> cases = {
      {ref(u"篇", 2), u"t", u"為政"},  // keyed
      {ref(u"篇", 3), u"t", u""},      // keyed, no value: never a neighbour's
      {ref(u"篇", 4), u"t", u"里仁"},
      {ref(u"篇", 3), u"id", u"bayi"},
      {ref(u"篇", 2), u"n", u""},  // key order: the next key is no match either
      {ref(u"篇", 4), u"n", u"4"},
      {ref(u"卷", 2), u"n", u"二"},  // dense
      {ref(u"PN", 4), u"id", u""},   // dense, no value
      {ref(u"PN", 9), u"id", u""},   // beyond the table
      {ref(u"PN", 0), u"id", u""},
      {ref(u"篇", 1), u"nothing", u""},
      {-1, u"id", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.ref << " " << utf16ToUtf8(c.attribute));
    EXPECT_EQ(a_->getattr(c.ref, c.attribute), c.value);
    // getattrptr is null exactly when the value is empty, except for PN 4, whose slot in the dense
    // table exists and holds an empty value.
    EXPECT_EQ(a_->getattrptr(c.ref, c.attribute).data() == nullptr,
              c.value.empty() && c.ref != ref(u"PN", 4));
  }

  // The nearest occurrence at or before that has the attribute, in keyed and dense tables.
  EXPECT_EQ(a_->lastkeyedref(ref(u"篇", 3), u"t"), ref(u"篇", 2));
  EXPECT_EQ(a_->lastkeyedref(ref(u"篇", 4), u"t"), ref(u"篇", 4));
  EXPECT_EQ(a_->lastkeyedref(ref(u"PN", 4), u"id"), ref(u"PN", 3));
  EXPECT_EQ(a_->lastkeyedref(ref(u"篇", 1), u"nothing"), ref(u"篇", 0));
  EXPECT_EQ(a_->lastkeyedref(ref(u"樹", 1), u"t"), ref(u"樹", 1));

  // Searching back from before a voff, while starts stay above a lower bound.
  const std::int32_t past = start(u"篇", 4) + 1;
  EXPECT_EQ(a_->lastattrbefore(ref(u"篇", 0), u"t", past, 0), u"里仁");
  EXPECT_EQ(a_->lastattrbefore(ref(u"篇", 0), u"t", start(u"篇", 4), 0), u"為政");  // skips 篇 3
  EXPECT_EQ(a_->lastattrbefore(ref(u"篇", 0), u"t", start(u"篇", 4), start(u"篇", 2)), u"");
  // The id comes back with its first letter raised, as in captions.
  EXPECT_EQ(a_->lastattrbefore(ref(u"篇", 0), u"id", past, 0), u"Liren");
  EXPECT_EQ(a_->lastattrbefore(-1, u"t", past, 0), u"");
  // A null reference or an empty attribute name gives an empty string.
  EXPECT_EQ(a_->lastattrbefore(ref(u"篇", 0), u"", past, 0), u"");
}

// A positive after finds the first match starting after that voff, and a negative after finds the
// last match starting at or before its magnitude. An empty value matches any value.
TEST_F(TagBook, FindTagByAttr) {
  const std::int32_t l1 = start(u"LINK", 1), l2 = start(u"LINK", 2);
  const std::int32_t t2 = start(u"TREESTART", 2), t4 = start(u"TREESTART", 4);
  struct Case {
    const char16_t *tag, *attribute;
    std::int32_t after;
    const char16_t* value;
    std::int32_t expected;
  };
  const std::vector<Case> cases = {
      // keyed, two equal values
      {u"LINK", u"i", 0, u"bookB?b1", ref(u"LINK", 1)},
      {u"LINK", u"i", l1 - 1, u"bookB?b1", ref(u"LINK", 1)},
      {u"LINK", u"i", l1, u"bookB?b1", ref(u"LINK", 2)},
      {u"LINK", u"i", l2, u"bookB?b1", -1},
      {u"LINK", u"i", -l2, u"bookB?b1", ref(u"LINK", 2)},
      {u"LINK", u"i", -(l2 - 1), u"bookB?b1", ref(u"LINK", 1)},
      {u"LINK", u"i", -(l1 - 1), u"bookB?b1", -1},
      {u"LINK", u"i", 0, u"bookB?b3", -1},
      {u"LINK", u"i", 0, u"", ref(u"LINK", 1)},  // any value: the first in the table
      {u"LINK", u"i", l2, u"", ref(u"LINK", 3)},
      // dense, two equal values
      {u"TREESTART", u"n", 0, u"2", ref(u"TREESTART", 2)},
      {u"TREESTART", u"n", t2, u"2", ref(u"TREESTART", 4)},
      {u"TREESTART", u"n", -(t4 - 1), u"2", ref(u"TREESTART", 2)},
      {u"TREESTART", u"n", -t4, u"2", ref(u"TREESTART", 4)},
      {u"PN", u"id", 0, u"p3", ref(u"PN", 3)},
      {u"頁", u"id", 0, u"p2", ref(u"PN", 2)},  // the tag's other name
      {u"TREE", u"t", 0, u"篇", ref(u"樹", 2)},
      {u"篇", u"n", 0, u"4", ref(u"篇", 4)},  // a table in key order
      {u"篇", u"n", -start(u"篇", 4), u"", ref(u"篇", 4)},
      {u"PN", u"nothing", 0, u"p3", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << utf16ToUtf8(c.tag) << "." << utf16ToUtf8(c.attribute) << " after "
                                    << c.after << " = " << utf16ToUtf8(c.value));
    EXPECT_EQ(a_->findtagbyattr(c.tag, c.attribute, c.after, c.value), c.expected);
  }

  // Any tag: tables in directory order ("TREESTART.n" before "卷.n").
  EXPECT_EQ(a_->findbyattr(u"n", u"1", 0), ref(u"TREESTART", 1));
  EXPECT_EQ(a_->findbyattr(u"n", u"二", 0), ref(u"卷", 2));
  EXPECT_EQ(a_->findbyattr(u"id", u"liren", 0), ref(u"篇", 4));
  EXPECT_EQ(a_->findbyattr(u"id", u"none", 0), -1);
  // findid looks across the attribute tables: "bayi_2" finds 篇 3, whose id is bayi, while "none_2"
  // finds nothing, and book B, without "attributes", finds nothing.
  EXPECT_EQ(a_->findid(u"xueer"), ref(u"篇", 1));
  EXPECT_EQ(a_->findid(u"bayi_2"), ref(u"篇", 3));
  EXPECT_EQ(a_->findid(u"none_2"), -1);
  EXPECT_EQ(b_->findid(u"b1"), -1);  // no "attributes"

  // Every reference whose i equals the value, in ascending order.
  const TIntList refs = a_->findrefsbyattr(u"i", u"bookB?b1");
  ASSERT_EQ(refs.getcount(), 2);
  EXPECT_TRUE(refs.sorted());
  EXPECT_EQ(refs.get(0), ref(u"LINK", 1));
  EXPECT_EQ(refs.get(1), ref(u"LINK", 2));

  // attrpositions returns each matching reference with its start voff as the item's object, and
  // fills starts with the same voffs, counted from 1.
  TPackedList starts;
  const TIntList positions = a_->attrpositions(u"n", u"2", starts);
  ASSERT_EQ(positions.getcount(), 2);
  EXPECT_EQ(positions.get(0), ref(u"TREESTART", 2));
  EXPECT_EQ(positions.getobject(0), t2);
  EXPECT_EQ(positions.get(1), ref(u"TREESTART", 4));
  ASSERT_EQ(starts.count(), 2);
  EXPECT_EQ(starts.valueat(1), t2);
  EXPECT_EQ(starts.valueat(2), t4);
}

// 篇 1 and 篇 3 share the cached caption 學而, so a search after 篇 1 goes on to 篇 3 and one after 篇 3
// finds none. 為政 is 篇 2's t but not a cached caption, so it is not found.
TEST_F(TagBook, FindCaptionExaminesEveryEqualCaption) {
  const std::int32_t s1 = start(u"篇", 1), s3 = start(u"篇", 3);
  EXPECT_EQ(a_->findcaption(u"篇", u"學而", 0), ref(u"篇", 1));
  EXPECT_EQ(a_->findcaption(u"篇", u"學而", s1), ref(u"篇", 3));
  EXPECT_EQ(a_->findcaption(u"篇", u"學而", s3), -1);
  EXPECT_EQ(a_->findcaption(u"篇", u"里仁", 0), ref(u"篇", 4));
  EXPECT_EQ(a_->findcaption(u"篇", u"為政", 0), -1);
  EXPECT_EQ(a_->findcaption(u"卷", u"1", 0), -1);  // no caption table
}

// A page address is the page's id, then @, then the distance from the page mark, so 3 units after
// p2 gives p2@3. Every voff from p1 up to the page without an id must round-trip.
TEST_F(TagBook, PageAndLineAddressesRoundTrip) {
  const std::int32_t p1 = start(u"PN", 1), p2 = start(u"PN", 2), p4 = start(u"PN", 4);
  EXPECT_EQ(a_->makepnaddress(p2 + 3), u"p2@3");
  EXPECT_EQ(a_->makepnaddress(p1 - 1), u"");
  EXPECT_EQ(a_->makepnaddress(p4 + 1), u"");  // a page without an id
  int addressed = 0;
  for (std::int32_t voff = p1; voff < p4; ++voff) {
    SCOPED_TRACE(voff);
    const std::u16string address = a_->makepnaddress(voff);
    ASSERT_FALSE(address.empty());
    EXPECT_EQ(a_->parsepnaddress(address), voff);
    ++addressed;
  }
  EXPECT_GT(addressed, 20);
  struct Parse {
    const char16_t* text;
    std::int32_t voff;
  };
  // An offset that is not a number falls back to the page start. An unknown id or a missing @
  // gives 0, and a negative offset counts back from the mark.
  for (const Parse c :
       {Parse{u"p3@x", start(u"PN", 3)}, Parse{u"p9@3", 0}, Parse{u"p3", 0}, Parse{u"p2@-1", p2 - 1}}) {
    SCOPED_TRACE(utf16ToUtf8(c.text));
    EXPECT_EQ(a_->parsepnaddress(c.text), c.voff);
  }

  int lines = 0;
  for (std::int32_t line = 0; line < std::int32_t(kBookA.size()); ++line) {
    SCOPED_TRACE(line);
    const std::u16string address = a_->makepnlineaddress(line);
    if (line < 5 || line == 12 || line == 13) {
      EXPECT_EQ(address, u"");  // before the first page, or on the page without an id
      continue;
    }
    EXPECT_EQ(a_->parsepnlineaddress(address), line);
    ++lines;
  }
  EXPECT_EQ(lines, 7);
  EXPECT_EQ(a_->makepnlineaddress(9), u"p2#1");
  EXPECT_EQ(a_->parsepnlineaddress(u"p9#1"), 0);
  EXPECT_EQ(a_->parsepnlineaddress(u"p2"), 0);

  struct Exists {
    const char16_t* text;
    bool exists;
  };
  // linkexists accepts a line address or an id, matched in any letter case, so LIREN and Weizheng
  // are found while xueer_2 is not.
  for (const Exists c : {Exists{u"p2#1", true}, Exists{u"liren", true}, Exists{u"LIREN", true},
                         Exists{u"Weizheng", true}, Exists{u"xueer_2", false}, Exists{u"nothing", false}}) {
    SCOPED_TRACE(utf16ToUtf8(c.text));
    EXPECT_EQ(a_->linkexists(c.text), c.exists);
  }
}

// treecaption takes the tree level from TREESTART's n, where an n that is not a number counts as
// level 1. It joins that level's tag name with the t of the nearest occurrence, following a t that
// names a tag again.
TEST_F(TagBook, TreeCaptionsAndPaths) {
  const std::int32_t xue = voffOf(7, u"子曰");
  struct Caption {
    std::int32_t voff;
    std::u16string caption;
  };
  const std::vector<Caption> captions = {
      {voffOf(6, u"卷一"), u"卷,經部"},   // level 1: TREE 1 names 卷, whose "t" ends the chain
      {xue, u"篇,學而,卷,經部"},          // level 2: TREE 2 names 篇, whose "t" names 卷 again
      {voffOf(11, u"卷二"), u"卷,史部"},  // "n" not a number: level 1
      {voffOf(13, u"里仁為美"), u"篇,里仁"},
      {1, u"卷"},  // no occurrence of 卷 yet
  };
  for (const Caption& c : captions) {
    SCOPED_TRACE(c.voff);
    EXPECT_EQ(a_->treecaption(c.voff), c.caption);
  }

  std::vector<std::int32_t> path;
  // gettagpath returns how many levels of the comma list it found, and the reference of the
  // enclosing occurrence at each level.
  EXPECT_EQ(a_->gettagpath(u"卷,篇", xue, path), 2);
  EXPECT_EQ(path, (std::vector<std::int32_t>{ref(u"卷", 1), ref(u"篇", 1)}));
  // In 卷 2 before its first 篇, the last 篇 belongs to 卷 1: the path is cut there.
  EXPECT_EQ(a_->gettagpath(u"卷,篇", voffOf(11, u"卷二"), path), 1);
  EXPECT_EQ(path, (std::vector<std::int32_t>{ref(u"卷", 2)}));
  // An empty list, or a voff before any 卷, gives no levels and an empty path.
  EXPECT_EQ(a_->gettagpath(u"", xue, path), 0);
  EXPECT_EQ(a_->gettagpath(u"卷,篇", 0, path), 0);
  EXPECT_TRUE(path.empty());

  struct Node {
    std::int32_t ref;
    const char16_t* parent;
    std::u16string caption;
  };
  // When the parent list contains the node's tag, nodecaption gives the levels after it with
  // blanks trimmed. Otherwise, as 篇 3 shows, it gives the nearest t at or before the node.
  const std::vector<Node> nodes = {
      {ref(u"卷", 1), u"卷,篇", u"篇"}, {ref(u"卷", 1), u" 卷 , 篇 ,段", u"篇,段"},
      {ref(u"卷", 1), u"卷.", u""},     // the last level
      {ref(u"篇", 3), u"卷", u"為政"},  // the nearest 篇 with a "t" (keyed table)
      {ref(u"篇", 3), u"", u"為政"},    {ref(u"卷", 2), u"", u"史部."},  // dense table
      {ref(u"篇", 0), u"", u""},
  };
  for (const Node& c : nodes) {
    SCOPED_TRACE(testing::Message() << std::hex << c.ref << " " << utf16ToUtf8(c.parent));
    EXPECT_EQ(a_->nodecaption(c.ref, c.parent), c.caption);
  }
}

// headingat finds the template of the 摘要頭 tag governing a voff, and finds none before it. Each
// $tag.attr; field is replaced by that attribute of the enclosing occurrence, so 《$卷.t;》$篇.t;
// becomes 《經部.》學而,卷.
TEST_F(TagBook, HeadingTemplates) {
  const std::int32_t xue = voffOf(7, u"子曰");
  EXPECT_EQ(a_->headingat(xue), u"《$卷.t;》$篇.t;");
  EXPECT_EQ(a_->headingat(1), u"");
  EXPECT_EQ(a_->expandtemplate(xue, a_->headingat(xue)), u"《經部.》學而,卷");

  const std::int32_t line6 = voffOf(6, u"卷一"), line7 = xue, line9 = voffOf(9, u"為政以德");
  const std::int32_t see = voffOf(8, u"見乙"), again = voffOf(13, u"又見");
  struct Case {
    std::int32_t start, end, single;
    const char16_t* templ;
    std::u16string expanded;
  };
  const std::vector<Case> cases = {
      {line6, line6, 1, u"$卷.n;", u"1"},
      {line6, line6, 1, u"[$*PN.id#;]", u"[]"},   // single: the marks stay and name no tag
      {line6, line7, 0, u"p.$*PN.id;", u"p.p1"},  // one page
      {line6, see, 0, u"p.$*PN.id;", u"p.p1~2"},  // "p" and what precedes it dropped at the end
      {line6, again, 0, u"$*卷.n;", u"1~二"},
      {line6, line6, 0, u"$PN.id#;", u"p12"},     // line count within the page: line 6 of page p1 (line 5)
      {line6, line7, 0, u"$*PN.id#;", u"p12~3"},  // same page, other line: the end's line count
      {line7, line7, 0, u"$*PN.id#;", u"p13"},    // same page, same line: nothing added
      {line6, line9, 0, u"$*PN.id#;", u"p12~22"},
      {line6, line6, 0, u"no fields", u"no fields"},
      {line6, line6, 0, u"$nothing.x;!", u"!"},
  };
  // In range templates, a field marked with * adds the end's value after ~ when it differs from
  // the start's, and # appends the line count within the page.
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.templ));
    EXPECT_EQ(a_->expandtemplaterange(c.start, c.end, c.single, c.templ), c.expanded);
  }
}

// resolvelinks pairs each PN of book B starting in the range with the first LINK in book A whose i
// is the prefix plus that page's id. LINK 2, which also names b1, is therefore not paired.
TEST_F(TagBook, LinksAcrossBooks) {
  const std::int32_t b1 = indexB_->occurrence(u"PN", 1).start, b2 = indexB_->occurrence(u"PN", 2).start,
                     b3 = indexB_->occurrence(u"PN", 3).start;
  const auto pairs = [](const TIntList& list) {
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    for (std::int32_t i = 0; i < list.getcount(); ++i)
      out.emplace_back(list.get(i), std::int32_t(list.getobject(i)));
    return out;
  };
  using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;
  const std::int32_t pb1 = indexB_->ref(u"PN", 1), pb2 = indexB_->ref(u"PN", 2);
  struct Case {
    std::int32_t from, to;
    Pairs expected;
  };
  // The range's occurrences from the one at `from` up to (not including) the one at `to`.
  const std::vector<Case> cases = {
      {b1, b2, {{pb1, ref(u"LINK", 1)}}},
      {b1, b3, {{pb1, ref(u"LINK", 1)}, {pb2, ref(u"LINK", 3)}}},
      {b2, b2 + 2, {}},
      {b3, b3 + 100, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
    EXPECT_EQ(pairs(a_->resolvelinks(*b_, c.from, u"bookB?", c.to)), c.expected);
  }
  // A prefix that no link uses finds nothing, and book B, without a link table, resolves nothing.
  EXPECT_EQ(pairs(a_->resolvelinks(*b_, b1, u"bookC?", b3)), Pairs{});
  EXPECT_EQ(pairs(b_->resolvelinks(*a_, 0, u"", 1000)), Pairs{});  // book B has no link table

  // getbacklinks takes a book and an id, or the whole link with an empty id; a book alone matches
  // no link.
  const TIntList back = a_->getbacklinks(u"bookB", u"b1");
  ASSERT_EQ(back.getcount(), 2);
  EXPECT_EQ(back.get(0), ref(u"LINK", 1));
  EXPECT_EQ(back.get(1), ref(u"LINK", 2));
  EXPECT_EQ(a_->getbacklinks(u"bookB?b2", u"").getcount(), 1);
  EXPECT_EQ(a_->getbacklinks(u"bookB", u"").getcount(), 0);
}

// Every accessor of tags, attributes, captions, links, headings and addresses, the way readers walk them.
void walkIndexes(const TSorvaneDB& db) {
  // Results are ignored. The calls cover occurrence numbers from -1 to 6, searches in both
  // directions and voffs past the text, and each only has to return.
  for (const char16_t* tag : {u"篇", u"卷", u"PN", u"LINK", u"TREESTART", u"樹", u"集", u"摘要頭"}) {
    for (std::int32_t n = -1; n <= 6; ++n) {
      const std::int32_t r = db.tagref(tag, n);
      db.tagtext(tag, n, 1);
      for (std::int32_t kind = 0; kind <= 2; ++kind) db.tagcaption(r, 1, kind);
      db.gettag(r);
      for (const char16_t* attribute : {u"t", u"id", u"n", u"i"}) {
        db.getattr(r, attribute);
        db.lastkeyedref(r, attribute);
        db.lastattrbefore(r, attribute, 1000, 0);
      }
      db.nodecaption(r, u"");
      db.decodetagref(r);
      db.resolvetagref(r);
    }
    for (std::int32_t after : {-1000, -20, 0, 20, 1000}) {
      db.findtagbyattr(tag, u"t", after, u"為政");
      db.findtagbyattr(tag, u"n", after, u"");
    }
    db.findcaption(tag, u"學而", 0);
    db.counttag(tag, 0, 1000);
  }
  db.findid(u"bayi_2");
  db.findrefsbyattr(u"i", u"bookB?b1");
  TPackedList starts;
  db.attrpositions(u"n", u"2", starts);
  db.getbacklinks(u"bookB", u"b1");
  db.resolvelinks(db, 0, u"", 1000);
  std::vector<std::int32_t> path;
  for (std::int32_t voff = 0; voff < 120; voff += 3) {
    db.treecaption(voff);
    db.gettagpath(u"卷,篇", voff, path);
    db.expandtemplaterange(voff, voff + 30, 0, u"$*PN.id#;$*卷.n;$篇;");
    db.headingat(voff);
    db.parsepnaddress(db.makepnaddress(voff));
    db.fieldtext(voff, u"篇", u"");
  }
  for (std::int32_t line = -1; line < 16; ++line) db.parsepnlineaddress(db.makepnlineaddress(line));
  db.linkexists(u"LIREN");
}

// Each damaged copy keeps a valid header checksum, so the damage reaches the index reading. Either
// the open or a lookup then throws EEngineError, or every accessor returns.
TEST_F(TagBook, DamagedIndexesFailCleanlyOrReadWithinTheFile) {
  const ByteVec good = bookAWriter().build();
  const auto path = *dir_ / "damaged.vdb";
  const auto tryOpen = [&](ByteVec bytes) {
    // Recomputes the checksum over the header into its field at byte 252 whenever the header is
    // whole.
    if (bytes.size() >= 256) bookwriter::putU32At(bytes, 252, bookwriter::headerChecksum(bytes));
    test::writeBytes(path, bytes);
    try {
      walkIndexes(*TSorvaneDB::Create(path));
    } catch (const EEngineError&) {
    }
  };
  // Truncates the file every 97 bytes past the 256-byte header.
  for (std::size_t cut = 256; cut < good.size(); cut += 97) {
    SCOPED_TRACE(cut);
    tryOpen(ByteVec(good.begin(), good.begin() + std::ptrdiff_t(cut)));
  }
  std::mt19937 rng(17);
  for (int round = 0; round < 600; ++round) {
    SCOPED_TRACE(round);
    ByteVec bytes = good;
    // Three random bytes after the header each get a nonzero XOR, so each of them really changes.
    for (int k = 0; k < 3; ++k) bytes[256 + rng() % (bytes.size() - 256)] ^= std::uint8_t(1 + rng() % 255);
    tryOpen(bytes);
  }
  // The intact book must walk through as well.
  walkIndexes(*a_);
}

// Random text of structural, 0-cost, empty-element and unclosed tags, laid out in blocks of many sizes:
// every occurrence's text comes back wherever its ends fall (a line break, a block boundary). A tag is not
// nested in itself: its end list could not keep the order of its starts.
TEST(TagText, RoundTripOverRandomLayouts) {
  struct Piece {
    std::u16string text;
    std::u16string opens, closes;  // the tag a piece opens or closes
  };
  static const std::vector<Piece> pieces = {{u"國", u"", u""},
                                            {u"書", u"", u""},
                                            {u"abc", u"", u""},
                                            {u"  ", u"", u""},
                                            {u"。", u"", u""},
                                            {u"<PN id=7>", u"", u""},
                                            {u"<TREESTART n=2 />", u"", u""},
                                            {u"<HL>", u"HL", u""},
                                            {u"</HL>", u"", u"HL"},
                                            {u"<卷 n=1>", u"卷", u""},
                                            {u"</卷>", u"", u"卷"},
                                            {u"<_x>", u"x", u""},
                                            {u"</_x>", u"", u"x"},
                                            {u"<LINK i=\"a?b\">", u"LINK", u""},
                                            {u"</LINK>", u"", u"LINK"}};
  std::mt19937 rng(11);
  test::TempFolder dir;
  int checked = 0;
  for (int round = 0; round < 24; ++round) {
    std::set<std::u16string> open;
    std::vector<std::u16string> lines;
    for (int i = 0; i < 30; ++i) {
      std::u16string line;
      for (int k = 1 + int(rng() % 8); k > 0; --k) {
        const Piece& piece = pieces[rng() % pieces.size()];
        // Skips opening a tag that is already open and closing one that is not, so no tag nests in
        // itself and every close has its open.
        if (!piece.opens.empty() && !open.insert(piece.opens).second) continue;
        if (!piece.closes.empty() && open.erase(piece.closes) == 0) continue;
        line += piece.text;
      }
      while (!line.empty() && line.back() == u' ') line.pop_back();  // a line ending in blanks merges
      lines.push_back(line.empty() ? u"空" : line);
    }
    // Block sizes run from 40 to 224 in steps of 8, moving the block boundaries across the tags.
    const std::uint32_t blockSize = 40 + 8 * std::uint32_t(round);
    const bookwriter::TextLayout layout = bookwriter::layoutText(lines, blockSize);
    const TagIndex index(layout);
    BookWriter w;
    // Alternates addText's last argument from round to round.
    addText(w, layout, round % 2 == 0);
    w.addSection(u"tags", index.tagsSection());
    w.writeTo(dir / "random.vdb");
    const auto db = TSorvaneDB::Create(dir / "random.vdb");
    for (const std::u16string tag : {u"HL", u"PN", u"卷", u"x", u"TREESTART", u"LINK"}) {
      const auto& list = index.occurrences(tag);
      for (std::int32_t n = 1; n <= std::int32_t(list.size()); ++n) {
        SCOPED_TRACE(testing::Message()
                     << "block size " << blockSize << ", " << utf16ToUtf8(tag) << " " << n);
        // Each occurrence's text must match the writer's wherever its ends fall.
        ASSERT_EQ(db->tagtext(tag, n, 0), list[std::size_t(n - 1)].text);
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 500);
}

// Points XDG_CACHE_HOME at a fresh folder for each test. cache_ is declared first so that it
// exists when cacheHome_ takes its path.
class ResourceFolder : public TagBook {
 protected:
  test::TempFolder cache_;
  test::ScopedEnvironment cacheHome_{"XDG_CACHE_HOME", cache_.path()};
};

// A resource is extracted into a folder of its own under the program's folder in the cache home.
// The file gets mode 0600 inside a 0700 folder, and the book's file time as its modification time.
TEST_F(ResourceFolder, ExtractsOnceIntoThePrivateCacheAndRefusesEscapes) {
  const std::filesystem::path logo = a_->extractresource(u"images/logo.png");
  ASSERT_FALSE(logo.empty());
  EXPECT_EQ(logo.filename(), "logo.png");
  EXPECT_EQ(logo.parent_path().parent_path(), cache_.path() / "sorvane3");
  EXPECT_EQ(test::readBytes(logo), (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'}));
  struct stat st {};
  ASSERT_EQ(::stat(logo.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_mtime, *a_->filedate());
  ASSERT_EQ(::stat(logo.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Not older than the book: kept as it is. Older: written again, without the execute bit it was given.
  test::writeBytes(logo, {'o', 'l', 'd'});
  const struct timespec same[2] = {{*a_->filedate(), 0}, {*a_->filedate(), 0}};
  ::utimensat(AT_FDCWD, logo.c_str(), same, 0);
  // A backslash name finds the same file.
  EXPECT_EQ(a_->extractresource(u"images\\logo.png"), logo);
  EXPECT_EQ(test::readBytes(logo), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  // Makes the copy older than the book and gives it execute bits; the rewrite must then reset its
  // mode to 0600.
  const struct timespec older[2] = {{*a_->filedate() - 10, 0}, {*a_->filedate() - 10, 0}};
  ::utimensat(AT_FDCWD, logo.c_str(), older, 0);
  ::chmod(logo.c_str(), 0755);
  EXPECT_EQ(a_->extractresource(u"images\\logo.png"), logo);
  EXPECT_EQ(test::readBytes(logo), (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'}));
  ASSERT_EQ(::stat(logo.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Not in the book: looked up beside the book.
  test::writeBytes(*dir_ / "beside.txt", {'x'});
  EXPECT_EQ(a_->extractresource(u"beside.txt"), dir_->path() / "beside.txt");
  EXPECT_EQ(a_->extractresource(u"missing.txt"), std::filesystem::path());
  // Names that climb out of the folder, are absolute, are rooted at a drive or share, are empty,
  // or end in a separator all give an empty path, and the book beside them stays in place.
  for (const char16_t* name : {u"..\\a.vdb", u"../a.vdb", u"images/../../a.vdb", u"/etc/passwd",
                               u"\\\\server\\share\\x", u"C:\\x.png", u"", u"images\\"}) {
    SCOPED_TRACE(utf16ToUtf8(name));
    EXPECT_EQ(a_->extractresource(name), std::filesystem::path());
  }
  EXPECT_TRUE(std::filesystem::exists(*dir_ / "a.vdb"));
}

// Nothing in the cache folder is followed as a link: a link in place of an extracted file (whatever its time)
// or of the book's folder there is replaced by the file or folder itself. What the link names, a file or a
// folder of the person's or nothing, is never read, written, timed or made private.
TEST_F(ResourceFolder, LinksInTheCacheAreReplacedNeverFollowed) {
  const std::filesystem::path logo = a_->extractresource(u"images/logo.png");
  ASSERT_FALSE(logo.empty());
  const std::vector<std::uint8_t> extracted = test::readBytes(logo);
  const std::filesystem::path folder = logo.parent_path();
  // The separate folder is given a known mode, which extraction must not change.
  const test::TempFolder outside;
  const std::filesystem::path mine = outside / "mine.png";
  ::chmod(outside.path().c_str(), 0755);
  const struct {
    const char* what;
    std::filesystem::path link, target;
    std::time_t targetTime;  // 0: no file is made there
  } cases[] = {
      {"a file of the person's older than the book", logo, mine, *a_->filedate() - 100},
      {"a file of the person's newer than the book", logo, mine, *a_->filedate() + 100},
      {"a link to nothing", logo, mine, 0},
      {"the book's folder a link to a folder of the person's", folder, outside.path(), 0},
  };
  // For each case the cache is rebuilt with a symbolic link where the extracted file or the book's
  // cache folder goes, pointing into the separate folder.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder);
    std::filesystem::remove(mine);
    std::filesystem::create_directories(folder.parent_path());
    if (c.targetTime != 0) {
      test::writeBytes(mine, {'m', 'i', 'n', 'e'});
      ::chmod(mine.c_str(), 0644);
      const struct timespec times[2] = {{c.targetTime, 0}, {c.targetTime, 0}};
      ::utimensat(AT_FDCWD, mine.c_str(), times, 0);
    }
    // For file links, the book's folder is made a real folder first; in the folder case, the link
    // takes the folder's place.
    if (c.link == logo) std::filesystem::create_directory(folder);
    std::filesystem::create_symlink(c.target, c.link);
    // Records the target's state and the separate folder's entries and mode, to compare after
    // extraction.
    const std::optional<test::FileState> before = test::fileState(mine);
    const std::vector<std::string> outsideBefore = outside.entries();
    struct stat outsideFolder {};
    ASSERT_EQ(::stat(outside.path().c_str(), &outsideFolder), 0);

    EXPECT_EQ(a_->extractresource(u"images/logo.png"), logo);
    EXPECT_EQ(test::readBytes(logo), extracted);
    // symlink_status examines the entries themselves, so a link left in place would fail these
    // checks.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(logo)));
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(folder)));
    EXPECT_EQ(test::fileState(mine), before);
    EXPECT_EQ(outside.entries(), outsideBefore);
    struct stat st {};
    ASSERT_EQ(::stat(outside.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode, outsideFolder.st_mode);
  }
}

}  // namespace
}  // namespace sorvane
