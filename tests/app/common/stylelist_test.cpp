/*
 * Checks the style list built from a fonts.ini file. Without a file, the list holds the built-in
 * default styles, one "tag=face,size,$colour" line per tag in table order, with the given face
 * standing where an entry shows it. When a file exists, its own lines come first, and defaults are
 * added only for tags the file leaves out. The tests also check that every face the defaults name
 * maps to an installed face, and that a style file in the current folder is chosen over the
 * program folder's.
 */
#include "app/common/stylelist.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>
#include <QStringList>

#include "app/common/booksettings.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

// Copies the list out by index so whole lines can be compared with gtest's vector and string
// checks.
std::vector<std::u16string> lines(const TWideStringList& list) {
  std::vector<std::u16string> out;
  for (int i = 0; i < list.GetCount(); ++i) out.push_back(list.Get(i));
  return out;
}

TEST(StyleList, WithoutAStyleFileHoldsTheDefaultsInTableOrder) {
  test::TempFolder folder;
  const std::vector<std::u16string> styles = lines(LoadStyleList(folder / "fonts.ini", u"Noto Sans"));
  // The defaults hold 39 entries, so any added or dropped entry fails here before the lines are
  // indexed.
  ASSERT_EQ(styles.size(), 39u);
  EXPECT_EQ(styles.front(), u"編=DFKai-SB,2,$FF00FF");
  EXPECT_EQ(styles[2], u"另=Noto Sans,1,$7F3F00");
  EXPECT_EQ(styles[20], u"連=Noto Sans,0.75,$3F");
  EXPECT_EQ(styles[22], u"甲=Noto Sans,2.0,$0");
  EXPECT_EQ(styles[33], u"小=Noto Sans,.75,$0");
  EXPECT_EQ(styles.back(), u"案由=Noto Sans,1.5,$AF3F30");
  const std::u16string tags = u"編書另章節年項文函源篇類冊方藥症經卷字詞連中甲乙丙丁戊己庚辛壬癸大小詩條法題";
  // The loop stops before the last line because its tag "案由" has two characters, which this
  // one-character-per-tag string cannot hold; each of the other 38 lines must begin with its tag
  // and "=".
  for (std::size_t i = 0; i + 1 < styles.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(styles[i].substr(0, 2), std::u16string(1, tags[i]) + u"=");
  }
}

// The reader's application maps the faces of another system at start; the tests run under it too.
TEST(StyleList, EveryFaceTheDefaultsNameIsSetInAnInstalledFace) {
  // The default system face is checked along with every face the table names; table entries whose
  // face is empty are skipped.
  std::vector<std::u16string> faces = {TBookViewSettings().systemfont};
  for (const TDefaultStyle& style : DefaultStyles)
    if (!style.font.empty()) faces.emplace_back(style.font);
  for (const std::u16string& face : faces) {
    const QString name = QString::fromStdU16String(face);
    SCOPED_TRACE(name.toStdString());
    // An empty substitute list means the face was not mapped onto another one when the application
    // started.
    EXPECT_FALSE(QFont::substitutes(name).isEmpty());
    // The table keeps the names in lower case.
    EXPECT_EQ(QFontInfo(QFont(name)).family().toLower(), QFont::substitutes(name).front());
  }
}

TEST(StyleList, AFileThatDefinesOneTagKeepsItsLineAndGetsTheOther38Added) {
  test::TempFolder folder;
  // Two lines: an unknown tag "x" ending in CRLF, then the UTF-8 line expected back as
  // "書=Book,3,$1", with no final newline.
  test::writeBytes(folder / "fonts.ini",
                   {'x',  '=',  'A',  ',', '1', ',', '$', '0', '\r', '\n',  //
                    0xE6, 0x9B, 0xB8, '=', 'B', 'o', 'o', 'k', ',',  '3',  ',', '$', '1'});
  const std::vector<std::u16string> styles = lines(LoadStyleList(folder / "fonts.ini", u"Tahoma"));
  // The 2 file lines plus 38 defaults: 39 minus the one for 書, which the file already defines.
  ASSERT_EQ(styles.size(), 2u + 38u);
  EXPECT_EQ(styles[0], u"x=A,1,$0");
  EXPECT_EQ(styles[1], u"書=Book,3,$1");
  EXPECT_EQ(styles[2], u"編=DFKai-SB,2,$FF00FF");
  EXPECT_EQ(styles[3], u"另=Tahoma,1,$7F3F00");
  EXPECT_EQ(std::count_if(styles.begin(), styles.end(), [](const auto& s) { return s.starts_with(u"書="); }),
            1);
}

TEST(StyleList, TheCurrentFoldersStyleFileComesFirst) {
  test::TempFolder current, program;
  // With neither file present, the program folder's path still comes back; the current folder wins
  // only once its own file exists.
  EXPECT_EQ(StyleFile(current.path(), program.path()), program / "fonts.ini");
  test::writeBytes(program / "fonts.ini", {'a', '=', 'b'});
  EXPECT_EQ(StyleFile(current.path(), program.path()), program / "fonts.ini");
  test::writeBytes(current / "fonts.ini", {'a', '=', 'b'});
  EXPECT_EQ(StyleFile(current.path(), program.path()), current / "fonts.ini");
}

}  // namespace
}  // namespace sorvane
