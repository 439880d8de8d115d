/*
 * Tests how an editor template splits into words and how the source file and line fill it into a
 * program and arguments. Also tests how a book line finds the source file of the LINK above it, in
 * a book written to a temporary folder.
 */
#include "app/bookwindow/outsideeditor.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/textcodec.h"
#include "engine/vdb.h"
#include "tests/support/bookmaker.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

// Brackets each word so empty words and word boundaries show; no words give an empty string.
std::string joined(const std::vector<std::u16string>& words) {
  std::string out;
  for (const std::u16string& w : words) out.append("<").append(utf16ToUtf8(w)).append(">");
  return out;
}

// Quotes keep blanks inside one word and are dropped, and a quoted part joins the text touching
// it.
TEST(OutsideEditor, TheTemplateSplitsAtBlanksOutsideQuotes) {
  const struct {
    std::u16string templ;
    std::string expected;
  } cases[] = {
      {u"editor %1", "<editor><%1>"},
      {u"  \"/opt/my editor/ed\"  -n \"%1\" ", "</opt/my editor/ed><-n><%1>"},
      {u"ed --file=\"a b\"c", "<ed><--file=a bc>"},
      {u"ed \"\"", "<ed><>"},
      {u"   ", ""},
      {u"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.templ));
    EXPECT_EQ(joined(splitCommandTemplate(c.templ)), c.expected);
  }
}

TEST(OutsideEditor, TheFileNameIsPartOfOneArgumentWhereverPercentOneStands) {
  const std::filesystem::path file = "/books/src/a b \"c\" %1.txt";
  const QString name = QString::fromStdString(file.string());
  const struct {
    std::u16string templ;
    std::optional<TEditorCommand> expected;
  } cases[] = {
      {u"ed %1 --also=%1", TEditorCommand{QStringLiteral("ed"), {name, "--also=" + name, "/D=[line 7]"}}},
      {u"\"/opt/my ed\" \"%1\"", TEditorCommand{QStringLiteral("/opt/my ed"), {name, "/D=[line 7]"}}},
      {u"ed", TEditorCommand{QStringLiteral("ed"), {"/D=[line 7]"}}},
      {u"", std::nullopt},  // no editor set: the item stays hidden
      {u"\"\" %1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.templ));
    EXPECT_EQ(EditorCommand(c.templ, file, 7), c.expected);
  }
}

class OutsideEditorBook : public ::testing::Test {
 protected:
  void SetUp() override {
    bookwriter::BookOptions options;
    options.title = u"Sources";
    bookwriter::makeBook(
        std::vector<std::u16string>{u"序", u"<LINK l=\"src.txt\">甲乙</LINK>丙", u"丁", u"戊",
                                    u"<LINK l=\"gone.txt\">己</LINK>", u"庚", u"<LINK l=\"sub\">辛</LINK>"},
        options)
        .writeTo(folder_ / "b.vdb");
    book_ = TSorvaneDB::Create(folder_ / "b.vdb");
    std::ofstream(folder_ / "src.txt") << "source";
    std::filesystem::create_directory(folder_ / "sub");
  }

  test::TempFolder folder_;
  std::unique_ptr<TSorvaneDB> book_;
};

TEST_F(OutsideEditorBook, ALineFindsTheSourceFileOfTheLinkBeforeIt) {
  const struct {
    std::int32_t line;
    bool found;
    std::int32_t distance;
  } cases[] = {
      {0, false, 0},                               // no LINK before it
      {1, true, 0},  {3, true, 2}, {4, false, 0},  // the file it names does not exist
      {5, false, 0},                               //
      {6, false, 0},                               // a folder is no file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::optional<TSourcePlace> place = SourcePlaceOfLine(*book_, c.line);
    ASSERT_EQ(place.has_value(), c.found);
    if (!place) continue;
    EXPECT_EQ(place->file, std::filesystem::absolute(folder_ / "src.txt"));
    EXPECT_TRUE(place->file.is_absolute());
    EXPECT_EQ(place->line, c.distance);
  }
}

}  // namespace
}  // namespace sorvane
