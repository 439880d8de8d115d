/*
 * Tests that settings open an ini file, let callers change values through SettingsIni(), and save
 * it on CloseSettingsIni or FreeSettings, each returning an empty string when all went well and a
 * message otherwise. The fixture points XDG_CONFIG_HOME at a config folder inside a temporary
 * folder. Some tests install a FakeMedium as the file-system probe, under which the settings do
 * not write the real file, and TearDown always removes it. The tests cover when the file is
 * written, failed saves, a kept copy of a legacy file, the config-folder fallback, saving through
 * links, program folder paths and two independent instances.
 */
#include "engine/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "engine/platform.h"
#include "tests/support/fakemedium.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

using ByteList = std::vector<std::uint8_t>;
using test::TempFolder;

class SettingsTest : public ::testing::Test {
 protected:
  // The fallback copy of a settings file must land inside the temporary folder, which the
  // config-folder test checks as folder_/config/sorvane3; the last argument overwrites any value
  // the environment already has.
  void SetUp() override { ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1); }
  void TearDown() override {
    // The probe is set through a free function, so a test stopped by a failed ASSERT before it
    // resets the probe would otherwise leave it installed for the tests that follow.
    SetFileSystemProbe(nullptr);
    ::unsetenv("XDG_CONFIG_HOME");
  }

  TempFolder folder_;
  // This is initialised from folder_, so it must stay declared after folder_.
  std::filesystem::path path_ = folder_ / "sorvane3.ini";
  TProgramSettings settings_;
};

