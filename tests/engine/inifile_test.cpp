/*
 * Tests for the in-memory ini reader and writer. The fixture writes raw bytes to a settings file
 * in a temporary folder and builds a TMemIniFile from it. reload builds a fresh object from the
 * same path, so a test that calls UpdateFile and then reloads checks exactly what reached the
 * disk. The cases cover lookup rules, edits and their order, integer and boolean parsing, text
 * encodings, the backup of legacy-encoded files, names that could inject lines, and failures on
 * read and save.
 */
#include "engine/inifile.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/textcodec.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

using ByteList = std::vector<std::uint8_t>;
using test::TempFolder;

// Each char of the view becomes one byte with no re-encoding, so escapes such as "\xE9" reach the
// file as the raw single bytes a legacy file would hold.
ByteList bytesOf(std::string_view text) {
  return ByteList(text.begin(), text.end());
}

// Copies the entries in index order, so a whole list can be compared with one vector literal.
std::vector<std::u16string> textsOf(const TWideStringList& list) {
  std::vector<std::u16string> texts;
  for (int i = 0; i < list.GetCount(); ++i) texts.push_back(list.Get(i));
  return texts;
}

// An ini object read from a file holding the bytes.
class IniFileTest : public ::testing::Test {
 protected:
  // Replaces any earlier object, so a reference returned by an earlier load or reload dangles
  // after this call.
  TMemIniFile& load(const ByteList& bytes) {
    test::writeBytes(path_, bytes);
    ini_ = std::make_unique<TMemIniFile>(path_);
    return *ini_;
  }
  TMemIniFile& load(std::string_view text) { return load(bytesOf(text)); }
  // Reads the file as last saved: edits not yet written by UpdateFile are not seen.
  TMemIniFile& reload() {
    ini_ = std::make_unique<TMemIniFile>(path_);
    return *ini_;
  }

  // Declared before path_, so it is constructed first; path_'s initializer depends on that order.
  TempFolder folder_;
  std::filesystem::path path_ = folder_ / "sorvane3.ini";
  std::unique_ptr<TMemIniFile> ini_;
};

