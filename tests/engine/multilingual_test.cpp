/*
 * Checks the profile-file reader and the language functions built on it. TProfileFile parses
 * INI-style text into sections and keys. LoadLanguages takes the language files named in the
 * current folder, reads them from the program folder and keeps them until FreeLanguages, so the
 * fixture frees them after each test. Translate and TranslateStr answer from the selected file,
 * then from the English file, then with the caller's default; GetLookupEntry reads numbered name
 * and url pairs.
 */
#include "engine/multilingual.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/profilefile.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

using test::TempFolder;

void writeText(const std::filesystem::path& path, std::string_view text) {
  test::writeBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::u16string> textsOf(const TWideStringList& list) {
  std::vector<std::u16string> texts;
  for (int i = 0; i < list.GetCount(); ++i) texts.push_back(list.Get(i));
  return texts;
}

class LanguagesTest : public ::testing::Test {
 protected:
  void TearDown() override { FreeLanguages(); }

  // Writes the language file in the program folder and lists it in the current folder.
  void addLanguage(const std::string& name, std::string_view text) {
    // The copy in the current folder stays empty, and the expectations show content comes from the
    // program folder's copy.
    writeText(program_ / name, text);
    writeText(current_ / name, "");
  }
  void load() { LoadLanguages(u"lang_en.ini", current_.path(), program_.path()); }

  TempFolder current_, program_;
};

TEST(ProfileFile, ReadsTheProfileDialect) {
  // The text starts with a UTF-8 byte order mark and mixes CRLF, LF and lone CR line ends.
  const std::string text =
      "\xEF\xBB\xBF"
      "key=before any section\r\n"
      "[Strings]\r\n"
      "  Plain =  two words  \r\n"
      "double=\"quoted\"\n"
      "single='quoted'\r"
      "inner=a \"b\" c\r\n"
      "unbalanced=\"open\r\n"
      "lone=\"\r\n"
      "twice=\"\"x\"\"\r\n"
      "plain=second of the same key\r\n"
      "; note=a comment\r\n"
      "no equals sign\r\n"
      "[ strings ]\r\n"
      "later=in a repeated section\r\n"
      "[\xE8\xA1\xA8\xE5\x96\xAE]\r\n"
      "\xE6\xA8\x99\xE9\xA1\x8C=\xE6\x9B\xB8\r\n";
  const TProfileFile profile(Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  struct Case {
    std::u16string section, key;
    std::optional<std::string> value;
  };
  // Section and key names match without regard to case, and names and values are trimmed. One pair
  // of outer quotes is stripped, while inner or unbalanced quotes stay, and the first of two equal
  // keys wins. The comment line, the line without '=', the key before any section and the key
  // under [ strings ] give nothing.
  const std::vector<Case> cases = {
      {u"STRINGS", u"plain", "two words"},   {u"strings", u"double", "quoted"},
      {u"strings", u"single", "quoted"},     {u"strings", u"inner", "a \"b\" c"},
      {u"strings", u"unbalanced", "\"open"}, {u"strings", u"lone", "\""},
      {u"strings", u"twice", "\"x\""},       {u"strings", u"; note", std::nullopt},
      {u"strings", u"later", std::nullopt},  {u"strings", u"key", std::nullopt},
      {u"表單", u"標題", "\xE6\x9B\xB8"},    {u"missing", u"plain", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key.begin(), c.key.end()));
    EXPECT_EQ(profile.ReadString(c.section, c.key), c.value);
  }
  // Keys are listed in file order with their written case, so both Plain and plain appear.
  EXPECT_EQ(profile.ReadSectionKeys(u"strings"),
            (std::vector<std::u16string>{u"Plain", u"double", u"single", u"inner", u"unbalanced", u"lone",
                                         u"twice", u"plain"}));
  // [ strings ] adds no section of its own.
  EXPECT_EQ(profile.ReadSections(), (std::vector<std::u16string>{u"Strings", u"表單"}));
  // A missing file gives an empty result rather than a throw.
  EXPECT_FALSE(TProfileFile::FromFile(std::filesystem::path("/nonexistent/lang_en.ini")));
}

TEST_F(LanguagesTest, LoadsTheNamedFilesOfTheProgramFolder) {
  addLanguage("lang_en.ini", "[language]\nname=English\nid=1033\n");
  addLanguage("lang_empty.ini", "[language]\nname=\nid=1041\n");
  addLanguage("lang_noname.ini", "[strings]\nok=OK\n");
  addLanguage("LANG_FR.INI",
              "[language]\nname=Fran\xC3\xA7"
              "ais\nid=$40C\n");
  addLanguage("lang_noid.ini", "[language]\nname=\"No id\"\n");
  addLanguage("lang_x.txt", "[language]\nname=Not a language file\n");
  // Found in the current folder but not in the program folder, and the other way round.
  writeText(current_ / "lang_here.ini", "[language]\nname=Here\n");
  writeText(program_ / "lang_there.ini", "[language]\nname=There\n");
  // A directory bearing a language file's name in both folders is not loaded either.
  std::filesystem::create_directory(current_ / "lang_folder.ini");
  std::filesystem::create_directory(program_ / "lang_folder.ini");
  load();

  // Only lang_en.ini, LANG_FR.INI and lang_noid.ini load. An empty or missing name, a .txt name,
  // or presence in only one folder keeps a file out, and LANG_FR.INI comes before the lower-case
  // names.
  ASSERT_EQ(LanguageCount(), 3);
  EXPECT_EQ(LanguageName(0),
            "Fran\xC3\xA7"
            "ais");
  EXPECT_EQ(LanguageName(1), "English");
  EXPECT_EQ(LanguageName(2), "No id");
  EXPECT_EQ(LanguageName(3), "");
  EXPECT_EQ(LanguageFileName(1), program_ / "lang_en.ini");
  EXPECT_EQ(SavedLanguageName(), u"lang_en.ini");
  EXPECT_EQ(IndexOfLanguageId(1033), 1);
  // id=$40C is read as hexadecimal 0x40C, and an id no language has gives index 0.
  EXPECT_EQ(IndexOfLanguageId(0x40C), 0);
  EXPECT_EQ(IndexOfLanguageId(9999), 0);

  // Loading selects nothing; the caller does.
  EXPECT_EQ(CurrentLanguageIndex(), 0);
  EXPECT_EQ(CurrentLanguageId(), 0);
  SelectLanguage(1);
  EXPECT_EQ(CurrentLanguageIndex(), 1);
  EXPECT_EQ(CurrentLanguageId(), 1033);
  // -1 stands for the selected language.
  EXPECT_EQ(LanguageFileName(-1), program_ / "lang_en.ini");
  // Indexes out of range leave the selection as it was.
  SelectLanguage(3);
  SelectLanguage(-1);
  EXPECT_EQ(CurrentLanguageIndex(), 1);
  SelectLanguage(2);
  // A language without an id reports 0.
  EXPECT_EQ(CurrentLanguageId(), 0);

  FreeLanguages();
  EXPECT_EQ(LanguageCount(), 0);
  EXPECT_EQ(IndexOfLanguageId(1033), 0);
  EXPECT_EQ(LanguageFileName(-1), std::filesystem::path());
}

TEST_F(LanguagesTest, AtMostTheFirstLanguagesAreLoaded) {
  // kMaxLanguages + 1 files are written, and the last in name order is the one left out.
  for (int i = 0; i <= kMaxLanguages; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "lang_%03d.ini", i);
    addLanguage(name, "[language]\nname=L\n");
  }
  load();
  EXPECT_EQ(LanguageCount(), kMaxLanguages);
  EXPECT_EQ(LanguageFileName(kMaxLanguages - 1).filename(), "lang_255.ini");
}

