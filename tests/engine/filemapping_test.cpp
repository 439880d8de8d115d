#include "engine/filemapping.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

// Several pages and a part of one, no byte zero, so that a zero read back is one the file no longer holds.
std::vector<std::uint8_t> pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t(1 + i % 251);
  return bytes;
}

std::size_t pageSize() {
  return std::size_t(::sysconf(_SC_PAGESIZE));
}

// Every byte of the mapping, read one by one.
std::vector<std::uint8_t> readEveryByte(Bytes bytes) {
  std::vector<std::uint8_t> seen(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i)
    seen[i] = *static_cast<const volatile std::uint8_t*>(&bytes[i]);
  return seen;
}

TEST(FileMapping, AFileCutShortUnderItReadsAsZerosAndTheMappingIsMarkedDamaged) {
  const std::size_t size = 5 * pageSize() + 123;
  const std::vector<std::uint8_t> content = pattern(size);
  struct Case {
    const char* name;
    std::size_t keep;
  };
  const Case cases[] = {
      {"cut to nothing", 0},
      {"cut to half, inside a page", size / 2},
      {"cut at a page boundary", 2 * pageSize()},
      {"cut by one byte", size - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder dir;
    test::writeBytes(dir / "cut.vdb", content);
    test::writeBytes(dir / "other.vdb", content);
    const TFileMapping cut(dir / "cut.vdb");
    const TFileMapping other(dir / "other.vdb");
    ASSERT_FALSE(cut.damaged());
    ASSERT_FALSE(cut.changedOnDisk());

    ASSERT_EQ(::truncate((dir / "cut.vdb").c_str(), off_t(c.keep)), 0);
    // Mapping the lost part at once neither faults nor hides it from the reads.
    cut.populate(cut.bytes());
    const std::vector<std::uint8_t> seen = readEveryByte(cut.bytes());
    ASSERT_EQ(seen.size(), size);
    for (std::size_t i = 0; i < size; ++i) {
      if (seen[i] != (i < c.keep ? content[i] : 0)) {
        ADD_FAILURE() << "byte " << i << " reads " << int(seen[i]);
        break;
      }
    }
    // A cut inside the last page loses nothing that a read can fault on.
    const bool lostAPage = (c.keep + pageSize() - 1) / pageSize() < (size + pageSize() - 1) / pageSize();
    EXPECT_EQ(cut.damaged(), lostAPage);
    EXPECT_TRUE(cut.changedOnDisk());
    // Only the file's size tells a cut inside the last page.
    EXPECT_TRUE(cut.cutShort());
    // Reading the lost part again finds the zeros in place.
    EXPECT_EQ(readEveryByte(cut.bytes()), seen);

    EXPECT_EQ(readEveryByte(other.bytes()), content);
    EXPECT_FALSE(other.damaged());
    EXPECT_FALSE(other.changedOnDisk());
    EXPECT_FALSE(other.cutShort());
  }
}

// Letting go of the pages read so far, and asking for a part to be read ahead or mapped at once, change no
// byte.
TEST(FileMapping, ReleasedPrefetchedAndPopulatedPagesReadTheSameBytes) {
  test::TempFolder dir;
  const std::vector<std::uint8_t> bytes = pattern(5 * pageSize() + 123);
  test::writeBytes(dir / "book.vdb", bytes);
  TFileMapping mapping(dir / "book.vdb");
  ASSERT_EQ(readEveryByte(mapping.bytes()), bytes);
  mapping.release();
  mapping.prefetch(mapping.bytes().subspan(pageSize() + 7, 2 * pageSize()));
  const std::vector<std::uint8_t> elsewhere(16);
  mapping.prefetch(Bytes(elsewhere));  // outside the mapping: nothing happens
  mapping.populate(mapping.bytes().subspan(3 * pageSize() - 1, 2));
  mapping.populate(Bytes(elsewhere));
  EXPECT_EQ(readEveryByte(mapping.bytes()), bytes);
  EXPECT_FALSE(mapping.damaged());
}

TEST(FileMapping, AChangeThatNoReadMetIsSeenOnDisk) {
  const std::vector<std::uint8_t> content = pattern(3 * pageSize());
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> change;
    bool changed;
  };
  const Case cases[] = {
      {"left alone", [](const std::filesystem::path&) {}, false},
      {"read again by another", [](const std::filesystem::path& file) { test::readBytes(file); }, false},
      {"rewritten in place, same size",
       [](const std::filesystem::path& file) {
         std::vector<std::uint8_t> bytes = test::readBytes(file);
         bytes[7] ^= 0xFF;
         test::writeBytes(file, bytes);
         // Coarse clocks could give the rewrite the old time: it is set apart explicitly.
         const timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
       },
       true},
      {"grown",
       [](const std::filesystem::path& file) {
         std::vector<std::uint8_t> bytes = test::readBytes(file);
         bytes.push_back(1);
         test::writeBytes(file, bytes);
       },
       true},
      {"replaced by another file",
       [&content](const std::filesystem::path& file) {
         test::writeBytes(file.parent_path() / "new.vdb", content);
         std::filesystem::rename(file.parent_path() / "new.vdb", file);
       },
       true},
      {"removed", [](const std::filesystem::path& file) { std::filesystem::remove(file); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder dir;
    test::writeBytes(dir / "book.vdb", content);
    const TFileMapping mapping(dir / "book.vdb");
    c.change(dir / "book.vdb");
    EXPECT_EQ(mapping.changedOnDisk(), c.changed);
    EXPECT_FALSE(mapping.damaged());
    // None of them cuts the file mapped short.
    EXPECT_FALSE(mapping.cutShort());
    // The mapping stays whole to read: the old file's bytes, or the new ones written into it.
    const std::vector<std::uint8_t> seen = readEveryByte(mapping.bytes());
    ASSERT_EQ(seen.size(), content.size());
    EXPECT_TRUE(std::equal(seen.begin() + 8, seen.end(), content.begin() + 8));
  }
}

// A bus error that is not a read of a mapped file's lost part is none of the guard's: the process still ends.
TEST(FileMappingDeathTest, ABusErrorOutsideEveryMappingStillEndsTheProcess) {
  test::TempFolder dir;
  test::writeBytes(dir / "book.vdb", pattern(2 * pageSize()));
  test::writeBytes(dir / "unguarded.bin", pattern(2 * pageSize()));
  const TFileMapping guarded(dir / "book.vdb");  // the guard is installed
  EXPECT_DEATH(::raise(SIGBUS), "");
  EXPECT_DEATH(
      {
        // A file mapped without the guard, cut short and read.
        const int fd = ::open((dir / "unguarded.bin").c_str(), O_RDONLY);
        const void* view = ::mmap(nullptr, 2 * pageSize(), PROT_READ, MAP_SHARED, fd, 0);
        ::ftruncate(::open((dir / "unguarded.bin").c_str(), O_WRONLY), 0);
        std::printf("%d\n", *static_cast<const volatile std::uint8_t*>(view));
      },
      "");
  EXPECT_FALSE(guarded.damaged());
}

}  // namespace
}  // namespace sorvane
