/*
 * Writes small books with the test bookwriter and reads them back through TSorvaneDB. The checks
 * cover tag occurrences, attributes and captions; the contents tree, headings, ids and backlinks;
 * dictionary-scheme matching; header fields; layout limits; searches against a token-scan oracle
 * in both scripts; and the book-source parser. The MadeBook fixture's open() lays out the lines,
 * writes book.vdb into a temporary folder, reopens it and builds a TagIndex from the same layout.
 * This makes the writer's records and the reader's answers come from one layout, and each call to
 * open() replaces the previous book.
 */
#include "tests/support/bookmaker.h"

#include <gtest/gtest.h>

#include "engine/codeconv.h"
#include "engine/phrase.h"
#include "engine/search.h"
#include "engine/searchscheme.h"
#include "engine/textcodec.h"
#include "engine/vdb.h"
#include "tests/support/booksource.h"
#include "tests/support/searchoracle.h"
#include "tests/support/tagwriter.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

using bookwriter::BookOptions;
using bookwriter::TagIndex;
using bookwriter::TextLayout;

// A small anthology marked up as the sample library's books are: a dictionary scheme over the poems' titles
// first, then a contents tree of volumes, authors and poems (TREESTART points the breadcrumb at it), a hidden
// heading template, page anchors and a link.
const std::vector<std::u16string> kLines = {
    u"<TREE s=\"$首\" n=\"詩題\"/><TREE s=\"*\" n=\"目錄\" t=\"部,作者,首.\"/><TREESTART n=\"2\"/>"
    u"<HIDE><MERGEHEAD>$作者.t;《$首.t;》</MERGEHEAD></HIDE><書>詩選</書>",
    u"<部 t=\"卷一\"><作者 t=\"李白\"><PN id=p1><首 t=\"靜夜思\" id=jys><題>靜夜思</題>　李白",
    u"床前明月光，疑是地上霜。",
    u"舉頭望明月，低頭思故鄉。</首>",
    u"<首 t=\"月下獨酌\"><題>月下獨酌</題>　李白",
    u"花間一壺酒，獨酌無相親。<LINK i=\"jys\">見靜夜思</LINK></首></作者></部>",
    u"<部 t=\"卷二\"><作者 t=\"杜甫\"><PN id=p2><首 t=\"春望\"><題>春望</題>　杜甫",
    u"國破山河在，城春草木深。Spring view at the Café.</首></作者></部>",
    u"",
};

class MadeBook : public ::testing::Test {
 protected:
  // Small blocks, so that occurrences cross block boundaries.
  void open(std::vector<std::u16string> lines, const BookOptions& options) {
    layout_ = bookwriter::layoutText(lines, 64);
    // The file has to be fully written before Create opens it from the same path.
    bookwriter::makeBook(layout_, options).writeTo(dir_ / "book.vdb");
    book_ = TSorvaneDB::Create(dir_ / "book.vdb");
    index_ = std::make_unique<TagIndex>(layout_);
  }
  // The voff of the first token that holds the text.
  std::int32_t voffOf(std::u16string_view text) const {
    // This is a linear scan for the first token with that exact text. The throw makes a misspelled
    // token fail the test instead of yielding a meaningless voff.
    for (const auto& token : layout_.tokens)
      if (token.text == text) return token.voff;
    throw std::invalid_argument("no such token");
  }

  test::TempFolder dir_;
  TextLayout layout_;
  std::unique_ptr<TagIndex> index_;
  std::unique_ptr<TSorvaneDB> book_;
};

