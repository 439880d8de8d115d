#include "app/commands/exportdispatch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTabWidget>
#include <fstream>
#include <string>
#include <vector>

#include "app/bookwindow/bookwindow.h"
#include "app/commands/exportrules.h"
#include "app/commands/sorvaneaction.h"
#include "app/search/resultgrid.h"
#include "engine/inifile.h"
#include "engine/settings.h"
#include "engine/widestrings.h"
#include "render/textviewer.h"
#include "tests/app/appfixture.h"
#include "tests/app/search/resultbook.h"
#include "tests/support/bookmaker.h"

namespace sorvane {
namespace {

TEST(ExportRules, SafeFileNameWidensReservedCharactersInTraditionalChineseAndDropsThemOtherwise) {
  const std::u16string query = u"學而:時習?之/\\*|<>\"";
  EXPECT_EQ(SafeFileName(query, 1028), u"學而：時習？之／＼＊｜＜＞”");
  EXPECT_EQ(SafeFileName(query, 1033), u"學而時習之");
  EXPECT_EQ(SafeFileName(query, 2052), u"學而時習之");
}

TEST(ExportRules, TheChosenTypeGivesTheExporterAndItsExtension) {
  const std::u16string filter = std::u16string(kBaseExportFilter) + u"|Word|*.doc|Book|*.epub";
  struct TCase {
    int index;
    TExportKind kind;
    std::u16string extension;
  };
  const TCase cases[] = {{1, TExportKind::Html, u".htm"},     {2, TExportKind::HtmlPre, u".html"},
                         {3, TExportKind::Text, u".txt"},     {4, TExportKind::Outside, u".doc"},
                         {5, TExportKind::Outside, u".epub"}, {6, TExportKind::Outside, u""}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.index);
    const TExportChoice choice = ExportChoice(filter, c.index);
    EXPECT_EQ(choice.kind, c.kind);
    EXPECT_EQ(choice.extension, c.extension);
  }
  EXPECT_EQ(DialogFilters(filter).size(), 5);
  EXPECT_EQ(DialogFilters(filter)[3], QStringLiteral("Word (*.doc)"));
  // A name typed with another extension keeps it and gets the type's own.
  EXPECT_EQ(WithExtension("a/x.txt", u".htm"), std::filesystem::path("a/x.txt.htm"));
  EXPECT_EQ(WithExtension("a/x.htm", u".htm"), std::filesystem::path("a/x.htm"));
  EXPECT_EQ(WithExtension("a/x.HTM", u".htm"), std::filesystem::path("a/x.HTM.htm"));
}

TEST(ExportRules, AnExporterCommandIsAProgramWithArgumentsNeverAShellLine) {
  const std::optional<TExporterCall> call =
      ExporterCall(u"\"/opt/my tools/conv\" --to doc; rm -rf x", "/t/a b.doc.xml", "/t/a b.doc");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->program, QStringLiteral("/opt/my tools/conv"));
  EXPECT_EQ(call->arguments, (QStringList{QStringLiteral("--to"), QStringLiteral("doc;"),
                                          QStringLiteral("rm"), QStringLiteral("-rf"), QStringLiteral("x"),
                                          QStringLiteral("/t/a b.doc.xml"), QStringLiteral("/t/a b.doc")}));
  EXPECT_FALSE(ExporterCall(u"  ", "x.xml", "x"));
}

std::vector<std::u16string> exportBook() {
  std::vector<std::u16string> lines = {u"<TREE n=\"目錄\" t=\"篇.\" />", u"<篇 t=\"學而\">學而時習之</篇>",
                                       u"<篇 t=\"為政\">為政以德<a href=\"javascript:alert(1)\">x</a></篇>"};
  return lines;
}

