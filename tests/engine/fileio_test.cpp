#include "engine/fileio.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/errors.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

using ByteList = std::vector<std::uint8_t>;
using test::TempFolder;

// Runs f, which must throw EEngineError, and returns its message.
template <class F>
std::string engineErrorOf(F f) {
  try {
    f();
  } catch (const EEngineError& e) {
    return e.what();
  }
  ADD_FAILURE() << "no EEngineError";
  return {};
}

ino_t inodeOf(const std::filesystem::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_ino;
}

TEST(FileIo, ReadWholeFileReportsWhatFailed) {
  TempFolder folder;
  test::writeBytes(folder / "a.txt", {1, 2, 3});
  EXPECT_EQ(readWholeFile(folder / "a.txt"), (ByteList{1, 2, 3}));

  const std::string missing = (folder / "missing.txt").string();
  EXPECT_EQ(engineErrorOf([&] { readWholeFile(missing); }).rfind("Cannot open file " + missing + ": ", 0),
            0u);
  EXPECT_EQ(engineErrorOf([&] { readWholeFile(folder.path()); }).rfind("Cannot read file ", 0), 0u);
}

TEST(FileIo, WriteFileAtomicReplacesThroughARename) {
  TempFolder folder;
  const auto target = folder / "notes.ini";
  writeFileAtomic(target, ByteList{'o', 'l', 'd'});
  EXPECT_EQ(test::readBytes(target), (ByteList{'o', 'l', 'd'}));
  ::chmod(target.c_str(), 0640);
  const ino_t before = inodeOf(target);

  writeFileAtomic(target, ByteList{'n', 'e', 'w'});
  EXPECT_EQ(test::readBytes(target), (ByteList{'n', 'e', 'w'}));
  EXPECT_NE(inodeOf(target), before) << "written in place, not through a new file";
  EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0640));
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"notes.ini"});
}

TEST(FileIo, WriteFileAtomicThroughALinkKeepsTheLink) {
  TempFolder folder;
  test::writeBytes(folder / "real.ini", {'o', 'l', 'd'});
  std::filesystem::create_symlink(folder / "real.ini", folder / "link.ini");
  writeFileAtomic(folder / "link.ini", ByteList{'n', 'e', 'w'});
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.ini"));
  EXPECT_EQ(test::readBytes(folder / "real.ini"), (ByteList{'n', 'e', 'w'}));
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"link.ini", "real.ini"}));
}

TEST(FileIo, FailedWriteKeepsTheOldContentsAndNoTemporary) {
  TempFolder folder;
  // A rename onto a folder that holds a file fails for every user, root included.
  const auto target = folder / "book.ini";
  std::filesystem::create_directory(target);
  test::writeBytes(target / "kept", {'k'});
  const std::string message = engineErrorOf([&] { writeFileAtomic(target, ByteList{'x'}); });
  EXPECT_EQ(message.rfind("Cannot write file " + target.string() + ": ", 0), 0u) << message;
  EXPECT_EQ(test::readBytes(target / "kept"), ByteList{'k'});
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"book.ini"});

  const auto inMissingFolder = folder / "missing" / "book.ini";
  EXPECT_EQ(engineErrorOf([&] {
              writeFileAtomic(inMissingFolder, ByteList{'x'});
            }).rfind("Cannot create file " + inMissingFolder.string() + ": ", 0),
            0u);
}

TEST(FileIo, CopyFileAtomicReplacesWithTheSourceOrLeavesTheOldFile) {
  TempFolder folder;
  const auto target = folder / "book.vdb";
  test::writeBytes(target, {'o', 'l', 'd'});
  ::chmod(target.c_str(), 0640);
  ByteList large(3u << 20);
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = std::uint8_t(i * 7 + i / 4096);
  test::writeBytes(folder / "new.bin", large);
  const ino_t before = inodeOf(target);

  copyFileAtomic(folder / "new.bin", target);
  EXPECT_EQ(test::readBytes(target), large);
  EXPECT_NE(inodeOf(target), before);
  EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0640));

  const std::string missing = (folder / "missing.bin").string();
  EXPECT_EQ(engineErrorOf([&] { copyFileAtomic(missing, target); }).rfind("Cannot open file " + missing, 0),
            0u);
  EXPECT_EQ(engineErrorOf([&] { copyFileAtomic(folder.path(), target); }).rfind("Cannot read file ", 0), 0u);
  EXPECT_EQ(test::readBytes(target), large);
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"book.vdb", "new.bin"}));
}

TEST(FileIo, WriteFileAtomicRefusesAReadOnlyFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  TempFolder folder;
  const auto target = folder / "locked.ini";
  test::writeBytes(target, {'o', 'l', 'd'});
  ::chmod(target.c_str(), 0444);
  EXPECT_THROW(writeFileAtomic(target, ByteList{'x'}), EEngineError);
  EXPECT_EQ(test::readBytes(target), (ByteList{'o', 'l', 'd'}));
}

}  // namespace
}  // namespace sorvane
