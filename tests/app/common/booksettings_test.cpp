#include "app/common/booksettings.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/inifile.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

// A book's folder from a download may hold "x.vdb.ini -> ../.bashrc" or "x.vdb.ini -> y.vdb": the reader's
// settings go to a regular file in the book's folder and what the link named is neither read nor written,
// whether it exists or not. Only a link to another book's settings file in the folder is shared.
TEST(BookSettings, ASettingsLinkIsWrittenThroughOnlyToAnotherBooksSettingsFileInTheFolder) {
  struct Case {
    const char* what;
    std::string link;    // what x.vdb.ini names, relative to the book's folder
    std::string target;  // the file it names, relative to the outer folder; empty: none
    bool shared;         // the link is kept and the target holds the settings
  };
  const std::vector<Case> cases = {
      {"a file outside the folder", "../bashrc", "bashrc", false},
      {"a missing file outside the folder", "../missing", "", false},
      {"a book beside it", "y.vdb", "books/y.vdb", false},
      {"a file beside it the reader did not write", "notes.txt", "books/notes.txt", false},
      {"another book's settings file", "y.vdb.ini", "books/y.vdb.ini", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempFolder folder;
    std::filesystem::create_directory(folder / "books");
    // Settings lines, in a legacy encoding unless the file is shared: were a foreign file read, its bytes
    // would be kept as a ".orig" copy.
    std::vector<std::uint8_t> before = {'[', 's', 'e',  't', 't', 'i', 'n',
                                        'g', ']', '\n', 'k', 'e', 'y', '='};
    before.push_back(c.shared ? 'v' : 0xE9);
    before.push_back('\n');
    if (!c.target.empty()) test::writeBytes(folder / c.target, before);
    const auto book = folder / "books" / "x.vdb";
    const auto settings = folder / "books" / "x.vdb.ini";
    std::filesystem::create_symlink(c.link, settings);

    std::unique_ptr<TMemIniFile> ini = OpenBookSettings(book, false);
    EXPECT_EQ(ini->ValueExists(kViewSection, u"key"), c.shared);
    ini->WriteString(kViewSection, u"fontsize", u"20");
    ini->UpdateFile();
    EXPECT_EQ(std::filesystem::is_symlink(settings), c.shared);
    EXPECT_EQ(TMemIniFile(settings).ReadString(kViewSection, u"fontsize", u""), u"20");
    EXPECT_EQ(TMemIniFile(settings).ValueExists(kViewSection, u"key"), c.shared);
    EXPECT_FALSE(std::filesystem::exists(folder / "books" / "x.vdb.ini.orig"));
    if (!c.shared && !c.target.empty()) {
      EXPECT_EQ(test::readBytes(folder / c.target), before);
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
  }
}

// The background and text colours fall back on the program settings, then on the defaults; the other keys
// go straight to the defaults.
TEST(BookSettings, ColoursMissingFromTheBookComeFromTheProgramSettings) {
  TMemIniFile program{std::filesystem::path{}};
  program.WriteInteger(u"setting", u"textbgcolor", 0x111111);
  program.WriteInteger(u"setting", u"textbgcolor2", 0x222222);
  program.WriteInteger(u"setting", u"fontcolor", 0x333333);
  TMemIniFile book{std::filesystem::path{}};
  book.WriteInteger(u"setting", u"textbgcolor2", 0x444444);
  TBookViewSettings defaults;
  defaults.textcolor = 0x555555;

  const TBookViewSettings s = ReadViewSettings(book, &program, defaults);
  EXPECT_EQ(s.textbgcolor, 0x111111);
  EXPECT_EQ(s.textbgcolor2, 0x444444);
  EXPECT_EQ(s.textcolor, 0x555555);
  EXPECT_EQ(s.fontcolor, defaults.fontcolor);
  EXPECT_EQ(ReadViewSettings(book, nullptr, defaults).textbgcolor, defaults.textbgcolor);
}

TEST(BookSettings, TheExcerptTypeIsOneKeyWhateverItsCase) {
  TMemIniFile book{std::filesystem::path{}};
  TBookViewSettings settings;
  settings.excerpttype = 3;
  WriteViewSettings(book, settings);
  EXPECT_EQ(ReadViewSettings(book, nullptr, {}).excerpttype, 3);
  EXPECT_NE(book.GetText().find(u"excerptType=3"), std::u16string::npos);
}

// A settings file may hold anything; each number comes back inside the range a window can show, so a hostile
// value neither blanks the window nor is saved back.
TEST(BookSettings, HostileNumbersAreBroughtIntoRange) {
  struct TCase {
    const char16_t* key;
    const char16_t* stored;
    std::int32_t TBookViewSettings::*field;
    std::int32_t expected;
  };
  const TCase cases[] = {
      {u"treewidth", u"2147483647", &TBookViewSettings::treewidth, 4096},
      {u"treewidth", u"-5", &TBookViewSettings::treewidth, 0},
      {u"fontsize", u"2000000", &TBookViewSettings::fontsize, 96},
      {u"fontsize", u"0", &TBookViewSettings::fontsize, 6},
      {u"treefontsize", u"-2147483648", &TBookViewSettings::treefontsize, 6},
      {u"textviewerh", u"-2147483648", &TBookViewSettings::textviewerh, 0},
      {u"textviewerh", u"300", &TBookViewSettings::textviewerh, 300},
      {u"line", u"-7", &TBookViewSettings::line, 0},
      {u"codeconv", u"9", &TBookViewSettings::codeconv, 2},
      {u"excerptline", u"2147483647", &TBookViewSettings::excerptline, 100},
      {u"excerpttype", u"-1", &TBookViewSettings::excerpttype, 0},
      {u"dictmatchtype", u"-3", &TBookViewSettings::dictmatchtype, 0},
      {u"pageindex", u"100000", &TBookViewSettings::pageindex, 255},
      {u"fontcolor", u"-1", &TBookViewSettings::fontcolor, 0xFFFFFF},
      {u"defaultnotecolor", u"2130771712", &TBookViewSettings::defaultnotecolor, 0x00FF00},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key)));
    TMemIniFile book{std::filesystem::path{}};
    book.WriteString(u"setting", c.key, c.stored);
    const TBookViewSettings s = ReadViewSettings(book, nullptr, {});
    EXPECT_EQ(s.*c.field, c.expected);
    WriteViewSettings(book, s);
    EXPECT_EQ(ReadViewSettings(book, nullptr, {}).*c.field, c.expected);
  }
}

}  // namespace
}  // namespace sorvane