class ExportDispatch : public test::TAppFixture {
 protected:
  TfrmData* openBook() {
    bookwriter::makeBook(exportBook(), {}).writeTo(book("a.vdb"));
    TfrmData* window = desktop().OpenBookWindow(book("a.vdb"), QString());
    EXPECT_NE(window, nullptr);
    return window;
  }
  TExportDispatch& dispatch() { return desktop().Actions().Exporter(); }
  TMemIniFile& programSettings() { return *desktop().Settings().SettingsIni(); }
  // The first outside exporter of the program settings: Word files (".doc") written by command.
  void addWordExporter(const std::u16string& command) {
    programSettings().WriteString(u"exporter1", u"ext", u"doc");
    programSettings().WriteString(u"exporter1", u"desc", u"Word");
    programSettings().WriteString(u"exporter1", u"cmd", command);
  }
  // The dialog answers with file and type index, and records what it was offered.
  void answer(const std::filesystem::path& file, int index) {
    dispatch().setRunSaveDialog(
        [this, file, index](QWidget*, const QString& suggested, const QStringList& types) {
          offered.push_back(types);
          suggestedNames.push_back(suggested);
          return std::optional<TSaveChoice>(TSaveChoice{QString::fromStdString(file.string()), index});
        });
  }
  static std::u16string text(const std::filesystem::path& file) {
    TWideStringList lines;
    lines.LoadFromFile(file);
    return lines.GetTextStr();
  }
  static std::vector<std::u16string> linesOf(const std::filesystem::path& file) {
    TWideStringList lines;
    lines.LoadFromFile(file);
    std::vector<std::u16string> all;
    for (int i = 0; i < lines.GetCount(); ++i) all.push_back(lines.Get(i));
    return all;
  }
  std::vector<QStringList> offered;
  std::vector<QString> suggestedNames;
};

TEST_F(ExportDispatch, EachBuiltInTypeWritesItsOwnFile) {
  makeDesktop();
  TfrmData* window = openBook();
  ASSERT_NE(window, nullptr);
  struct TCase {
    int index;
    std::string typed;
    std::string written;
    std::u16string has;
    std::u16string hasNot;
  };
  const TCase cases[] = {
      {1, "a.htm", "a.htm", u"<HTML>", u"<PRE>"},
      {2, "b", "b.html", u"<PRE>", u"<TREE"},
      {3, "c.txt", "c.txt", u"學而時習之", u"<HTML>"},
      // The HTML type with a name ending in ".txt": the type's extension is added.
      {1, "d.txt", "d.txt.htm", u"<HTML>", u""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.written);
    answer(book(c.typed), c.index);
    dispatch().Export(*window, 0);
    ASSERT_TRUE(std::filesystem::exists(book(c.written)));
    const std::u16string written = text(book(c.written));
    EXPECT_NE(written.find(c.has), std::u16string::npos);
    if (!c.hasNot.empty()) {
      EXPECT_EQ(written.find(c.hasNot), std::u16string::npos);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(book("d.txt")));
  // The type list was built once.
  ASSERT_EQ(offered.size(), 4u);
  EXPECT_EQ(offered.front(), offered.back());
  EXPECT_EQ(offered.front().size(), 3);
}

TEST_F(ExportDispatch, OutsideExportersUpToTheFirstGapAreOfferedAndStartedWithTheEnvelope) {
  makeDesktop();
  const std::filesystem::path script = book("exporter.sh");
  // The arguments appear under their final name only once they are all written.
  std::ofstream(script)
      << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$3.part\" && mv \"$3.part\" \"$3.args\"\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  addWordExporter(script.u16string() + u" --flag");
  programSettings().WriteString(u"exporter3", u"ext", u"pdf");
  programSettings().WriteString(u"exporter3", u"desc", u"PDF");
  programSettings().WriteString(u"exporter3", u"cmd", u"never");
  TfrmData* window = openBook();
  ASSERT_NE(window, nullptr);

  answer(book("out"), 4);
  dispatch().Export(*window, 0);
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0].size(), 4);
  EXPECT_EQ(offered[0][3], QStringLiteral("Word (*.doc)"));
  const std::filesystem::path envelope = book("out.doc.xml");
  ASSERT_TRUE(std::filesystem::exists(envelope));
  TWideStringList lines;
  lines.LoadFromFile(envelope);
  EXPECT_EQ(lines.Get(0), u"<SORVANE_XML>");
  EXPECT_EQ(lines.Get(lines.GetCount() - 1), u"</SORVANE_XML>");
  ASSERT_TRUE(test::waitUntil([&] { return std::filesystem::exists(book("out.doc.args")); }));
  std::ifstream args(book("out.doc.args"));
  std::vector<std::string> got;
  for (std::string line; std::getline(args, line);) got.push_back(line);
  EXPECT_EQ(got, (std::vector<std::string>{"--flag", envelope.string(), book("out.doc").string()}));
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ExportDispatch, AnExistingEnvelopeIsReplacedOnlyWhenThePersonAgrees) {
  makeDesktop();
  addWordExporter(u"no-such-exporter-program");
  TfrmData* window = openBook();
  ASSERT_NE(window, nullptr);
  std::ofstream(book("out.doc.xml")) << "mine";
  std::vector<QString> started;
  dispatch().setStartDetached([&](const QString& program, const QStringList&) {
    started.push_back(program);
    return false;
  });
  answer(book("out.doc"), 4);
  dialogs.confirmAnswer = false;
  dispatch().Export(*window, 0);
  EXPECT_EQ(dialogs.questions.size(), 1u);
  std::ifstream kept(book("out.doc.xml"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "mine");
  EXPECT_TRUE(started.empty());

  dialogs.confirmAnswer = true;
  dispatch().Export(*window, 0);
  EXPECT_EQ(started, std::vector<QString>{QStringLiteral("no-such-exporter-program")});
  // A command that cannot be started is reported by its name.
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("no-such-exporter-program")));
}

