#include "app/booksettings.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/inifile.h"

namespace sorvane {
namespace {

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

}  // namespace
}  // namespace sorvane