// FontSize=12 comes before fontsize=99, so a case-blind lookup must answer 12. The later
// "[SETTING]" header merges into the first section rather than opening a new one, and the key
// above every header belongs to no section.
TEST_F(IniFileTest, ReadsSectionsAndKeysWithoutCaseTheFirstMatchAnswering) {
  const TMemIniFile& ini = load(
      "name=before any section\r\n"
      "[Setting]\r\n"
      "FontSize=12\r\n"
      "fontsize=99\r\n"
      "  spaced  =  value with blanks  \n"
      "quoted=\"kept\"\r"
      "; comment=not a key\r\n"
      "\r\n"
      "no equals sign\r\n"
      "eq=a=b\r\n"
      "empty=\r\n"
      "[option]\r\n"
      "language=lang_en.ini\r\n"
      "[SETTING]\r\n"
      "later=from a repeated header\r\n");
  struct Case {
    std::u16string section, key, expected;
  };
  // "-" is the default passed to ReadString, so it marks a key that must not be found; no real
  // value here is "-".
  const std::vector<Case> cases = {
      {u"setting", u"FONTSIZE", u"12"},
      {u"Setting", u"spaced", u"value with blanks"},
      {u"setting", u"quoted", u"\"kept\""},
      {u"setting", u"; comment", u"-"},
      {u"setting", u"no equals sign", u"-"},
      {u"setting", u"eq", u"a=b"},
      {u"setting", u"empty", u""},
      {u"setting", u"later", u"from a repeated header"},
      {u"option", u"Language", u"lang_en.ini"},
      {u"option", u"name", u"-"},
      {u"missing", u"language", u"-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key.begin(), c.key.end()));
    EXPECT_EQ(ini.ReadString(c.section, c.key, u"-"), c.expected);
    // ValueExists must agree with ReadString: a key is present exactly when its value was returned
    // instead of the default.
    EXPECT_EQ(ini.ValueExists(c.section, c.key), c.expected != u"-");
  }
  // The merged section keeps the spelling of its first header.
  EXPECT_EQ(textsOf(ini.ReadSections()), (std::vector<std::u16string>{u"Setting", u"option"}));
  EXPECT_EQ(textsOf(ini.ReadSection(u"SETTING")),
            (std::vector<std::u16string>{u"FontSize", u"fontsize", u"spaced", u"quoted", u"eq", u"empty",
                                         u"later"}));
  // Lines without '=' are listed here although they are not keys; comment and blank lines are not.
  EXPECT_EQ(textsOf(ini.ReadSectionValues(u"setting")),
            (std::vector<std::u16string>{u"FontSize=12", u"fontsize=99", u"spaced=value with blanks",
                                         u"quoted=\"kept\"", u"no equals sign", u"eq=a=b", u"empty=",
                                         u"later=from a repeated header"}));
  EXPECT_TRUE(textsOf(ini.ReadSection(u"missing")).empty());
}

TEST_F(IniFileTest, ChangesKeepTheFileOrder) {
  const std::string original =
      "[a]\r\n"
      "k=1\r\n"
      "K=2\r\n"
      "x=3\r\n"
      "[b]\r\n"
      "y=4\r\n";
  struct Case {
    const char* what;
    std::function<void(TMemIniFile&)> change;
    std::u16string expected;
  };
  // The expected texts show that GetText ends every section with a blank line, even when the
  // loaded file had none.
  const std::vector<Case> cases = {
      {"a key is replaced in place, the first of equal keys",
       [](TMemIniFile& ini) { ini.WriteString(u"A", u"k", u"new"); },
       u"[a]\r\nk=new\r\nK=2\r\nx=3\r\n\r\n[b]\r\ny=4\r\n\r\n"},
      {"a new key goes at the end of its section",
       [](TMemIniFile& ini) { ini.WriteString(u"a", u"z", u"5"); },
       u"[a]\r\nk=1\r\nK=2\r\nx=3\r\nz=5\r\n\r\n[b]\r\ny=4\r\n\r\n"},
      {"a new section goes at the end", [](TMemIniFile& ini) { ini.WriteString(u"c", u"w", u"6"); },
       u"[a]\r\nk=1\r\nK=2\r\nx=3\r\n\r\n[b]\r\ny=4\r\n\r\n[c]\r\nw=6\r\n\r\n"},
      {"erasing drops the section whole", [](TMemIniFile& ini) { ini.EraseSection(u"A"); },
       u"[b]\r\ny=4\r\n\r\n"},
      {"erasing and writing again puts the section at the end",
       [](TMemIniFile& ini) {
         ini.EraseSection(u"a");
         ini.WriteString(u"a", u"k", u"7");
       },
       u"[b]\r\ny=4\r\n\r\n[a]\r\nk=7\r\n\r\n"},
      {"deleting a key removes its first line only",
       [](TMemIniFile& ini) {
         // Exactly one of the case-blind matches k=1 and K=2 goes; the write then replaces the
         // survivor in place, leaving the single line k=8 before x=3.
         ini.DeleteKey(u"a", u"K");
         ini.WriteString(u"a", u"k", u"8");
       },
       u"[a]\r\nk=8\r\nx=3\r\n\r\n[b]\r\ny=4\r\n\r\n"},
      {"nothing happens to what is missing",
       [](TMemIniFile& ini) {
         // Erasing or deleting what does not exist throws nothing and leaves the text as it was.
         ini.EraseSection(u"none");
         ini.DeleteKey(u"b", u"none");
         ini.DeleteKey(u"none", u"y");
       },
       u"[a]\r\nk=1\r\nK=2\r\nx=3\r\n\r\n[b]\r\ny=4\r\n\r\n"},
      {"clearing drops everything", [](TMemIniFile& ini) { ini.Clear(); }, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh load of the same text, so no case sees another's edits.
    TMemIniFile& ini = load(original);
    c.change(ini);
    EXPECT_EQ(ini.GetText(), c.expected);
    ini.UpdateFile();
    // Saving and reading back gives the same text, so the saved form is exactly what GetText
    // shows.
    EXPECT_EQ(reload().GetText(), c.expected);
  }
}

// Hexadecimal is taken as a 32-bit pattern, so $FFFFFFFF gives -1. Leading zeros beyond eight
// digits pass ($00000000FF is 255), but a ninth significant digit fails ($100000000). Blanks are
// allowed only at the ends, and decimal must fit in int32.
TEST(IniFileValues, IntegersAreDecimalDollarOrZeroXHexadecimal) {
  struct Case {
    std::u16string text;
    bool valid;
    std::int32_t value;
  };
  const std::vector<Case> cases = {
      {u"12", true, 12},
      {u" -7 ", true, -7},
      {u"+5", true, 5},
      {u"007", true, 7},
      {u"$FF00FF", true, 0xFF00FF},
      {u"$ff", true, 255},
      {u"0x1F", true, 31},
      {u"0X1f", true, 31},
      {u"$FFFFFFFF", true, -1},
      {u"$00000000FF", true, 255},
      {u"-$10", true, -16},
      {u"2147483647", true, 2147483647},
      {u"-2147483648", true, -2147483647 - 1},
      {u"2147483648", false, 0},
      {u"-2147483649", false, 0},
      {u"99999999999999999999", false, 0},
      {u"$100000000", false, 0},
      {u"", false, 0},
      {u"-", false, 0},
      {u"$", false, 0},
      {u"0x", false, 0},
      {u"12a", false, 0},
      {u"1 2", false, 0},
      {u"1.5", false, 0},
      {u"true", false, 0},
      {u"$G", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    // 1234 is a sentinel: a failed parse must leave the output untouched.
    std::int32_t value = 1234;
    EXPECT_EQ(TryStrToInt(c.text, value), c.valid);
    EXPECT_EQ(value, c.valid ? c.value : 1234);
  }
}

// For "junk=yes" ReadInteger returns the default -5, and ReadBool returns whichever default it is
// given. A number reads as false only when it is 0, so -1 and 2 read as true.
TEST_F(IniFileTest, IntegersAndBooleansReadTheirDefaultUnlessANumberIsThere) {
  TMemIniFile& ini = load("[s]\r\nn=$10\r\njunk=yes\r\non=2\r\noff=0\r\nneg=-1\r\n");
  struct Case {
    std::u16string key;
    std::int32_t integer;
    bool boolean;  // read with default true
  };
  const std::vector<Case> cases = {
      {u"n", 16, true},   {u"junk", -5, true}, {u"on", 2, true},
      {u"off", 0, false}, {u"neg", -1, true},  {u"missing", -5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key.begin(), c.key.end()));
    EXPECT_EQ(ini.ReadInteger(u"s", c.key, -5), c.integer);
    EXPECT_EQ(ini.ReadBool(u"s", c.key, true), c.boolean);
  }
  EXPECT_FALSE(ini.ReadBool(u"s", u"junk", false));

  ini.WriteBool(u"s", u"t", true);
  ini.WriteBool(u"s", u"f", false);
  // The lowest int32 must be written with all its digits and no overflow in the sign handling.
  ini.WriteInteger(u"s", u"i", -2147483647 - 1);
  EXPECT_EQ(ini.ReadString(u"s", u"t", u""), u"1");
  EXPECT_EQ(ini.ReadString(u"s", u"f", u""), u"0");
  EXPECT_EQ(ini.ReadString(u"s", u"i", u""), u"-2147483648");
}

// Each byte list spells the same text. Encodings are told apart by byte-order mark, then by valid
// UTF-8, with code page 950 as the fallback.
TEST_F(IniFileTest, ReadsEveryTextEncoding) {
  struct Case {
    const char* what;
    ByteList bytes;
  };
  // "[s]", CR LF, "k=", U+4E2D.
  const std::vector<Case> cases = {
      {"UTF-16 little-endian",
       {0xFF, 0xFE, '[', 0, 's', 0, ']', 0, '\r', 0, '\n', 0, 'k', 0, '=', 0, 0x2D, 0x4E}},
      {"UTF-16 big-endian",
       {0xFE, 0xFF, 0, '[', 0, 's', 0, ']', 0, '\r', 0, '\n', 0, 'k', 0, '=', 0x4E, 0x2D}},
      {"UTF-8 with a byte-order mark", {0xEF, 0xBB, 0xBF, '[', 's', ']', '\n', 'k', '=', 0xE4, 0xB8, 0xAD}},
      {"UTF-8", {'[', 's', ']', '\n', 'k', '=', 0xE4, 0xB8, 0xAD}},
      {"code page 950", {'[', 's', ']', '\r', 'k', '=', 0xA4, 0xA4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(load(c.bytes).ReadString(u"s", u"k", u""), u"\u4E2D");
  }
}

TEST_F(IniFileTest, SavesUtf16WithAByteOrderMarkAndReadsBackWhatItWrote) {
  // A missing file is not an error: the object starts empty and the save creates the file.
  TMemIniFile ini(path_);  // a missing file: empty, created by the save
  EXPECT_TRUE(textsOf(ini.ReadSections()).empty());
  ini.WriteString(u"書籍", u"標題", u"說文解字 \U00020000");
  ini.WriteString(u"s", u"  padded  ", u"  value  ");
  ini.UpdateFile();

  const ByteList bytes = test::readBytes(path_);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes[0], 0xFF);
  // FF FE is the UTF-16 little-endian mark. U+20000 lies outside the basic plane, so the round
  // trip also covers a surrogate pair.
  EXPECT_EQ(bytes[1], 0xFE);
  EXPECT_EQ(decodeTextFile(bytes), ini.GetText());

  // Blanks at either end would not survive the file, so they do not survive the write either.
  EXPECT_EQ(ini.ReadString(u"s", u"padded", u"-"), u"value");
  const TMemIniFile& again = reload();
  EXPECT_EQ(again.ReadString(u"書籍", u"標題", u""), u"說文解字 \U00020000");
  EXPECT_EQ(again.ReadString(u"s", u"padded", u"-"), u"value");
  EXPECT_EQ(again.GetText(), ini.GetText());
}

// A settings file in an encoding the reader does not write (GBK notes, Latin-1 values) is read as code page
// 950, which garbles it; its bytes are kept as "<name>.orig" before the first save rewrites it, and only
// then.
TEST_F(IniFileTest, AFileInALegacyEncodingIsKeptBeforeTheFirstSaveRewritesIt) {
  struct Case {
    const char* what;
    ByteList bytes;
    bool kept;
  };
  // A byte-order mark alone does not make a file UTF-8: a broken sequence after it still counts as
  // legacy.
  const std::vector<Case> cases = {
      // "我的笔记：学习" in GBK.
      {"GBK", bytesOf("[textnotes]\r\n1=\xCE\xD2\xB5\xC4\xB1\xCA\xBC\xC7\xA3\xBA\xD1\xA7\xCF\xB0\r\n"), true},
      {"Latin-1", bytesOf("[setting]\r\nsystemfont=Caf\xE9\r\n"), true},
      {"UTF-8 with a broken sequence after its byte-order mark", bytesOf("\xEF\xBB\xBF[s]\nk=\xE9\n"), true},
      {"UTF-16", {0xFF, 0xFE, '[', 0, 's', 0, ']', 0, '\n', 0, 'k', 0, '=', 0, 0x2D, 0x4E}, false},
      {"UTF-8", bytesOf("[s]\nk=\xE4\xB8\xAD\n"), false},
      {"UTF-8 with a byte-order mark", bytesOf("\xEF\xBB\xBF[s]\nk=v\n"), false},
      {"ASCII", bytesOf("[s]\nk=v\n"), false},
  };
  const auto orig = folder_ / "sorvane3.ini.orig";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removed before each case, so the exists check below reflects this case alone.
    std::filesystem::remove(orig);
    TMemIniFile& ini = load(c.bytes);
    EXPECT_EQ(ini.legacyEncoding(), c.kept);
    ini.WriteString(u"s", u"added", u"1");
    // UpdateFile returns the copy's path only on the save that made it, and an empty path
    // otherwise.
    EXPECT_EQ(ini.UpdateFile(), c.kept ? orig : std::filesystem::path());
    EXPECT_FALSE(ini.legacyEncoding());
    EXPECT_EQ(std::filesystem::exists(orig), c.kept);
    if (!c.kept) continue;
    EXPECT_EQ(test::readBytes(orig), c.bytes);

    // Later saves, of this object or of the file read again, leave the copy alone.
    ini.WriteString(u"s", u"added", u"2");
    EXPECT_EQ(ini.UpdateFile(), std::filesystem::path());
    // The reloaded file is now UTF-16, so it is not legacy and makes no second copy.
    reload().WriteString(u"s", u"added", u"3");
    EXPECT_EQ(ini_->UpdateFile(), std::filesystem::path());
    EXPECT_EQ(test::readBytes(orig), c.bytes);
  }
}

// The file is Latin-1 and would be backed up, but the copy already there is neither replaced nor
// reported.
TEST_F(IniFileTest, AnEarlierKeptCopyIsNeverReplaced) {
  test::writeBytes(folder_ / "sorvane3.ini.orig", {'f', 'i', 'r', 's', 't'});
  TMemIniFile& ini = load(bytesOf("[s]\r\nk=Caf\xE9\r\n"));
  EXPECT_EQ(ini.UpdateFile(), std::filesystem::path());
  EXPECT_EQ(test::readBytes(folder_ / "sorvane3.ini.orig"), (ByteList{'f', 'i', 'r', 's', 't'}));
}

TEST_F(IniFileTest, NamesFromABookCannotAddSectionsOrLines) {
  struct Case {
    std::u16string section;
  };
  // Names holding '%' or sequences such as %5D must come back unchanged too, so however ']' and
  // line breaks are kept out of the file, that handling must not alter these.
  const std::vector<Case> cases = {
      {u"a]b"},       {u"x]\r\n[setting]\r\nk=v"},
      {u"]"},         {u"line\nbreak"},
      {u"50%"},       {u"a%5Db"},
      {u"%0D%0a%25"}, {u"[x]"},
      {u"說文]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.section));
    TMemIniFile& ini = load("[setting]\r\nk=kept\r\n");
    ini.WriteString(c.section, u"key", u"value");
    ini.UpdateFile();
    const TMemIniFile& again = reload();
    // The hostile name adds exactly one section and no extra lines.
    EXPECT_EQ(textsOf(again.ReadSections()), (std::vector<std::u16string>{u"setting", c.section}));
    EXPECT_EQ(again.ReadString(c.section, u"key", u""), u"value");
    EXPECT_EQ(again.ReadString(u"setting", u"k", u""), u"kept");
  }
}

TEST_F(IniFileTest, KeysAndValuesStayOnOneLine) {
  TMemIniFile& ini = load("");
  // Each CR and each LF becomes a space, so "\r\n" turns into two spaces and "[setting]" never
  // starts a line.
  ini.WriteString(u"s", u"note", u"first\r\n[setting]\r\nlockrange=0");
  ini.WriteString(u"s", u"two\nlines", u"v");
  ini.UpdateFile();
  const std::u16string written = ini.GetText();
  const TMemIniFile& again = reload();
  EXPECT_EQ(textsOf(again.ReadSections()), std::vector<std::u16string>{u"s"});
  EXPECT_EQ(again.ReadString(u"s", u"note", u""), u"first  [setting]  lockrange=0");
  EXPECT_EQ(again.ReadString(u"s", u"two lines", u""), u"v");
  // The text saved equals the text read back, so the line breaks were replaced when the value was
  // written, not only on save.
  EXPECT_EQ(again.GetText(), written);
}

TEST_F(IniFileTest, AFailedSaveThrowsAndKeepsTheOldFile) {
  TMemIniFile& ini = load("[s]\r\nk=old\r\n");
  ini.WriteString(u"s", u"k", u"new");
  // A rename onto a folder that holds a file fails for every user, root included.
  std::filesystem::remove(path_);
  // A non-empty folder at the target path makes the final rename fail.
  std::filesystem::create_directory(path_);
  test::writeBytes(path_ / "kept", {'k'});
  EXPECT_THROW(ini.UpdateFile(), EEngineError);
  EXPECT_EQ(test::readBytes(path_ / "kept"), ByteList{'k'});
  // Only the folder remains: the failed save leaves no temporary file and no ".orig" copy.
  EXPECT_EQ(folder_.entries(), std::vector<std::string>{"sorvane3.ini"});
}

TEST_F(IniFileTest, AFileThatCannotBeReadIsNotTakenForAnEmptyOne) {
  std::filesystem::create_directory(path_);
  // Unlike the missing file above, a path that exists but cannot be read throws instead of giving
  // an empty object.
  EXPECT_THROW(TMemIniFile{path_}, EEngineError);
}

}  // namespace
}  // namespace sorvane