// The person typed "plain" for the HTML type: the question (and the answer) is about "plain.htm", the file
// written. Whatever stands there, a link included, is replaced only on yes, and a link is replaced by the
// file, never written through: its target, in another folder, stays as it was.
TEST_F(ExportDispatch, AnExistingNameIsAskedForAsCompletedAndALinkIsReplacedNotWrittenThrough) {
  makeDesktop();
  addWordExporter(u"no-such-exporter-program");
  TfrmData* window = openBook();
  ASSERT_NE(window, nullptr);
  dispatch().setStartDetached([](const QString&, const QStringList&) { return true; });
  enum class TStands { File, Link, DanglingLink };
  struct TCase {
    const char* typed;
    int index;
    const char* asked;  // the name that stands there and is asked for
    TStands stands;
    bool agreed;
    const char* written;  // the file the reader writes; empty: none
  };
  const TCase cases[] = {
      {"plain", 1, "plain.htm", TStands::File, false, ""},
      {"plain", 1, "plain.htm", TStands::File, true, "plain.htm"},
      {"page.txt", 1, "page.txt.htm", TStands::Link, false, ""},
      {"page", 3, "page.txt", TStands::Link, true, "page.txt"},
      {"gone", 2, "gone.html", TStands::DanglingLink, true, "gone.html"},
      {"tree", 3, "tree.txt", TStands::Link, true, "tree.txt"},
      // An outside exporter: the program writes the envelope, its command the target.
      {"out", 4, "out.doc", TStands::Link, false, ""},
      {"out", 4, "out.doc.xml", TStands::Link, true, "out.doc.xml"},
  };
  test::TempFolder elsewhere;
  const std::vector<std::uint8_t> theirs = {'t', 'h', 'e', 'i', 'r', 's'};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " -> " + c.asked);
    test::TempFolder folder;
    const std::filesystem::path asked = folder / c.asked;
    const std::filesystem::path target = elsewhere / c.asked;
    test::writeBytes(target, theirs);
    if (c.stands == TStands::File) test::writeBytes(asked, theirs);
    if (c.stands == TStands::Link) std::filesystem::create_symlink(target, asked);
    if (c.stands == TStands::DanglingLink) std::filesystem::create_symlink(elsewhere / "missing", asked);
    dialogs.questions.clear();
    dialogs.confirmAnswer = c.agreed;
    answer(folder / c.typed, c.index);
    dispatch().Export(*window, std::string_view(c.typed) == "tree" ? TExportDispatch::kResultList : 0);

    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_TRUE(dialogs.questions[0].text.startsWith(QString::fromLatin1(c.asked) + QStringLiteral(" ")))
        << dialogs.questions[0].text.toStdString();
    EXPECT_EQ(test::readBytes(target), theirs);
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "missing"));
    if (*c.written) {
      EXPECT_FALSE(std::filesystem::is_symlink(folder / c.written));
      EXPECT_NE(test::readBytes(folder / c.written), theirs);
    } else {
      EXPECT_EQ(std::filesystem::is_symlink(asked), c.stands != TStands::File);
      EXPECT_EQ(test::readBytes(asked), theirs);
    }
  }
  EXPECT_TRUE(dialogs.messages.empty());
}

