#include "engine/platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>

#include "tests/support/fakemedium.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

TEST(CodePoints, StoredCodesConvert) {
  struct Case {
    std::uint32_t stored;
    std::array<char16_t, 2> utf16;
    std::string utf8hex;
  };
  const std::vector<Case> cases = {
      {0x4E0000,
       {0x4E00, 0},
       "\xE4\xB8\x80"
       "00"},
      {0x4E0001,
       {0x4E00, 0},
       "\xE4\xB8\x80"
       "01"},
      {0x2000000,
       {0xD840, 0xDC00},
       "\xF0\xA0\x80\x80"
       "00"},
      {0x1000000,
       {0xD800, 0xDC00},
       "\xF0\x90\x80\x80"
       "00"},
      {0x41FF, {0x41, 0}, "AFF"},
      {0x7FF00,
       {0x7FF, 0},
       "\xDF\xBF"
       "00"},
      {0xD80000,
       {0xFFFD, 0},
       "\xEF\xBF\xBD"
       "00"},  // a surrogate is no character
      {0x11000002,
       {0xFFFD, 0},
       "\xEF\xBF\xBD"
       "02"},  // beyond Unicode
      {0xFFFFFFFF,
       {0xFFFD, 0},
       "\xEF\xBF\xBD"
       "FF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(CodeToUtf16(c.stored), c.utf16);
    EXPECT_EQ(CodeToUtf8Hex(c.stored), c.utf8hex);
  }
}

TEST(CodePoints, Utf8ToWide) {
  EXPECT_EQ(Utf8ToWide(""), u"");
  EXPECT_EQ(Utf8ToWide("a\xE4\xB8\x80\xF0\xA0\x80\x80"), u"a\u4E00\U00020000");
  EXPECT_EQ(Utf8ToWide("\xFF"), u"\uFFFD");
}

class WritableCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    std::filesystem::create_directories(dir_ / "cd" / "a");
    std::filesystem::create_directories(dir_ / "cd" / "b");
    std::filesystem::create_directories(dir_ / "disk");
    SetFileSystemProbe(&medium_);
  }
  void TearDown() override {
    SetFileSystemProbe(nullptr);
    ::unsetenv("XDG_CONFIG_HOME");
  }
  static void write(const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; }
  static std::string read(const std::filesystem::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  test::TempFolder dir_;
  test::FakeMedium medium_{dir_ / "cd"};
};

TEST_F(WritableCopy, AFileOnAWritableDiskIsUsedWhereItIs) {
  write(dir_ / "disk" / "book.vdb.ini", "x");
  EXPECT_FALSE(IsReadOnlyMedium(dir_ / "disk" / "book.vdb.ini"));
  EXPECT_EQ(MakeWritableCopy(dir_ / "disk" / ".." / "disk" / "book.vdb.ini"), dir_ / "disk" / "book.vdb.ini");
  EXPECT_EQ(MakeWritableCopy(dir_ / "disk" / "new.ini"), dir_ / "disk" / "new.ini");
  EXPECT_FALSE(IsReadOnlyMedium(dir_ / "cd" / "missing.ini"));
}

TEST_F(WritableCopy, AFileOnAReadOnlyMediumIsCopiedOnceUnderItsWholePath) {
  write(dir_ / "cd" / "a" / "book.vdb.ini", "first");
  write(dir_ / "cd" / "b" / "book.vdb.ini", "other");
  EXPECT_TRUE(IsReadOnlyMedium(dir_ / "cd" / "a" / "book.vdb.ini"));

  const auto copyA = MakeWritableCopy(dir_ / "cd" / "a" / "book.vdb.ini");
  const auto copyB = MakeWritableCopy(dir_ / "cd" / "b" / "book.vdb.ini");
  EXPECT_EQ(copyA.parent_path(), dir_ / "config" / "sorvane3");
  EXPECT_NE(copyA, copyB);
  EXPECT_EQ(read(copyA), "first");
  EXPECT_EQ(read(copyB), "other");

  // Later runs go on with the reader's own copy.
  write(copyA, "notes");
  write(dir_ / "cd" / "a" / "book.vdb.ini", "changed");
  EXPECT_EQ(MakeWritableCopy(dir_ / "cd" / "a" / "book.vdb.ini"), copyA);
  EXPECT_EQ(read(copyA), "notes");

  // A book without settings yet keeps its notes in the config folder too.
  const auto fresh = MakeWritableCopy(dir_ / "cd" / "a" / "new.vdb.ini");
  EXPECT_EQ(fresh.parent_path(), dir_ / "config" / "sorvane3");
  EXPECT_FALSE(std::filesystem::exists(fresh));

  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "config" / "sorvane3").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A copy is named after the whole path; a path too long for a file name gets a shorter name of its own,
// different for every path and with room for a ".orig" beside it, while names that fit stay as they were.
TEST_F(WritableCopy, ACopyOfADeeplyNestedFileHasANameThatFits) {
  std::filesystem::path deep = dir_ / "cd";
  for (int i = 0; i < 4; ++i) deep /= std::string(60, char('a' + i));
  std::filesystem::create_directories(deep);
  const std::string name = std::string(100, 'x') + ".vdb.ini";
  write(deep / name, "first");
  write(deep / ("y" + name), "other");

  const auto copy = MakeWritableCopy(deep / name);
  const auto other = MakeWritableCopy(deep / ("y" + name));
  EXPECT_EQ(copy.parent_path(), dir_ / "config" / "sorvane3");
  EXPECT_LE(copy.filename().string().size(), 250u);
  EXPECT_TRUE(copy.filename().string().ends_with(name));
  EXPECT_NE(copy, other);
  EXPECT_EQ(read(copy), "first");
  EXPECT_EQ(read(other), "other");
  EXPECT_EQ(MakeWritableCopy(deep / name), copy);

  write(dir_ / "cd" / "a" / "book.vdb.ini", "x");
  std::string escaped;
  for (char c : (dir_ / "cd" / "a" / "book.vdb.ini").string())
    escaped += c == '/' ? "%2F" : std::string(1, c);
  EXPECT_EQ(MakeWritableCopy(dir_ / "cd" / "a" / "book.vdb.ini").filename(), escaped);
}

TEST(PrivateFolders, CacheFolderIsPrivate) {
  test::TempFolder dir;
  ::setenv("XDG_CACHE_HOME", dir.path().c_str(), 1);
  const auto cache = GetTempDir();
  ::unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(cache, dir / "sorvane3");
  struct stat st {};
  ASSERT_EQ(::stat(cache.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace sorvane