TEST_F(LanguagesTest, WithoutALanguageTheKeyAnswers) {
  load();
  EXPECT_EQ(LanguageCount(), 0);
  // With nothing loaded the key itself comes back, not the default.
  EXPECT_EQ(Translate(u"frmMain", u"btnOpen", u"Open"), u"btnOpen");
  EXPECT_EQ(TranslateStr(u"Confirm"), u"Confirm");
  EXPECT_TRUE(textsOf(LanguageSectionKeys(u"strings")).empty());
  std::u16string name = u"x", url = u"y";
  // A failed look-up still clears both outputs.
  EXPECT_FALSE(GetLookupEntry(0, name, url));
  EXPECT_EQ(name, u"");
  EXPECT_EQ(url, u"");
}

TEST_F(LanguagesTest, TranslateDecodesAndReplacesLineBreaksAndTabs) {
  addLanguage("lang_zh-TW.ini",
              "[language]\nname=\xE7\xB9\x81\xE9\xAB\x94\xE4\xB8\xAD\xE6\x96\x87\nid=1028\n"
              "[strings]\n"
              "twolines=Line1\\nLine2\n"
              "tabbed=a\\tb\\n\n"
              "chinese=\xE7\xA2\xBA\xE5\xAE\x9A\n"
              "empty=\n"
              "Bad=\xFF"
              "x\n"
              "[frmMain]\n"
              "btnOpen=\xE9\x96\x8B\xE5\x95\x9F\n"
              "mExit=Exit\n");
  load();
  struct Case {
    std::u16string section, key, def, expected;
  };
  // An escaped \n becomes a carriage return and \t a tab, in defaults too. An empty value wins
  // over the default, the invalid byte 0xFF decodes to U+FFFD, and a missing section yields the
  // default.
  const std::vector<Case> cases = {
      {u"strings", u"twolines", u"", u"Line1\rLine2"}, {u"strings", u"tabbed", u"", u"a\tb\r"},
      {u"STRINGS", u"Chinese", u"", u"確定"},          {u"strings", u"empty", u"default", u""},
      {u"strings", u"bad", u"", u"\uFFFDx"},           {u"strings", u"missing", u"", u""},
      {u"strings", u"missing", u"a\\nb", u"a\rb"},     {u"frmmain", u"BTNOPEN", u"Open", u"開啟"},
      {u"nosection", u"btnOpen", u"Open", u"Open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key.begin(), c.key.end()));
    EXPECT_EQ(Translate(c.section, c.key, c.def), c.expected);
  }
  // TranslateStr reads the strings section and gives an empty string for a missing key.
  EXPECT_EQ(TranslateStr(u"twolines"), u"Line1\rLine2");
  EXPECT_EQ(TranslateStr(u"missing"), u"");
  EXPECT_EQ(textsOf(LanguageSectionKeys(u"FRMMAIN")), (std::vector<std::u16string>{u"btnOpen", u"mExit"}));
  EXPECT_TRUE(textsOf(LanguageSectionKeys(u"missing")).empty());
}

TEST_F(LanguagesTest, TheSelectedFileAnswersEvenWhenAnotherSharesItsId) {
  addLanguage("lang_a.ini", "[language]\nname=A\nid=1028\n[strings]\nwho=first\n");
  addLanguage("lang_b.ini", "[language]\nname=B\nid=1028\n[strings]\nwho=second\n");
  load();
  // Both files have id 1028: the id finds the first, but translations follow the index selected.
  EXPECT_EQ(IndexOfLanguageId(1028), 0);
  EXPECT_EQ(TranslateStr(u"who"), u"first");  // nothing selected yet: the first file
  SelectLanguage(1);
  EXPECT_EQ(TranslateStr(u"who"), u"second");
  EXPECT_EQ(textsOf(LanguageSectionKeys(u"strings")), std::vector<std::u16string>{u"who"});
  SelectLanguage(0);
  EXPECT_EQ(TranslateStr(u"who"), u"first");
}

// English lies under every language: a key a translation lacks shows in English, the caller's default only
// where neither file has it; the look-ups stay each language's own.
TEST_F(LanguagesTest, AKeyATranslationLacksShowsInEnglish) {
  addLanguage("lang_en.ini",
              "[language]\nname=English\n[strings]\nboth=English both\nenglish=Only English\\n\n"
              "[lookup]\nname0=Dictionary\nurl0=https://example.org/$_;\n");
  addLanguage("lang_zh-TW.ini", "[language]\nname=Chinese\n[strings]\nboth=\xE5\x85\xA9\n");
  load();
  // Files load in name order, so index 1 is lang_zh-TW.ini and index 0 is lang_en.ini.
  SelectLanguage(1);
  struct Case {
    std::u16string key, expected;
  };
  const std::vector<Case> cases = {
      {u"both", u"兩"}, {u"english", u"Only English\r"}, {u"neither", u"default"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key.begin(), c.key.end()));
    EXPECT_EQ(Translate(u"strings", c.key, u"default"), c.expected);
  }
  std::u16string name, url;
  // Look-ups do not fall back: the Chinese file has none, so entry 0 is not found though the
  // English file holds it.
  EXPECT_FALSE(GetLookupEntry(0, name, url));
  SelectLanguage(0);
  EXPECT_TRUE(GetLookupEntry(0, name, url));
  EXPECT_EQ(Translate(u"strings", u"both", u""), u"English both");
  // A language loaded without the English file has nothing under it.
  FreeLanguages();
  // The emptied English file has no name and is left out, while lang_zh-TW.ini remains from
  // before. The one language loaded therefore has no English beneath it.
  addLanguage("lang_en.ini", "");
  load();
  ASSERT_EQ(LanguageCount(), 1);
  EXPECT_EQ(TranslateStr(u"english"), u"");
}