// Occurrence numbers are 1-based here, while the index's vector is 0-based, hence n - 1 below. The
// findtagbyattr check only requires that the occurrence found carries the value, since two
// occurrences may share one.
TEST_F(MadeBook, EveryOccurrenceAttributeAndCaptionReadsBack) {
  open(kLines, {});
  for (const std::u16string& tag : index_->tagNames()) {
    const auto& occurrences = index_->occurrences(tag);
    for (std::int32_t n = 1; n <= std::int32_t(occurrences.size()); ++n) {
      const bookwriter::WrittenOccurrence& occurrence = occurrences[std::size_t(n - 1)];
      SCOPED_TRACE(utf16ToUtf8(tag) + " " + std::to_string(n));
      const std::int32_t ref = book_->tagref(tag, n);
      EXPECT_EQ(ref, index_->ref(tag, n));
      EXPECT_EQ(book_->resolvetagref(ref), occurrence.start);
      EXPECT_EQ(utf16ToUtf8(book_->tagtext(tag, n, 0)), utf16ToUtf8(occurrence.text));
      for (const auto& [name, value] : occurrence.attributes) {
        EXPECT_EQ(utf16ToUtf8(book_->getattr(ref, name)), utf16ToUtf8(value));
        EXPECT_EQ(utf16ToUtf8(book_->getattr(book_->findtagbyattr(tag, name, 0, value), name)),
                  utf16ToUtf8(value));
      }
    }
  }
  // Captions: a title where the tag has titles, the "n" of a tree definition, else the reader's fallbacks.
  EXPECT_EQ(utf16ToUtf8(book_->tagcaption(book_->tagref(u"首", 2), 0, 0)), "月下獨酌");
  EXPECT_EQ(utf16ToUtf8(book_->tagcaption(book_->tagref(u"作者", 2), 0, 0)), "杜甫");
  EXPECT_EQ(utf16ToUtf8(book_->tagcaption(book_->tagref(u"TREE", 2), 0, 0)), "目錄");
  // A PN has no title, so the second one falls back to "P2".
  EXPECT_EQ(utf16ToUtf8(book_->tagcaption(book_->tagref(u"PN", 2), 0, 0)), "P2");
  // 春望 is the third 首 in the book, so findcaption must return that occurrence's reference.
  EXPECT_EQ(book_->findcaption(u"首", u"春望", 0), book_->tagref(u"首", 3));
}

TEST_F(MadeBook, ContentsTreeHeadingsAndLinksWork) {
  open(kLines, {});
  // The open learns it from the "s" value table, without decompressing any text.
  EXPECT_TRUE(book_->treeschemes());
  EXPECT_EQ(book_->text().decompressions(), 0);
  EXPECT_TRUE(book_->hastreeschemes());  // the first scheme is a "$" scheme
  const std::int32_t voff = voffOf(u"疑");
  // The caption is the tree definition's "t" value without its final period.
  EXPECT_EQ(utf16ToUtf8(book_->treecaption(voff)), "部,作者,首");
  std::vector<std::int32_t> path;
  // The count is the number of levels found, and path holds their references from the outermost 部
  // to the innermost 首.
  ASSERT_EQ(book_->gettagpath(u"部,作者,首", voff, path), 3);
  EXPECT_EQ(path, (std::vector<std::int32_t>{book_->tagref(u"部", 1), book_->tagref(u"作者", 1),
                                             book_->tagref(u"首", 1)}));
  // The first level is removed from the scheme, and the final period is kept.
  EXPECT_EQ(utf16ToUtf8(book_->nodecaption(book_->tagref(u"部", 1), u"部,作者,首.")), "作者,首.");
  // Two 首 begin before the start of the second 部, and the count is 2.
  EXPECT_EQ(book_->counttag(u"首", 0, book_->resolvetagref(book_->tagref(u"部", 2))), 2);
  // The hidden MERGEHEAD template is filled from the "t" values of the 作者 and 首 that enclose the
  // voff.
  EXPECT_EQ(utf16ToUtf8(book_->expandtemplate(voff, book_->headingat(voff))), "李白《靜夜思》");
  EXPECT_EQ(utf16ToUtf8(book_->expandtemplate(voffOf(u"破"), book_->headingat(voffOf(u"破")))),
            "杜甫《春望》");
  EXPECT_EQ(book_->findid(u"jys"), book_->tagref(u"首", 1));
  // The address is the id of the PN before the voff, then "@", then the distance from that PN's
  // start. For 疑 this is "p1@" followed by the distance from the first PN.
  EXPECT_EQ(utf16ToUtf8(book_->makepnaddress(voff)),
            "p1@" + std::to_string(voff - index_->occurrence(u"PN", 1).start));
  // Backlinks are looked up in the sorted table of LINK "i" values, so that table must exist. The
  // one LINK pointing at "jys" is the only result.
  ASSERT_NE(book_->sortedattrtable(u"LINK.i"), nullptr);
  const TIntList links = book_->getbacklinks(u"jys", u"");
  ASSERT_EQ(links.getcount(), 1);
  EXPECT_EQ(links.get(0), book_->tagref(u"LINK", 1));
}

// A "$" scheme lists the captions of its tag: here the titles of the poems.
TEST_F(MadeBook, DictionarySchemeFindsTheTitles) {
  open(kLines, {});
  const TROMBlocks entries(book_->caches().getitembyname(u"首"));
  TSearchScheme scheme;
  scheme.entries = &entries;
  const auto found = [&](std::u16string_view query, bool begins, bool ends) {
    scheme.query = query;
    // begins and ends anchor the query at the start and end of an entry, and 100 is the most
    // results taken. The entries are 靜夜思, 月下獨酌 and 春望: 月 occurs only inside 月下獨酌, and 思 only ends
    // a title, so the anchored search finds nothing.
    scheme.matchentries(begins, ends, 100);
    std::vector<std::int32_t> refs;
    for (std::int32_t i = 0; i < scheme.results.getcount(); ++i) refs.push_back(scheme.results.get(i));
    return refs;
  };
  EXPECT_EQ(found(u"月", false, false), (std::vector<std::int32_t>{book_->tagref(u"首", 2)}));
  EXPECT_EQ(found(u"春望", true, true), (std::vector<std::int32_t>{book_->tagref(u"首", 3)}));
  EXPECT_EQ(found(u"思", true, false), (std::vector<std::int32_t>{}));
}

