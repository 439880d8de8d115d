#include "engine/platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <set>

#include "engine/errors.h"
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

// Sets an environment variable for one scope and puts back what it was.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::filesystem::path* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (saved_)
      ::setenv(name_, saved_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

bool isPrivate(const std::filesystem::path& folder) {
  struct stat st {};
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 0777) == 0700;
}

// The kinds of folder another user could have put where the reader keeps its private files. A folder of
// someone else's is made by changing its owner, which needs root (as the tests run in CI); elsewhere the
// root folder stands in for it.
enum class THostile { Link, OthersMayWrite, GroupMayWrite, SomeoneElses, File };

std::filesystem::path makeHostile(const std::filesystem::path& at, THostile kind) {
  switch (kind) {
    case THostile::Link:
      std::filesystem::create_directory(at.string() + "-target");
      ::chmod((at.string() + "-target").c_str(), 0700);
      std::filesystem::create_directory_symlink(at.string() + "-target", at);
      break;
    case THostile::OthersMayWrite:
      std::filesystem::create_directory(at);
      ::chmod(at.c_str(), 0777);
      break;
    case THostile::GroupMayWrite:
      std::filesystem::create_directory(at);
      ::chmod(at.c_str(), 0770);
      break;
    case THostile::SomeoneElses:
      if (::geteuid() != 0) return "/";
      std::filesystem::create_directory(at);
      ::chmod(at.c_str(), 0700);
      EXPECT_EQ(::chown(at.c_str(), 12345, 12345), 0);
      break;
    case THostile::File:
      test::writeBytes(at, {1});
      break;
  }
  return at;
}

TEST(PrivateFolders, FoldersOthersCouldReachAreNeverUsed) {
  const struct {
    const char* name;
    THostile kind;
  } cases[] = {
      {"a link to a private folder", THostile::Link},
      {"others may write", THostile::OthersMayWrite},
      {"the group may write", THostile::GroupMayWrite},
      {"someone else's", THostile::SomeoneElses},
      {"a file", THostile::File},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder dir;
    const std::filesystem::path folder = makeHostile(dir / "sorvane3", c.kind);
    struct stat before {};
    ASSERT_EQ(::lstat(folder.c_str(), &before), 0);
    EXPECT_FALSE(MakePrivateFolder(folder));
    struct stat after {};
    ASSERT_EQ(::lstat(folder.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);  // nothing is changed
    EXPECT_EQ(after.st_uid, before.st_uid);
  }
}

TEST(PrivateFolders, MissingFoldersAreMadeAndTheUsersOwnTightened) {
  test::TempFolder dir;
  EXPECT_TRUE(MakePrivateFolder(dir / "a" / "b" / "sorvane3"));
  EXPECT_TRUE(isPrivate(dir / "a" / "b" / "sorvane3"));
  for (const ::mode_t mode : {0700, 0755, 0750, 0500}) {
    SCOPED_TRACE(mode);
    std::filesystem::create_directory(dir / "own");
    ::chmod((dir / "own").c_str(), mode);
    EXPECT_TRUE(MakePrivateFolder(dir / "own"));
    EXPECT_TRUE(isPrivate(dir / "own"));
    std::filesystem::remove(dir / "own");
  }
  EXPECT_FALSE(MakePrivateFolder(""));
}

// The cache and the settings folder under a hostile name: the cache moves to a folder of the run's own; the
// settings, whose notes must be found again next time, are refused with a message.
TEST(PrivateFolders, HostileCacheAndSettingsFoldersAreNotUsed) {
  std::filesystem::path fresh;
  for (const THostile kind : {THostile::Link, THostile::OthersMayWrite, THostile::SomeoneElses}) {
    SCOPED_TRACE(int(kind));
    test::TempFolder dir;
    if (kind == THostile::SomeoneElses && ::geteuid() != 0) continue;
    makeHostile(dir / "sorvane3", kind);
    const ScopedEnv cache("XDG_CACHE_HOME", &dir.path());
    const ScopedEnv config("XDG_CONFIG_HOME", &dir.path());
    const std::filesystem::path used = GetTempDir();
    EXPECT_NE(used, dir / "sorvane3");
    EXPECT_TRUE(isPrivate(used));
    EXPECT_THROW(GetConfigDir(), EEngineError);
    fresh = used;
  }
  // The run's own folder is made again, private, when it has gone.
  std::filesystem::remove_all(fresh);
  test::TempFolder dir;
  makeHostile(dir / "sorvane3", THostile::Link);
  const ScopedEnv cache("XDG_CACHE_HOME", &dir.path());
  EXPECT_EQ(GetTempDir(), fresh);
  EXPECT_TRUE(isPrivate(fresh));
  std::filesystem::remove_all(fresh);
}

// Without $HOME the folders come from the account, never from a shared folder another user could have
// filled first.
TEST(PrivateFolders, WithoutHomeNothingIsTakenFromTheSharedTemporaryFolder) {
  const ScopedEnv home("HOME", nullptr);
  const ScopedEnv cache("XDG_CACHE_HOME", nullptr);
  const std::filesystem::path used = GetTempDir();
  EXPECT_NE(used, std::filesystem::path("/tmp/.cache/sorvane3"));
  EXPECT_FALSE(used.string().starts_with("/tmp/.cache"));
  EXPECT_TRUE(isPrivate(used));
}

// The lock and socket folder: $XDG_RUNTIME_DIR, else sorvane3-<uid> in the temporary folder (the same name on
// every start, so a second start finds the first), and neither when they are not private.
TEST(PrivateFolders, RuntimeFolderIsPrivateOrNone) {
  test::TempFolder runtime, temporary;
  const std::filesystem::path fallback = temporary / ("sorvane3-" + std::to_string(::geteuid()));
  const ScopedEnv tmpdir("TMPDIR", &temporary.path());
  {
    const ScopedEnv xdg("XDG_RUNTIME_DIR", &runtime.path());
    EXPECT_EQ(GetRuntimeDir(), runtime.path());
  }
  {
    const ScopedEnv xdg("XDG_RUNTIME_DIR", nullptr);
    EXPECT_EQ(GetRuntimeDir(), fallback);
    EXPECT_TRUE(isPrivate(fallback));
    EXPECT_EQ(GetRuntimeDir(), fallback);
    std::filesystem::remove(fallback);
  }
  for (const THostile kind :
       {THostile::Link, THostile::OthersMayWrite, THostile::SomeoneElses, THostile::File}) {
    SCOPED_TRACE(int(kind));
    if (kind == THostile::SomeoneElses && ::geteuid() != 0) continue;
    test::TempFolder hostileRuntime;
    const std::filesystem::path xdgFolder = makeHostile(hostileRuntime / "run", kind);
    makeHostile(fallback, kind);
    const ScopedEnv xdg("XDG_RUNTIME_DIR", &xdgFolder);
    EXPECT_EQ(GetRuntimeDir(), std::filesystem::path());
    std::filesystem::remove(fallback);
    std::filesystem::remove(fallback.string() + "-target");
  }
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