// A folder under the completed name (the target, or the envelope of an outside exporter) is no file to
// replace: the person is told it is a folder, nothing is asked, written or started, and the folder stays.
TEST_F(ExportDispatch, AFolderUnderTheCompletedNameIsToldAndNothingIsWritten) {
  makeDesktop();
  addWordExporter(u"no-such-exporter-program");
  TfrmData* window = openBook();
  ASSERT_NE(window, nullptr);
  std::vector<QString> started;
  dispatch().setStartDetached([&](const QString& program, const QStringList&) {
    started.push_back(program);
    return true;
  });
  struct TCase {
    const char* typed;
    int index;
    const char* folder;  // the folder that stands under a name the export would write
  };
  const TCase cases[] = {
      {"dir", 1, "dir.htm"}, {"dir.html", 2, "dir.html"}, {"tree", 3, "tree.txt"},
      {"out", 4, "out.doc"}, {"out", 4, "out.doc.xml"},
  };
  const std::vector<std::uint8_t> theirs = {'t', 'h', 'e', 'i', 'r', 's'};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " -> " + c.folder);
    test::TempFolder folder;
    std::filesystem::create_directory(folder / c.folder);
    test::writeBytes(folder / c.folder / "inside.htm", theirs);
    dialogs.messages.clear();
    answer(folder / c.typed, c.index);
    dispatch().Export(*window, std::string_view(c.typed) == "tree" ? TExportDispatch::kResultList : 0);

    EXPECT_TRUE(dialogs.questions.empty());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, TMessageKind::Warning);
    EXPECT_EQ(dialogs.messages[0].text,
              QString::fromLatin1(c.folder) + QStringLiteral(" is a folder. Nothing was written."));
    EXPECT_EQ(folder.entries(), std::vector<std::string>{c.folder});
    EXPECT_TRUE(std::filesystem::is_directory(folder / c.folder));
    EXPECT_EQ(test::readBytes(folder / c.folder / "inside.htm"), theirs);
  }
  EXPECT_TRUE(started.empty());
}

TEST_F(ExportDispatch, TheResultListSourceWritesTheContentsTree) {
  makeDesktop();
  TfrmData* window = openBook();
  ASSERT_NE(window, nullptr);
  answer(book("tree"), 3);
  dispatch().Export(*window, TExportDispatch::kResultList);
  ASSERT_TRUE(std::filesystem::exists(book("tree.txt")));
  EXPECT_NE(text(book("tree.txt")).find(u"學而"), std::u16string::npos);
}