TEST_F(MadeBook, HeaderFields) {
  BookOptions options;
  options.title = u"詩選";
  options.identifier = "shixuan";
  options.simplified = true;
  options.dictionary = true;
  open(kLines, options);
  EXPECT_EQ(utf16ToUtf8(book_->title()), "詩選");
  EXPECT_EQ(book_->identifier(), "shixuan");
  EXPECT_TRUE(book_->simplified());
  // flags() equals exactly the dictionary flag even though the book is Simplified, so the script
  // is read from simplified() and not from the flags.
  EXPECT_EQ(book_->flags(), TSorvaneDB::kFlagDictionary);
  // kLines has nine entries, and the final empty line counts as a line.
  EXPECT_EQ(book_->linecount(), kLines.size());
  EXPECT_EQ(book_->booksize(), bookwriter::textCharacters(layout_));

  // Reopening with default options replaces the book and shows that both settings fall back to
  // off.
  open(kLines, {});
  EXPECT_FALSE(book_->simplified());
  EXPECT_EQ(book_->flags(), 0u);
}

TEST(BookMaker, CharactersLeaveOutMarkupAndBlanks) {
  const TextLayout layout = bookwriter::layoutText({u"<a t=\"標題\">甲乙 丙</a>", u"\tCafé 𠀀。"}, 4096);
  // Blanks, markup and the attribute text 標題 are left out, and the character outside the BMP
  // counts once although it takes two UTF-16 units: 3 + 4 + 1 + 1 = 9.
  EXPECT_EQ(bookwriter::textCharacters(layout), 9u);  // 甲乙丙, Café, 𠀀 and 。
  // An empty book still has a size field A, and shows the size 0.
  test::TempFolder dir;
  bookwriter::makeBook(std::vector<std::u16string>{u""}, {}).writeTo(dir / "empty.vdb");
  const auto book = TSorvaneDB::Create(dir / "empty.vdb");
  EXPECT_EQ(book->booksize(), 0);
}

TEST(BookMaker, LinesThatATokenRunsIntoAreRefused) {
  struct Case {
    std::vector<std::u16string> lines;
    std::string message;  // empty: laid out
  } cases[] = {
      {{u"甲 <b", u"c> 乙"}, "line 2"},    // a tag runs on to the next ">"
      {{u"abc &def", u"ghi;"}, "line 2"},  // an entity runs on to the next ";", over the last line too
      {{u"a &b;", u"c", u""}, ""},
      // Blanks at a line's end take in the next line break; empty and blank lines lie inside such runs.
      {{u"甲", u"乙 ", u"丙"}, ""},
      {{u"甲", u"", u"", u"", u" \t ", u"乙"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      bookwriter::layoutText(c.lines, 4096);
      // Only a case expected to lay out cleanly reaches here, and its message is empty.
      EXPECT_EQ("", c.message);
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size() + 1), c.message + " ");
    }
  }
}

TEST(BookMaker, TagsBeyondWhatAReferenceHoldsAreRefused) {
  const auto tags = [](int count) {
    std::u16string line;
    for (int i = 0; i < count; ++i) line += u"<t" + utf8ToUtf16(std::to_string(i)) + u"/>";
    return std::vector<std::u16string>{line, u""};
  };
  // The limit lies between 128 and 129 tag names: 128 are accepted and 129 are refused.
  EXPECT_NO_THROW(bookwriter::makeBook(tags(128), {}));  // 256 lists: start lists at indexes up to 254
  EXPECT_THROW(bookwriter::makeBook(tags(129), {}), std::invalid_argument);
}

// Searches of the made book find what a scan of its token stream finds; a Simplified book finds a
// Traditional query.
class MadeBookSearch : public MadeBook, public ::testing::WithParamInterface<bool> {};

