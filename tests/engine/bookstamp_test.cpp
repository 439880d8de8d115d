#include "engine/bookstamp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "engine/vdb.h"
#include "tests/support/tempfolder.h"
#include "tests/support/tokenwriter.h"

namespace sorvane {
namespace {

constexpr std::u16string_view kTokens[] = {u"tokens"};

using Lines = std::vector<std::u16string>;

const Lines kEdition = {u"山中無甲子，山中無曆日。", u"明月松間照"};

void writeBook(const std::filesystem::path& path, const Lines& lines) {
  // Uncompressed, so that editions of the same length make files of the same size and header.
  bookwriter::writeSearchBook(path, lines, {}, false, false);
}

class BookStampTest : public ::testing::Test {
 protected:
  std::filesystem::path book() const { return dir_ / "book.vdb"; }
  void seal() {
    sealed_ = TSorvaneDB::Create(book());
    const std::optional<TBookSeal> seal = SealBook(*sealed_, kTokens);
    ASSERT_TRUE(seal);
    seal_ = *seal;
    modified_ = std::filesystem::last_write_time(book());
  }
  // Puts a book of the lines in place of the book file, as a copy does (another file under the same name),
  // with the sealed book's modification time.
  void replaceBook(const Lines& lines) {
    writeBook(dir_ / "new.vdb", lines);
    std::filesystem::rename(dir_ / "new.vdb", book());
    std::filesystem::last_write_time(book(), modified_);
  }

  test::TempFolder dir_;
  std::unique_ptr<TSorvaneDB> sealed_;
  TBookSeal seal_;
  std::filesystem::file_time_type modified_;
};

// Books put in place of the sealed one with its size, its header and its modification time: the stamp tells
// apart an edition whose lists change length; one whose lists keep their lengths only its contents tell.
// A copy is never known at once to be the file sealed.
TEST_F(BookStampTest, TellsAnotherEditionApartWhateverItsSizeHeaderAndTime) {
  writeBook(book(), kEdition);
  seal();
  EXPECT_TRUE(BelongsToBook(seal_, *sealed_, kTokens, TSealCheck::kReadingContents));
  struct Case {
    const char* what;
    Lines lines;
    bool sameStamp, belongs;
  };
  const Case cases[] = {
      {"the same book, copied", kEdition, true, true},
      {"one letter replaced by another", {u"山中無甲子，中中無曆日。", u"明月松間照"}, false, false},
      {"two letters swapped", {u"山中無子甲，山中無曆日。", u"明月松間照"}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    replaceBook(c.lines);
    const auto book = TSorvaneDB::Create(this->book());
    ASSERT_EQ(book->filesize(), sealed_->filesize());
    ASSERT_EQ(book->filemodified(), sealed_->filemodified());
    ASSERT_TRUE(std::equal(book->header().begin(), book->header().end(), sealed_->header().begin()));
    EXPECT_EQ(BookStamp(*book, kTokens) == seal_.stamp, c.sameStamp);
    EXPECT_FALSE(BelongsToBook(seal_, *book, kTokens, TSealCheck::kAtOnce));
    EXPECT_EQ(BelongsToBook(seal_, *book, kTokens, TSealCheck::kReadingContents), c.belongs);
  }
}

// A book file left unchanged since it was sealed is known at once; once anything has changed it, or another
// file stands in its place, its contents are summed again.
TEST_F(BookStampTest, KnowsAtOnceAFileUnchangedSinceItWasSealed) {
  writeBook(book(), kEdition);
  // A file just written is not sealed with its identity (its change time may not show the next write).
  seal();
  EXPECT_EQ(seal_.file, TFileIdentity{});
  std::this_thread::sleep_for(kSettled + std::chrono::milliseconds(100));
  seal();
  ASSERT_NE(seal_.file, TFileIdentity{});
  EXPECT_TRUE(BelongsToBook(seal_, *sealed_, kTokens, TSealCheck::kAtOnce));

  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"its mode changed", [&] { std::filesystem::permissions(book(), std::filesystem::perms::owner_read); }},
      {"a copy with its times", [&] { replaceBook(kEdition); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    const auto book = TSorvaneDB::Create(this->book());
    EXPECT_EQ(BookStamp(*book, kTokens), seal_.stamp);
    EXPECT_FALSE(BelongsToBook(seal_, *book, kTokens, TSealCheck::kAtOnce));
    EXPECT_TRUE(BelongsToBook(seal_, *book, kTokens, TSealCheck::kReadingContents));
  }
}

}  // namespace
}  // namespace sorvane
