// Headings, citations, the term list page and the book files that links name.

#include <gtest/gtest.h>

#include "engine/multilingual.h"
#include "engine/searchscheme.h"
#include "render/textformatter.h"
#include "tests/render/formatterbook.h"

namespace sorvane {
namespace {

using test::FormatterBook;
using test::u8;

// Builds a book whose first line opens a 編 and a 精裝 and places the given excerpt template before
// the MERGEHEAD template "$首.t;". One poem under 首 follows, spanning pages 12 and 13, and an empty
// line ends the list.
std::vector<std::u16string> poem(std::u16string excerptTemplate) {
  return {u"<編 t=\"唐詩選\"><精裝 t=\"三\">" + excerptTemplate + u"<MERGEHEAD>$首.t;</MERGEHEAD>",
          u"<首 t=\"靜夜思\"><頁 t=\"12\">床前明月光，", u"疑是地上霜。<頁 t=\"13\">舉頭望明月，",
          u"低頭思故鄉。</首>", u""};
}

// Prints the reference as unsigned lowercase hex, the form links carry after "$". For example, 255
// gives "ff", and a negative value gives its 32-bit pattern.
std::string hexref(std::int32_t ref) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", unsigned(ref));
  return hex;
}

// The title set here is the one citations name in parentheses, as 《全唐詩》.
test::BookSetup titled() {
  test::BookSetup setup;
  setup.options.title = u"全唐詩";
  return setup;
}

test::BookSetup blocks(std::uint32_t size) {
  test::BookSetup setup;
  setup.options.blockSize = size;
  return setup;
}

// Sets the identifier and the file name separately, because LinkDatabaseName builds names from
// both.
test::BookSetup named(std::string identifier, std::string file) {
  test::BookSetup setup;
  setup.options.identifier = std::move(identifier);
  setup.file = std::move(file);
  return setup;
}

TEST(FormatterCitations, MergeHeadingExpandsTheTemplateInForce) {
  FormatterBook made(poem(u""), titled());
  TTextFormatter formatter(made.book());
  // Offset 0 lies before any 首, so the template has nothing to fill and the heading is empty.
  EXPECT_EQ(u8(formatter.MergeHeading(0)), "");
  EXPECT_EQ(u8(formatter.MergeHeading(made.voffOf(u"疑"))), "靜夜思");
}

TEST(FormatterCitations, CitationTextNamesThePagesItSpans) {
  FormatterBook made(poem(u""), titled());
  TTextFormatter formatter(made.book());
  const std::int32_t start = made.voffOf(u"床");
  // Markup in the excerpt is dropped, and volume 三 is written as 第三冊. A span that stays on page 12
  // names one page, while one reaching 舉 on page 13 names the range.
  EXPECT_EQ(u8(formatter.CitationText(start, made.voffOf(u"霜"), u"床前<b>明月</b>")),
            "《唐詩選》：「床前明月」（《全唐詩》精第三冊，p.12）");
  EXPECT_EQ(u8(formatter.CitationText(start, made.voffOf(u"舉"), u"床前")),
            "《唐詩選》：「床前」（《全唐詩》精第三冊，p.12 ~ p.13）");
}

TEST(FormatterCitations, CitationHeadingPutsTheExcerptWhereTheTemplateSays) {
  struct Case {
    const char* name;
    std::u16string templ;
    std::u16string excerpt;
    std::string expected;
  };
  // $_; places the excerpt inside the 引 template. A template without it gets the excerpt in front,
  // and with no template the excerpt stands alone.
  const std::vector<Case> cases = {
      {"in the template", u"<引>$_;（$首.t;，$*頁.t;）</引>", u"床前", "床前（靜夜思，12~13）"},
      // The excerpt's own text is never read as template fields.
      {"excerpt with fields", u"<引>「$_;」$首.t;</引>", u"$首.t;", "「$首.t;」靜夜思"},
      {"after the excerpt", u"<引>（$首.t;）</引>", u"床前", "床前（靜夜思）"},
      {"no template", u"", u"床前", "床前"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormatterBook made(poem(c.templ), titled());
    TTextFormatter formatter(made.book());
    EXPECT_EQ(u8(formatter.CitationHeading(made.voffOf(u"床"), made.voffOf(u"舉"), c.excerpt)), c.expected);
  }
}

// What the book gives a heading or a citation is in the script the viewer shows; the excerpt comes in that
// script already and is taken as it is (converting 馀 again would give 餘).
TEST(FormatterCitations, HeadingsAndCitationsFollowTheConversion) {
  test::BookSetup setup;
  setup.options.title = u"唐诗";
  FormatterBook made(
      {u"<編 t=\"唐诗选\"><精裝 t=\"三\"><引>$_;（$首.t;）</引><MERGEHEAD>《诗·$首.t;》</MERGEHEAD>",
       u"<首 t=\"静夜思\"><頁 t=\"12\">床前明月光，", u"疑是地上霜。</首>", u""},
      setup);
  TTextFormatter formatter(made.book());
  const std::int32_t start = made.voffOf(u"床"), end = made.voffOf(u"霜");
  struct Case {
    std::int32_t mode;
    std::string heading, citation, excerptHeading;
  };
  // Modes 0 and 1 keep the book's simplified characters and mode 2 converts them, while the given
  // 馀 is never converted. Running mode 2 before mode 1 checks that switching back returns the
  // unconverted text.
  const Case cases[] = {
      {0, "《诗·静夜思》", "《唐诗选》：「馀」（《唐诗》精第三冊，p.12）", "馀（静夜思）"},
      {2, "《詩·靜夜思》", "《唐詩選》：「馀」（《唐詩》精第三冊，p.12）", "馀（靜夜思）"},
      {1, "《诗·静夜思》", "《唐诗选》：「馀」（《唐诗》精第三冊，p.12）", "馀（静夜思）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    formatter.setconvmode(c.mode);
    EXPECT_EQ(u8(formatter.MergeHeading(made.voffOf(u"疑"))), c.heading);
    EXPECT_EQ(u8(formatter.CitationText(start, end, u"馀")), c.citation);
    EXPECT_EQ(u8(formatter.CitationHeading(start, end, u"馀")), c.excerptHeading);
  }
}

class FormatterTermList : public ::testing::Test {
 protected:
  void SetUp() override {
    // English phrases are loaded so the page's messages can be compared as words. TearDown frees
    // them again.
    LoadLanguages(u"lang_en.ini", SORVANE_RESOURCES_DIR, SORVANE_RESOURCES_DIR);
    SelectLanguage(0);
  }
  void TearDown() override { FreeLanguages(); }
};

TEST_F(FormatterTermList, AtMost152EntriesThenTheCounts) {
  std::vector<std::u16string> lines;
  // Two hundred terms, w0 to w199, one 詞 element per line. tagref counts from 1, so reference n
  // names w(n-1).
  for (int k = 0; k < 200; ++k) lines.push_back(u"<詞 t=\"w" + utf8ToUtf16(std::to_string(k)) + u"\">x</詞>");
  lines.push_back(u"");
  FormatterBook made(lines, blocks(4096));
  TTextFormatter formatter(made.book());
  EXPECT_EQ(formatter.BuildTermList(), u"");  // no scheme

  TSearchScheme scheme;
  formatter.setactivescheme(&scheme);
  EXPECT_EQ(formatter.BuildTermList(), u"");  // no query
  scheme.query = u"w";
  for (int n = 1; n <= 200; ++n) scheme.results.add(made.book().tagref(u"詞", n));
  const std::u16string page = formatter.BuildTermList();
  std::size_t links = 0;
  // Counts link openings, searching from at + 1 to move past each match.
  for (std::size_t at = page.find(u"<LINK dn=\"$"); at != std::u16string::npos;
       at = page.find(u"<LINK dn=\"$", at + 1))
    ++links;
  // Only 152 of the 200 results become links. The rest are reported by the note and the count that
  // follow w151.
  EXPECT_EQ(links, 152u);
  EXPECT_TRUE(u8(page).starts_with("<LINK dn=\"$" + hexref(made.book().tagref(u"詞", 1)) + "\">w0</LINK> "))
      << u8(page.substr(0, 40));
  EXPECT_TRUE(page.ends_with(
      u"w151</LINK> \r\nOnly the first entries are listed here, of 200 in all.200 entries found."))
      << u8(page.substr(page.size() - 120));

  scheme.results.clear();
  scheme.query = u"zz";
  // With a query but no results, the page is a single sentence naming the query.
  EXPECT_EQ(u8(formatter.BuildTermList()), "No entry found for \"zz\".");
  scheme.results.add(made.book().tagref(u"詞", 3));
  EXPECT_EQ(u8(formatter.BuildTermList()),
            "<LINK dn=\"$" + hexref(made.book().tagref(u"詞", 3)) + "\">w2</LINK> 1 entries found.");
}

TEST(FormatterLinks, LinkDatabaseNameStaysInTheBookFolder) {
  FormatterBook made({u"甲", u""}, named("tang", "tang_1.vdb"));
  TTextFormatter formatter(made.book());
  const std::filesystem::path folder = made.folder().path();
  struct Case {
    std::u16string link;
    std::filesystem::path file;
    std::string rest;
  };
  // A link without "?" names no file and stays whole. Before "?", a plain name becomes that name's
  // .vdb in the book's folder, "_2" is appended to the identifier, and "*" stands for the
  // identifier itself; the part after "?" is left in link. A name holding "..", a slash, a
  // backslash or a colon names nothing, and link stays untouched.
  const std::vector<Case> cases = {
      {u"jys", {}, "jys"},
      {u"song?jys#3", folder / "song.vdb", "jys#3"},
      {u"_2?p1", folder / "tang_2.vdb", "p1"},
      {u"*?p1", folder / "tang.vdb", "p1"},
      {u"../up?p1", {}, "../up?p1"},
      {u"a/b?p1", {}, "a/b?p1"},
      {u"a\\b?p1", {}, "a\\b?p1"},
      {u"c:x?p1", {}, "c:x?p1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.link));
    std::u16string link = c.link;
    EXPECT_EQ(formatter.LinkDatabaseName(link), c.file);
    EXPECT_EQ(u8(link), c.rest);
  }
  // A book named without "_" stands for itself; an identifier that is a path names no book.
  FormatterBook plain({u"甲", u""}, named("../x", "book.vdb"));
  TTextFormatter other(plain.book());
  std::u16string link = u"*?p";
  EXPECT_EQ(other.LinkDatabaseName(link), plain.folder().path() / "book.vdb");
  link = u"_2?p";
  EXPECT_EQ(other.LinkDatabaseName(link), std::filesystem::path());

  // Names taken from a book whose file name and identifier are no UTF-8 keep their bytes.
  FormatterBook latin1({u"甲", u""}, named("caf\xE9", "caf\xE9_1.vdb"));
  TTextFormatter third(latin1.book());
  link = u"*?p";
  EXPECT_EQ(third.LinkDatabaseName(link), latin1.folder().path() / "caf\xE9.vdb");
  link = u"_2?p";
  EXPECT_EQ(third.LinkDatabaseName(link), latin1.folder().path() / "caf\xE9_2.vdb");
}

}  // namespace
}  // namespace sorvane