// The second viewer's page is exported from its own top line, not the main viewer's; a page longer than
// an export takes is cut at its limit and says so. The footer counts the lines written.
TEST_F(ExportDispatch, TheSecondViewerSourceWritesItsOwnPageUpToTheLimit) {
  makeDesktop();
  constexpr int kBookLines = TExportDispatch::kMaxExportLines + 100;
  std::vector<std::u16string> lines;
  for (int k = 0; k < kBookLines; ++k) lines.push_back(u"行" + test::number(k));
  lines.push_back(u"");  // the reader never shows a book's last line
  bookwriter::makeBook(lines, {}).writeTo(book("long.vdb"));
  TfrmData* window = desktop().OpenBookWindow(book("long.vdb"), QString());
  ASSERT_NE(window, nullptr);
  window->Viewer2()->setdoc(*window->Db());
  window->Viewer()->goline(1, true);
  struct TCase {
    int source;
    std::int32_t top;
    int pageLines;
    const char16_t* end;
  };
  const TCase cases[] = {
      {TExportDispatch::kSecondViewer, 50, TExportDispatch::kMaxExportLines,
       u"======= export_trimmed ======="},
      {TExportDispatch::kSecondViewer, kBookLines - 40, 40, u"======= end_of_export ======="},
      {0, 1, TExportDispatch::kMaxExportLines, u"======= export_trimmed ======="},  // the main viewer
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.top);
    TTextViewer* viewer = c.source == 0 ? window->Viewer() : window->Viewer2();
    viewer->goline(c.top, true);
    ASSERT_EQ(viewer->topline(), c.top);
    const std::filesystem::path file =
        book("viewer" + std::to_string(c.source) + "_" + std::to_string(c.top) + ".txt");
    answer(file, 3);
    dispatch().Export(*window, c.source);
    const std::vector<std::u16string> written = linesOf(file);
    ASSERT_EQ(written.size(), std::size_t(c.pageLines) + 4);
    EXPECT_NE(written.front().find(u"行" + test::number(c.top)), std::u16string::npos);
    EXPECT_NE(written[std::size_t(c.pageLines) - 1].find(u"行" + test::number(c.top + c.pageLines - 1)),
              std::u16string::npos);
    EXPECT_EQ(written[written.size() - 3], u"total_lines" + test::number(c.pageLines));
    EXPECT_EQ(written[written.size() - 2], c.end);
  }
}

// On a page with a result grid the export writes the grid as shown: its header and every row in the
// grid's order, the cells of the visible columns each followed by a tab, below the search it lists.
TEST_F(ExportDispatch, TheResultListSourceWritesEveryRowOfTheResultGrid) {
  makeDesktop();
  test::writeResultBook(book("r.vdb"));
  TfrmData* window = desktop().OpenBookWindow(book("r.vdb"), QString());
  ASSERT_NE(window, nullptr);
  window->Pages()->setCurrentIndex(1);  // hits per volume
  QCoreApplication::processEvents();
  ASSERT_NE(window->Search().ActiveGrid(), nullptr);
  window->Search().SetFindText(QStringLiteral("甲"));
  answer(book("grid"), 3);
  dispatch().Export(*window, TExportDispatch::kResultList);
  const std::vector<std::u16string> written = linesOf(book("grid.txt"));
  ASSERT_EQ(written.size(), 4u + 1u + std::size_t(test::kVolumes));
  EXPECT_EQ(written[0], u"<PRE>");
  EXPECT_EQ(written[1], u"criteria甲");
  EXPECT_EQ(written[2], u"total_match32");
  EXPECT_EQ(written[4], u"頻▼\tau\t條目\t");
  // Most hits first: volume 5 (40), volume 9 (12), then the volumes with one hit.
  EXPECT_EQ(written[5], u"40\tA2\t A2：卷5》\t");
  EXPECT_EQ(written[6], u"12\tA0\t A0：卷9》\t");
  for (std::size_t row = 7; row < written.size(); ++row) EXPECT_TRUE(written[row].starts_with(u"1\t")) << row;
  EXPECT_EQ(window->Search().ActiveGrid()->model()->rowCount(), test::kVolumes);
}

}  // namespace
}  // namespace sorvane