TEST_F(SettingsTest, FreeSettingsWritesOnlyAFileThatExistsAndMayBeChanged) {
  struct Case {
    const char* what;
    bool exists;
    bool readOnly;
    bool written;
  };
  const std::vector<Case> cases = {
      {"an existing file", true, false, true},
      {"a missing file", false, false, false},
      {"a read-only file", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(path_);
    // A single blank makes the file exist while holding no section or value.
    if (c.exists) test::writeBytes(path_, {' '});
    settings_.OpenSettingsIni(path_);
    ASSERT_TRUE(settings_.SettingsIni());
    settings_.SettingsIni()->WriteString(u"setting", u"systemfont", u"Noto Serif CJK TC");
    const test::FakeMedium readOnlyFolder(folder_.path());
    if (c.readOnly) SetFileSystemProbe(&readOnlyFolder);

    // FreeSettings reports nothing in all three cases, including the ones where it writes nothing.
    EXPECT_EQ(settings_.FreeSettings(), "");
    EXPECT_FALSE(settings_.SettingsIni());
    SetFileSystemProbe(nullptr);
    // FreeSettings never creates a missing file; CloseSettingsIni, tested next, does.
    EXPECT_EQ(std::filesystem::exists(path_), c.exists);
    if (c.exists) {
      EXPECT_EQ(TMemIniFile(path_).ValueExists(u"setting", u"systemfont"), c.written);
    }
    EXPECT_EQ(settings_.FreeSettings(), "");  // nothing left to do
  }
}

TEST_F(SettingsTest, CloseSettingsIniCreatesTheFile) {
  settings_.OpenSettingsIni(path_);
  settings_.SettingsIni()->WriteBool(u"frmDesktop", u"synonym", true);
  EXPECT_EQ(settings_.CloseSettingsIni(), "");
  EXPECT_FALSE(settings_.SettingsIni());
  EXPECT_TRUE(TMemIniFile(path_).ReadBool(u"frmDesktop", u"synonym", false));
  EXPECT_EQ(settings_.CloseSettingsIni(), "");
}

TEST_F(SettingsTest, AFailedSaveIsReportedOnceAndKeepsTheOldFile) {
  // Each round runs one save method through a member pointer and starts again from a fresh
  // one-byte file.
  for (const auto flush : {&TProgramSettings::CloseSettingsIni, &TProgramSettings::FreeSettings}) {
    std::filesystem::remove_all(path_);
    test::writeBytes(path_, {' '});
    settings_.OpenSettingsIni(path_);
    settings_.SettingsIni()->WriteString(u"setting", u"k", u"v");
    // A rename onto a folder that holds a file fails for every user, root included.
    std::filesystem::remove(path_);
    // The folder gets a file inside it so that it is not empty.
    std::filesystem::create_directory(path_);
    test::writeBytes(path_ / "kept", {'k'});

    const std::string message = (settings_.*flush)();
    // rfind with position 0 checks that the message starts with this text, which is followed by
    // the cause of the failure.
    EXPECT_EQ(message.rfind("Cannot write file " + path_.string() + ": ", 0), 0u) << message;
    EXPECT_FALSE(settings_.SettingsIni());
    // The failed save has already released the ini, so later calls have nothing to save and report
    // nothing.
    EXPECT_EQ(settings_.CloseSettingsIni(), "");
    EXPECT_EQ(settings_.FreeSettings(), "");
    EXPECT_EQ(test::readBytes(path_ / "kept"), ByteList{'k'});
  }
}

// Program settings in Latin-1 are kept as they were before the first save rewrites them, and the end of the
// run says where.
TEST_F(SettingsTest, TheCopyKeptOfALegacyFileIsReported) {
  const ByteList latin1 = {'[', 's', ']', '\n', 'f', '=', 'C', 'a', 'f', 0xE9, '\n'};
  test::writeBytes(path_, latin1);
  std::filesystem::path orig = path_;
  orig += ".orig";
  settings_.OpenSettingsIni(path_);
  const std::string message = settings_.CloseSettingsIni();
  // The last line of the message is the path of the copy, which is the settings path with ".orig"
  // appended.
  EXPECT_TRUE(message.ends_with('\n' + orig.string())) << message;
  EXPECT_EQ(test::readBytes(orig), latin1);
  // The first close has rewritten the file, so a second open and close keeps no copy and reports
  // nothing.
  settings_.OpenSettingsIni(path_);
  EXPECT_EQ(settings_.CloseSettingsIni(), "");
}

TEST_F(SettingsTest, ASettingsFileInAFolderThatCannotBeWrittenIsKeptInTheConfigFolder) {
  test::writeBytes(path_, {'[', 's', ']', '\n', 'k', '=', 'o', 'l', 'd'});
  const test::FakeMedium readOnlyFolder(folder_.path() / "sorvane3.ini");
  SetFileSystemProbe(&readOnlyFolder);
  settings_.OpenSettingsIni(path_);
  ASSERT_TRUE(settings_.SettingsIni());
  // Under the probe the ini is opened from the config folder set in SetUp, yet it starts from the
  // values of the original file.
  EXPECT_EQ(settings_.SettingsIni()->FileName().parent_path(), folder_ / "config" / "sorvane3");
  EXPECT_EQ(settings_.SettingsIni()->ReadString(u"s", u"k", u""), u"old");
  settings_.SettingsIni()->WriteString(u"s", u"k", u"new");
  EXPECT_EQ(settings_.CloseSettingsIni(), "");
  // The save went to the copy in the config folder, so the original file still holds the old
  // value.
  EXPECT_EQ(TMemIniFile(path_).ReadString(u"s", u"k", u""), u"old");
}

// The program settings file may be a link the user made to a file in another of their folders: it is saved
// through the link, which stays.
TEST_F(SettingsTest, TheProgramSettingsAreSavedThroughTheUsersLink) {
  std::filesystem::create_directory(folder_ / "mine");
  test::writeBytes(folder_ / "mine" / "sorvane3.ini", {'[', 's', ']', '\n', 'k', '=', 'o', 'l', 'd', '\n'});
  std::filesystem::create_symlink(folder_ / "mine" / "sorvane3.ini", path_);
  settings_.OpenSettingsIni(path_);
  settings_.SettingsIni()->WriteString(u"s", u"k", u"new");
  EXPECT_EQ(settings_.CloseSettingsIni(), "");
  // The save must write through to the target and must not replace the link with a plain file.
  EXPECT_TRUE(std::filesystem::is_symlink(path_));
  EXPECT_EQ(TMemIniFile(folder_ / "mine" / "sorvane3.ini").ReadString(u"s", u"k", u""), u"new");
}

TEST(ProgramFolders, TheSettingsFileSitsBesideTheProgram) {
  const std::filesystem::path folder = ExecutableFolder();
  // Appending "" to the parent path adds a trailing separator, which is why filename() is empty on
  // the next line.
  EXPECT_EQ(folder, ProgramFile().parent_path() / "");
  EXPECT_EQ(folder.filename(), "");
  // For a program file "sorvane3", the settings file is "sorvane3" plus ".ini" in the same folder.
  EXPECT_EQ(ProgramSettingsFile(), folder / (ProgramFile().filename().string() + ".ini"));
  // A folder given without a trailing separator comes back from ProgramFolder with one; the
  // default constructor gives an empty folder.
  EXPECT_EQ(TProgramSettings(ProgramFile().parent_path()).ProgramFolder(), folder);
  EXPECT_TRUE(TProgramSettings().ProgramFolder().empty());
}

// Two runs' settings in one process: each keeps its own file and folder, and each is written to its own file
// as it stands, whatever the other holds or whether it is still open.
TEST_F(SettingsTest, TwoProgramSettingsStandSideBySide) {
  std::filesystem::create_directories(folder_ / "one");
  std::filesystem::create_directories(folder_ / "two");
  TProgramSettings one(folder_ / "one");
  TProgramSettings two(folder_ / "two");
  one.OpenSettingsIni(folder_ / "one" / "sorvane3.ini");
  two.OpenSettingsIni(folder_ / "two" / "sorvane3.ini");
  one.SettingsIni()->WriteBool(u"frmDesktop", u"synonym", true);
  two.SettingsIni()->WriteBool(u"frmDesktop", u"synonym", false);
  two.SettingsIni()->WriteInteger(u"frmMain", u"sorttype", 3);

  EXPECT_EQ(one.ProgramFolder(), folder_ / "one" / "");
  EXPECT_EQ(two.ProgramFolder(), folder_ / "two" / "");
  EXPECT_TRUE(one.SettingsIni()->ReadBool(u"frmDesktop", u"synonym", false));
  EXPECT_FALSE(one.SettingsIni()->ValueExists(u"frmMain", u"sorttype"));
  EXPECT_EQ(one.CloseSettingsIni(), "");
  // Closing one instance leaves the other open with its own values.
  EXPECT_EQ(one.SettingsIni(), nullptr);
  ASSERT_NE(two.SettingsIni(), nullptr);
  EXPECT_EQ(two.SettingsIni()->ReadInteger(u"frmMain", u"sorttype", 0), 3);
  EXPECT_EQ(two.CloseSettingsIni(), "");

  const TMemIniFile savedOne(folder_ / "one" / "sorvane3.ini");
  const TMemIniFile savedTwo(folder_ / "two" / "sorvane3.ini");
  EXPECT_TRUE(savedOne.ReadBool(u"frmDesktop", u"synonym", false));
  EXPECT_FALSE(savedOne.ValueExists(u"frmMain", u"sorttype"));
  EXPECT_FALSE(savedTwo.ReadBool(u"frmDesktop", u"synonym", true));
  EXPECT_EQ(savedTwo.ReadInteger(u"frmMain", u"sorttype", 0), 3);
}

}  // namespace
}  // namespace sorvane
