#include "engine/fileio.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/filemapping.h"
#include "engine/inifile.h"
#include "engine/profilefile.h"
#include "engine/settings.h"
#include "engine/vdb.h"
#include "engine/widestrings.h"
#include "tests/support/fifoguard.h"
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

// Every reader of a book, a settings file, a style file or a language file meets a FIFO of that name (from a
// downloaded folder, or put there on purpose) and must refuse it at once: opening one waits for a writer.
TEST(FileIo, EveryReaderRefusesAFifoAtOnce) {
  struct Case {
    const char* what;
    const char* name;
    std::function<void(const std::filesystem::path&)> read;  // throws EEngineError when it refuses
  };
  const std::vector<Case> cases = {
      {"whole-file read", "a.bin", [](const auto& p) { readWholeFile(p); }},
      {"book header (book list)", "x.vdb", [](const auto& p) { TSorvaneDB::CreateHeader(p); }},
      {"book mapping", "y.vdb", [](const auto& p) { TFileMapping mapping(p); }},
      {"book settings", "x.vdb.ini", [](const auto& p) { TMemIniFile ini(p, TLinkPolicy::StayInFolder); }},
      {"style file", "x_style.txt", [](const auto& p) { TWideStringList().LoadFromFile(p); }},
      {"program settings", "sorvane3.ini", [](const auto& p) { TProgramSettings().OpenSettingsIni(p); }},
      {"language file", "lang_xx.ini",
       [](const auto& p) {
         if (!TProfileFile::FromFile(p)) throw EEngineError("refused");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    const auto fifo = folder / c.name;
    test::makeFifo(fifo);
    {
      test::FifoGuard guard({fifo});
      EXPECT_THROW(c.read(fifo), EEngineError);
      EXPECT_FALSE(guard.hadToRelease()) << "the read waited for a writer";
    }
  }
  TempFolder folder;
  const auto fifo = folder / "fifo.ini";
  test::makeFifo(fifo);
  const test::FifoGuard guard({fifo});
  EXPECT_EQ(engineErrorOf([&] { readWholeFile(fifo); }),
            "Cannot open file " + fifo.string() + ": not a regular file");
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

// A book's folder may come from a download holding "x.vdb.ini -> ../.bashrc" or "x.vdb.ini -> y.vdb": a save
// beside the book writes through a link only to another book's settings file in the folder, and otherwise
// replaces the link itself with a regular file. A path the person named (ReplaceLinks) never has a link
// followed.
TEST(FileIo, ALinkIsFollowedOnlyAsItsPolicyAllows) {
  struct Case {
    const char* what;
    TLinkPolicy links;
    std::string linkTarget;   // relative to the book's folder; empty: an absolute path to outside.txt
    std::string writtenFile;  // relative to the outer folder; the file that receives the new contents
  };
  const std::vector<Case> cases = {
      {"a file outside the folder", TLinkPolicy::StayInFolder, "../outside.txt", "books/x.vdb.ini"},
      {"a missing file outside the folder", TLinkPolicy::StayInFolder, "../missing.txt", "books/x.vdb.ini"},
      {"an absolute path outside the folder", TLinkPolicy::StayInFolder, "", "books/x.vdb.ini"},
      {"a settings file outside the folder", TLinkPolicy::StayInFolder, "../y.vdb.ini", "books/x.vdb.ini"},
      {"a book beside it", TLinkPolicy::StayInFolder, "y.vdb", "books/x.vdb.ini"},
      {"a file the reader did not write", TLinkPolicy::StayInFolder, "real.ini", "books/x.vdb.ini"},
      {"a folder named as settings", TLinkPolicy::StayInFolder, "sub.vdb.ini", "books/x.vdb.ini"},
      {"a settings file beside it", TLinkPolicy::StayInFolder, "y.vdb.ini", "books/y.vdb.ini"},
      {"a settings file in a subfolder", TLinkPolicy::StayInFolder, "sub/y.vdb.ini", "books/sub/y.vdb.ini"},
      {"out and back in", TLinkPolicy::StayInFolder, "../books/y.vdb.ini", "books/y.vdb.ini"},
      {"a link to nothing", TLinkPolicy::StayInFolder, "z.vdb.ini", "books/x.vdb.ini"},
      {"a settings file beside a named path", TLinkPolicy::ReplaceLinks, "y.vdb.ini", "books/x.vdb.ini"},
      {"a file outside a named path", TLinkPolicy::ReplaceLinks, "../outside.txt", "books/x.vdb.ini"},
      {"a file outside, followed", TLinkPolicy::FollowLinks, "../outside.txt", "outside.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    std::filesystem::create_directories(folder / "books" / "sub");
    std::filesystem::create_directories(folder / "books" / "sub.vdb.ini");
    std::map<std::string, ByteList> before;
    for (const char* name : {"outside.txt", "y.vdb.ini", "books/y.vdb", "books/real.ini", "books/y.vdb.ini",
                             "books/sub/y.vdb.ini"}) {
      before[name] = ByteList(name, name + std::strlen(name));
      test::writeBytes(folder / name, before[name]);
    }
    const auto link = folder / "books" / "x.vdb.ini";
    std::filesystem::create_symlink(
        c.linkTarget.empty() ? folder / "outside.txt" : std::filesystem::path(c.linkTarget), link);
    const auto written = folder / c.writtenFile;
    EXPECT_EQ(linkNotFollowed(link, c.links), written == link);

    writeFileAtomic(link, ByteList{'n', 'e', 'w'}, c.links);
    EXPECT_EQ(test::readBytes(written), (ByteList{'n', 'e', 'w'}));
    EXPECT_EQ(std::filesystem::is_symlink(link), written != link);
    for (const auto& [name, bytes] : before) {
      if (folder / name == written) continue;
      EXPECT_EQ(test::readBytes(folder / name), bytes) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "missing.txt"));
  }
}

// A file name near the 255-byte limit (77 Chinese characters and ".vdb.ini") still saves: the temporary
// file's name does not grow with it.
TEST(FileIo, AFileWithA250ByteNameSaves) {
  TempFolder folder;
  std::string name;
  while (name.size() + 3 <= 250 - 8) name += "\xE6\x9B\xB8";  // 書
  name.append(250 - 8 - name.size(), 'x').append(".vdb.ini");
  ASSERT_EQ(name.size(), 250u);
  writeFileAtomic(folder / name, ByteList{'o', 'l', 'd'});
  writeFileAtomic(folder / name, ByteList{'n', 'e', 'w'});
  EXPECT_EQ(test::readBytes(folder / name), (ByteList{'n', 'e', 'w'}));
  EXPECT_EQ(folder.entries(), std::vector<std::string>{name});
}

// A pid that no process has now: a child that has ended and been reaped.
pid_t endedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// A save that was killed leaves its temporary file; the next save of the same file removes what no running
// save can own: the maker has ended, is an earlier process that had this pid, or has not touched it for days.
TEST(FileIo, ASaveRemovesTheTemporaryFilesOfStoppedSaves) {
  TempFolder folder;
  const auto target = folder / "x.vdb.ini";
  test::writeBytes(target, {'o', 'l', 'd'});
  const std::string ended = std::to_string(endedProcess());
  const std::string live = std::to_string(::getppid());
  const std::string self = std::to_string(::getpid());
  const std::string stem = ".sorvane3-" + nameHash("x.vdb.ini").substr(0, 8) + ".";
  const std::string otherStem = ".sorvane3-" + nameHash("y.vdb.ini").substr(0, 8) + ".";
  struct Case {
    std::string name;
    bool removed;
  };
  const std::vector<Case> cases = {
      {".x.vdb.ini." + ended + ".123.0.tmp", true},
      {".x.vdb.ini." + self + ".123.0.tmp", true},  // this run never makes the older form
      {".x.vdb.ini." + live + ".123.0.tmp", false},
      {stem + ended + ".7.0.tmp", true},
      {stem + self + ".0.1.tmp", true},  // another run that had this pid
      {stem + live + ".7.0.tmp", false},
      {stem + live + ".8.0.tmp", true},  // untouched for days
      {otherStem + ended + ".7.0.tmp", false},
      {".x.vdb.ini." + ended + ".tmp", false},
      {".x.vdb.ini.backup", false},
      {".x.vdb.ini.orig." + ended + ".1.2.tmp", false},
  };
  for (const Case& c : cases) test::writeBytes(folder / c.name, {'t'});
  const auto daysAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(72);
  std::filesystem::last_write_time(folder / (stem + live + ".8.0.tmp"), daysAgo);

  writeFileAtomic(target, ByteList{'n', 'e', 'w'});
  EXPECT_EQ(test::readBytes(target), (ByteList{'n', 'e', 'w'}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::filesystem::exists(folder / c.name), !c.removed);
  }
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
