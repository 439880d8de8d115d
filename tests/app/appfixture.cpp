/*
 * Test support for the application tests: dialogs that record each request and answer with preset
 * values, writers for fixture books and language files, and a fixture that installs the recording
 * dialogs on the reader application and builds the desktop and main window over a temporary
 * program folder. TearDown compares the application's count of escaped errors with the count taken
 * at construction, and the destructor frees the main window before the desktop and only then
 * unhooks the dialogs.
 */
#include "tests/app/appfixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QTest>

#include "app/common/readerapplication.h"
#include "engine/textcodec.h"
#include "engine/widestrings.h"
#include "tests/support/bookwriter.h"
#include "tests/support/textwriter.h"

namespace sorvane::test {

void TRecordingDialogs::message(QWidget*, TMessageKind kind, const QString& caption, const QString& text) {
  messages.push_back({kind, caption, text});
  // The callback runs after the message is stored, so it already sees it as messages.back().
  if (onMessage) onMessage(messages.back());
}

QString TRecordingDialogs::chooseExistingFile(QWidget*, const QString&) {
  return chosenFile;
}

bool TRecordingDialogs::confirm(QWidget*, const QString& caption, const QString& text) {
  // A question carries no kind of its own, so it is recorded as Information.
  questions.push_back({TMessageKind::Information, caption, text});
  return confirmAnswer;
}

QString TRecordingDialogs::chooseSaveFile(QWidget*, const QString& suggestedName, const QString&) {
  suggestedNames.push_back(suggestedName);
  return saveFile;
}

std::optional<std::uint32_t> TRecordingDialogs::chooseColor(QWidget*, std::uint32_t initial) {
  initialColors.push_back(initial);
  return chosenColor;
}

void writeBook(const std::filesystem::path& file, const TFixtureBook& book) {
  bookwriter::BookWriter writer;
  writer.header.title = book.title;
  writer.header.flags = book.flags;
  writer.header.marker = book.marker;
  writer.header.identifier = book.identifier;
  // Every fixture book carries the same single line of text; only the header fields differ.
  bookwriter::addText(writer, bookwriter::layoutText({u"書經"}, 32), true);
  bookwriter::ByteVec bytes = writer.build();
  // A damaged book has one byte of the built image inverted, so the header no longer checks out.
  if (book.damaged) bytes[252] ^= 0xFF;
  writeBytes(file, bytes);
}

void copyLanguageFiles(const std::filesystem::path& folder) {
  // copy_file with default options throws when the target exists, so this is called once per
  // folder.
  for (const char* name : {"lang_en.ini", "lang_zh-TW.ini"})
    std::filesystem::copy_file(std::filesystem::path(SORVANE_RESOURCES_DIR) / name, folder / name);
}

TAppFixture::TAppFixture() {
  TReaderApplication& reader = *TReaderApplication::reader();
  reader.setDialogs(&dialogs);
  // Only errors escaping during this test count; ones left by earlier tests are already in the
  // baseline.
  escapedAtStart_ = reader.escapedErrors();
}

TAppFixture::~TAppFixture() {
  // The windows are freed while the recording dialogs are still installed, so anything they report
  // at the end is still recorded.
  shutDown();
  TReaderApplication::reader()->setDialogs(nullptr);
}

void TAppFixture::TearDown() {
  EXPECT_EQ(TReaderApplication::reader()->escapedErrors(), escapedAtStart_)
      << "an exception reached the event loop";
}

TfrmDesktop& TAppFixture::makeDesktop() {
  desktop_ = std::make_unique<TfrmDesktop>(
      TDesktopSetup{folder_.path(), folder_ / "sorvane3", settingsFile(), {}}, *shown_);
  return *desktop_;
}

void TAppFixture::showRealDialogs() {
  shown_ = &realDialogs_;
  TReaderApplication::reader()->setDialogs(shown_);
}

TfrmMain& TAppFixture::makeMain(QStringList commandLine, std::filesystem::path startFolder) {
  // An empty start folder means the program folder.
  if (!desktop_) makeDesktop();
  main_ = std::make_unique<TfrmMain>(*desktop_, *shown_, std::move(commandLine),
                                     startFolder.empty() ? folder_.path() : startFolder);
  return *main_;
}

void TAppFixture::shutDown() {
  // The main window is built over the desktop, so it goes first.
  main_.reset();
  desktop_.reset();
}

QAction* keyAction(QWidget& window, const QKeySequence& key) {
  QAction* found = nullptr;
  int count = 0;
  for (QAction* action : window.actions())
    if (action->shortcut() == key) {
      found = action;
      ++count;
    }
  // Exactly one action may carry the key; with none the result is null, with several it is the
  // last one found.
  EXPECT_EQ(count, 1) << key.toString().toStdString();
  return found;
}

bool waitUntil(const std::function<bool()>& condition) {
  // The limit is 10000 milliseconds.
  return QTest::qWaitFor(condition, 10000);
}

std::string noteLines(const TNotes& list) {
  TWideStringList out;
  SaveNotes(list, out);
  std::string joined;
  // One blank between lines, none before the first.
  for (int i = 0; i < out.GetCount(); ++i) joined += (i ? " " : "") + utf16ToUtf8(out.Get(i));
  return joined;
}

}  // namespace sorvane::test
