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
  void SetUp() override { ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1); }
  void TearDown() override {
    SettingsIni.reset();
    SetFileSystemProbe(nullptr);
    ::unsetenv("XDG_CONFIG_HOME");
  }

  TempFolder folder_;
  std::filesystem::path path_ = folder_ / "sorvane3.ini";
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
    if (c.exists) test::writeBytes(path_, {' '});
    OpenSettingsIni(path_);
    ASSERT_TRUE(SettingsIni);
    SettingsIni->WriteString(u"setting", u"systemfont", u"Noto Serif CJK TC");
    const test::FakeMedium readOnlyFolder(folder_.path());
    if (c.readOnly) SetFileSystemProbe(&readOnlyFolder);

    EXPECT_EQ(FreeSettings(), "");
    EXPECT_FALSE(SettingsIni);
    SetFileSystemProbe(nullptr);
    EXPECT_EQ(std::filesystem::exists(path_), c.exists);
    if (c.exists) {
      EXPECT_EQ(TMemIniFile(path_).ValueExists(u"setting", u"systemfont"), c.written);
    }
    EXPECT_EQ(FreeSettings(), "");  // nothing left to do
  }
}

TEST_F(SettingsTest, CloseSettingsIniCreatesTheFile) {
  OpenSettingsIni(path_);
  SettingsIni->WriteBool(u"frmDesktop", u"synonym", true);
  EXPECT_EQ(CloseSettingsIni(), "");
  EXPECT_FALSE(SettingsIni);
  EXPECT_TRUE(TMemIniFile(path_).ReadBool(u"frmDesktop", u"synonym", false));
  EXPECT_EQ(CloseSettingsIni(), "");
}

TEST_F(SettingsTest, AFailedSaveIsReportedOnceAndKeepsTheOldFile) {
  for (const auto flush : {&CloseSettingsIni, &FreeSettings}) {
    std::filesystem::remove_all(path_);
    test::writeBytes(path_, {' '});
    OpenSettingsIni(path_);
    SettingsIni->WriteString(u"setting", u"k", u"v");
    // A rename onto a folder that holds a file fails for every user, root included.
    std::filesystem::remove(path_);
    std::filesystem::create_directory(path_);
    test::writeBytes(path_ / "kept", {'k'});

    const std::string message = flush();
    EXPECT_EQ(message.rfind("Cannot write file " + path_.string() + ": ", 0), 0u) << message;
    EXPECT_FALSE(SettingsIni);
    EXPECT_EQ(CloseSettingsIni(), "");
    EXPECT_EQ(FreeSettings(), "");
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
  OpenSettingsIni(path_);
  const std::string message = CloseSettingsIni();
  EXPECT_TRUE(message.ends_with("\n" + orig.string())) << message;
  EXPECT_EQ(test::readBytes(orig), latin1);
  OpenSettingsIni(path_);
  EXPECT_EQ(CloseSettingsIni(), "");
}

TEST_F(SettingsTest, ASettingsFileInAFolderThatCannotBeWrittenIsKeptInTheConfigFolder) {
  test::writeBytes(path_, {'[', 's', ']', '\n', 'k', '=', 'o', 'l', 'd'});
  const test::FakeMedium readOnlyFolder(folder_.path() / "sorvane3.ini");
  SetFileSystemProbe(&readOnlyFolder);
  OpenSettingsIni(path_);
  ASSERT_TRUE(SettingsIni);
  EXPECT_EQ(SettingsIni->FileName().parent_path(), folder_ / "config" / "sorvane3");
  EXPECT_EQ(SettingsIni->ReadString(u"s", u"k", u""), u"old");
  SettingsIni->WriteString(u"s", u"k", u"new");
  EXPECT_EQ(CloseSettingsIni(), "");
  EXPECT_EQ(TMemIniFile(path_).ReadString(u"s", u"k", u""), u"old");
}

// The program settings file may be a link the user made to a file in another of their folders: it is saved
// through the link, which stays.
TEST_F(SettingsTest, TheProgramSettingsAreSavedThroughTheUsersLink) {
  std::filesystem::create_directory(folder_ / "mine");
  test::writeBytes(folder_ / "mine" / "sorvane3.ini", {'[', 's', ']', '\n', 'k', '=', 'o', 'l', 'd', '\n'});
  std::filesystem::create_symlink(folder_ / "mine" / "sorvane3.ini", path_);
  OpenSettingsIni(path_);
  SettingsIni->WriteString(u"s", u"k", u"new");
  EXPECT_EQ(CloseSettingsIni(), "");
  EXPECT_TRUE(std::filesystem::is_symlink(path_));
  EXPECT_EQ(TMemIniFile(folder_ / "mine" / "sorvane3.ini").ReadString(u"s", u"k", u""), u"new");
}

TEST(ProgramFolders, TheSettingsFileSitsBesideTheProgram) {
  InitDirectories();
  EXPECT_EQ(ExeDir, ProgramFile().parent_path() / "");
  EXPECT_EQ(ExeDir.filename(), "");
  EXPECT_EQ(ProgramSettingsFile(), ExeDir / (ProgramFile().filename().string() + ".ini"));
  ClearDirectories();
  EXPECT_TRUE(ExeDir.empty());
}

}  // namespace
}  // namespace sorvane