TEST_F(LanguagesTest, ALookupEntryNeedsBothItsNameAndItsUrl) {
  addLanguage("lang_en.ini",
              "[language]\nname=English\n[lookup]\n"
              "name0=Dictionary\nurl0=https://example.org/?q=$_;\n"
              "name3=Only a name\n"
              "url4=https://example.org/only-a-url\n");
  load();
  struct Case {
    int index;
    bool complete;
    std::u16string name, url;
  };
  // An entry is complete only when both name<i> and url<i> exist. A half is still returned, and an
  // absent index clears both outputs.
  const std::vector<Case> cases = {
      {0, true, u"Dictionary", u"https://example.org/?q=$_;"},
      {3, false, u"Only a name", u""},
      {4, false, u"", u"https://example.org/only-a-url"},
      {9, false, u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    std::u16string name, url;
    EXPECT_EQ(GetLookupEntry(c.index, name, url), c.complete);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(url, c.url);
  }
}

// The language files that ship with the program: both load, and each has every key of the other.
TEST_F(LanguagesTest, TheShippedLanguagesHoldTheSameKeys) {
  // Both folders are the resources folder, so every shipped file is listed and read from the same
  // place.
  const std::filesystem::path resources = SORVANE_RESOURCES_DIR;
  LoadLanguages(u"lang_en.ini", resources, resources);
  ASSERT_EQ(LanguageCount(), 2);
  EXPECT_EQ(LanguageFileName(0).filename(), "lang_en.ini");
  EXPECT_EQ(LanguageFileName(1).filename(), "lang_zh-TW.ini");
  SelectLanguage(0);
  EXPECT_EQ(CurrentLanguageId(), 1033);
  SelectLanguage(1);
  EXPECT_EQ(CurrentLanguageId(), 1028);

  const auto en = TProfileFile::FromFile(resources / "lang_en.ini");
  const auto zh = TProfileFile::FromFile(resources / "lang_zh-TW.ini");
  ASSERT_TRUE(en && zh);
  EXPECT_EQ(en->ReadSections(), zh->ReadSections());
  for (const std::u16string& section : en->ReadSections()) {
    SCOPED_TRACE(std::string(section.begin(), section.end()));
    std::vector<std::u16string> enKeys = en->ReadSectionKeys(section), zhKeys = zh->ReadSectionKeys(section);
    // Sorting first means only the order of keys may differ between the two files.
    std::sort(enKeys.begin(), enKeys.end());
    std::sort(zhKeys.begin(), zhKeys.end());
    EXPECT_EQ(enKeys, zhKeys);
  }
}

}  // namespace
}  // namespace sorvane