TEST_P(MadeBookSearch, FindsWhatTheOracleFinds) {
  const bool simplified = GetParam();
  std::vector<std::u16string> lines = kLines;
  // Every line is converted to Simplified while the queries stay Traditional, so a hit in the
  // Simplified book shows that a Traditional query finds Simplified text.
  if (simplified)
    for (std::u16string& line : lines) line = codeconv::convert(line, codeconv::kToSimplified);
  BookOptions options;
  options.simplified = simplified;
  open(lines, options);
  // The oracle is told the script so that it folds the text the same way the book's search does.
  const test::SearchOracle oracle(layout_, {}, simplified);
  const std::vector<std::vector<std::u16string>> queries = {
      {u"明月"}, {u"國破"},     {u"明?光"}, {u"李白"}, {u"明月", u"+", u"故鄉"},
      {u"cafe"}, {u"見靜夜思"}, {u"首"},  // a tag's name, never found
  };
  for (const auto& items : queries) {
    std::u16string query;
    // Items are joined with a blank after each, which is how the search reads "+" as a separate
    // item.
    for (const std::u16string& item : items) query += item + u" ";
    SCOPED_TRACE(utf16ToUtf8(query));
    TSearch search;
    search.execute(*book_, query);
    const std::vector<std::int32_t> expected = oracle.query(items, 20, 20);
    EXPECT_EQ(hitvalues(search), expected);
    // 首 appears only as a tag name, so its expected result is empty. Every other query must hit,
    // so that agreement with the oracle is never two empty lists.
    if (items[0] != u"首") {
      EXPECT_FALSE(expected.empty());
    }
  }
}

// The suffix names each instance by its script instead of by its index.
INSTANTIATE_TEST_SUITE_P(BothScripts, MadeBookSearch, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Simplified" : "Traditional"; });

// The BOM and the "#" line are skipped, and both CRLF and LF end a line. The header stops at the
// first empty line. The final newline ends the last line and does not add an empty one, so
// "\tx\n\n" gives "\tx" and "".
TEST(BookSource, HeaderAndLines) {
  const bookwriter::BookSource source = bookwriter::parseBookSource(
      "\xEF\xBB\xBF# the "
      "sample\r\ntitle=論語\r\nidentifier=lunyu\nsimplified=1\ndictionary=1\nblocksize=4096\n"
      "\n<書>论语</書>\r\n\tx\n\n");
  EXPECT_EQ(utf16ToUtf8(source.options.title), "論語");
  EXPECT_EQ(source.options.identifier, "lunyu");
  EXPECT_TRUE(source.options.simplified);
  EXPECT_TRUE(source.options.dictionary);
  EXPECT_EQ(source.options.blockSize, 4096u);
  EXPECT_EQ(source.lines, (std::vector<std::u16string>{u"<書>论语</書>", u"\tx", u""}));

  // A source that starts with an empty line has no header, so every option keeps its default,
  // including a block size of 0x8000.
  const bookwriter::BookSource bare = bookwriter::parseBookSource("\n甲");
  EXPECT_TRUE(bare.options.title.empty());
  EXPECT_FALSE(bare.options.simplified);
  EXPECT_EQ(bare.options.blockSize, 0x8000u);
  EXPECT_EQ(bare.lines, (std::vector<std::u16string>{u"甲"}));
}

TEST(BookSource, FaultsNameTheirLine) {
  struct Case {
    std::string source;
    std::string message;
  } cases[] = {
      {"title=x\nline", "line 2: a header line must be key=value"},
      {"title=x\nauthor=y\n\n", "line 2: unknown header key \"author\""},
      {"title=x", "line 1: the header does not end with an empty line"},
      {"simplified=yes\n\n", "line 1: expected 0 or 1"},
      {"title=" + std::string(32, 'x') + "\n\n", "line 1: the title is longer than 31 characters"},
      {"title=" + std::string(31, 'x') + "\n\n", ""},
      {"identifier=lun yu\n\n", "line 1: the identifier must be 1 to 31 printable ASCII characters"},
      {"identifier=論語\n\n", "line 1: the identifier must be 1 to 31 printable ASCII characters"},
      {"blocksize=4095\n\n", "line 1: the block size must be an even number of bytes from 4096 to 1048576"},
      {"blocksize=8192x\n\n", "line 1: the block size must be an even number of bytes from 4096 to 1048576"},
      {"blocksize=2097152\n\n",
       "line 1: the block size must be an even number of bytes from 4096 to 1048576"},
      {"\n甲\n\xE7\x94\n", "line 3: not UTF-8"},
      {"\n甲\ra\n", "line 2: a control character other than a tab"},
      {std::string("\na\0b", 4), "line 2: a control character other than a tab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    try {
      bookwriter::parseBookSource(c.source);
      // Only a source expected to parse reaches here, and its message is empty.
      EXPECT_EQ("", c.message);
    } catch (const std::invalid_argument& e) {
      // The whole message must match, including the line number, which is counted from 1 across
      // the header and the body alike.
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace sorvane
