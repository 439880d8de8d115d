/*
 * Runs the program's desktop: it owns the settings file, the reader options, the dictionary and
 * style lists, the book pool and up to kMaxBookWindows book windows held in fixed slots. A closed
 * window moves from its slot to closed_, and purgeClosed saves and frees it later. EndRun saves
 * every window still held, writes the options and closes the settings file once, gathering the
 * notices of all saves. A timer closes the windows whose book changed on disk.
 */
#include "app/program/desktop.h"

#include <QFile>
#include <algorithm>
#include <iterator>
#include <system_error>
#include <utility>

#include "app/bookwindow/bookwindow.h"
#include "app/commands/sorvaneaction.h"
#include "app/common/dialogs.h"
#include "app/common/nestedloops.h"
#include "app/common/pathtext.h"
#include "app/common/stylelist.h"
#include "app/mainwindow/mainwindow.h"
#include "app/notes/notetypes.h"
#include "engine/errors.h"
#include "engine/multilingual.h"
#include "engine/platform.h"
#include "engine/settings.h"
#include "engine/vdb.h"
#include "engine/vdbpool.h"
#include "render/ccgdll.h"
#include "render/frmccgfind.h"
#include "render/textformatter.h"
#include "ui/formtranslation.h"
#include "ui/texts.h"

namespace sorvane {

namespace {

// Most reader options live in this section; the system font is read from [setting] instead.
constexpr std::u16string_view kSection = u"frmDesktop";
// A longer title is cut to its first 31 characters, so a 40-character title shows 31.
constexpr std::size_t kMaxDictionaryTitle = 31;

// Resolves links and dots where the file exists, so two spellings of one file compare equal; on an
// error the plain absolute path is used.
std::filesystem::path canonicalOrAbsolute(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::weakly_canonical(file, ec);
  return ec ? std::filesystem::absolute(file, ec) : path;
}

// The books of the folder in name order, so the dictionary chooser keeps one order from run to run.
std::vector<std::filesystem::path> bookFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // The listing ends at the first error, so a missing or unreadable folder gives no books rather
  // than an exception.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".vdb") files.push_back(std::filesystem::absolute(it->path(), ec));
  std::sort(files.begin(), files.end());
  return files;
}

// ScanBooks reads an empty title as "not a dictionary". A file that is no book, has no dictionary
// flag or cannot be read gives one, and so does a dictionary without a title.
std::u16string dictionaryTitle(const std::filesystem::path& file) {
  try {
    const std::unique_ptr<TSorvaneDB> header = TSorvaneDB::CreateHeader(file);
    if (!TSorvaneDB::IsBookHeader(header->header())) return {};
    if ((header->flags() & TSorvaneDB::kFlagDictionary) == 0) return {};
    return header->title().substr(0, kMaxDictionaryTitle);
  } catch (const EEngineError&) {
    return {};
  }
}

}  // namespace

// The settings file is opened before readOptions reads it. queryParams and readOnlyMedium are set
// after it because SetOptions replaces options_ whole. The style list comes after readOptions
// since it uses the system font.
TfrmDesktop::TfrmDesktop(const TDesktopSetup& setup, TDialogs& dialogs)
    : dialogs_(dialogs), settings_(setup.programFolder), programFile_(setup.programFile) {
  LoadGlyphEngine(settings_.ProgramFolder());
  settings_.OpenSettingsIni(setup.settingsFile);
  readOptions();
  options_.queryParams = setup.queryParams;
  ScanBooks({});
  LoadStyleList();
  options_.readOnlyMedium = IsReadOnlyMedium(programFile_);
  const TWideStringList backlinks = settings_.SettingsIni()->ReadSectionValues(u"backlink");
  createdatabasepool(TBookPoolOptions{settings_.ProgramFolder(), setup.pairIndexes}, &backlinks);
  connect(&bookCheck_, &QTimer::timeout, this, &TfrmDesktop::CloseChangedBooks);
  bookCheck_.start(kBookCheckInterval);
  actions_ = std::make_unique<TSorvaneAction>(this, dialogs_, settings_);
}

TfrmDesktop::~TfrmDesktop() {
  // EndRun does nothing if the run already ended; otherwise its notices go to standard error here,
  // so no box opens while the desktop is torn down.
  EndRun(TTelling::StandardError);
  // The finder draws through the glyph library, which goes below.
  charFinder_.reset();
  styles_.Clear();
  // The back-link list is rebuilt as books are opened: it is not written back.
  freedatabasepool();
  FreeLanguages();
  UnloadGlyphEngine();
}

namespace {

// A window's save, whatever goes wrong in it: the other windows are saved all the same.
std::vector<TNotice> saveWindow(TfrmData& window) {
  try {
    return window.SaveSettings();
  } catch (const std::exception& e) {
    return {{TMessageKind::Error, QString::fromUtf8(e.what())}};
  }
}

void append(std::vector<TNotice>& to, std::vector<TNotice> more) {
  to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

}  // namespace

void TfrmDesktop::EndRun(TTelling telling) {
  // ended_ makes a second call do nothing, so the windows and settings are saved once.
  if (ended_) return;
  ended_ = true;
  // From here on, purgeClosed opens no box.
  exitRequested_ = true;
  bookCheck_.stop();
  // Notices kept from earlier purges are told together with these, and windows closed but not yet
  // purged are saved as well.
  std::vector<TNotice> notices = std::exchange(untold_, {});
  for (const std::unique_ptr<TfrmData>& window : closed_) append(notices, saveWindow(*window));
  for (const std::unique_ptr<TfrmData>& window : slots_)
    if (window) append(notices, saveWindow(*window));
  if (LanguageCount() > 0 && settings_.SettingsIni())
    settings_.SettingsIni()->WriteString(u"option", u"language", PathToText(LanguageFileName(-1).filename()));
  // The options and every window's save go into the settings file before CloseSettingsIni; an
  // empty failure text means it closed without trouble.
  writeOptions();
  if (const std::string failure = settings_.CloseSettingsIni(); !failure.empty())
    notices.push_back({TMessageKind::Warning, QString::fromStdString(failure)});
  // Saved: the windows free nothing that is still to be written, and open no box while they go.
  closed_.clear();
  for (std::unique_ptr<TfrmData>& window : slots_) window.reset();
  if (telling == TTelling::StandardError) {
    TellOnStandardError(notices);
    return;
  }
  // The box waits for the person; an end asked for from outside meanwhile closes it (TellEndOnStandardError).
  endBox_ = notices;
  TellAtOnce(dialogs_, nullptr, notices);
  endBox_.reset();
}

// Does nothing unless EndRun's box is open; then the same notices go to standard error and the
// nested loops are ended.
void TfrmDesktop::TellEndOnStandardError() {
  if (!endBox_) return;
  TellOnStandardError(*endBox_);
  endBox_.reset();
  EndNestedLoops();
}

// Each missing key takes the TReaderOptions default; SetOptions then replaces options_ whole and
// passes it to the open windows.
void TfrmDesktop::readOptions() {
  const TReaderOptions defaults;
  TReaderOptions options;
  const TMemIniFile& ini = *settings_.SettingsIni();
  options.advanceMode = ini.ReadBool(kSection, u"advancemode", defaults.advanceMode);
  options.debugMode = ini.ReadBool(kSection, u"debugmode", defaults.debugMode);
  options.synonyms = ini.ReadBool(kSection, u"synonym", defaults.synonyms);
  options.autoFocus = ini.ReadBool(kSection, u"autofocus", defaults.autoFocus);
  options.externalImageViewer = ini.ReadBool(kSection, u"externalimageviewer", defaults.externalImageViewer);
  options.systemFont = QString::fromStdU16String(
      ini.ReadString(u"setting", u"systemfont", defaults.systemFont.toStdU16String()));
  SetOptions(options);
}

// Writes neither debugmode nor systemfont, so those keep what the settings file holds; without a
// settings file nothing is written.
void TfrmDesktop::writeOptions() const {
  TMemIniFile* const ini = settings_.SettingsIni();
  if (!ini) return;
  ini->WriteBool(kSection, u"advancemode", options_.advanceMode);
  ini->WriteBool(kSection, u"synonym", options_.synonyms);
  ini->WriteBool(kSection, u"autofocus", options_.autoFocus);
  ini->WriteBool(kSection, u"externalimageviewer", options_.externalImageViewer);
}

void TfrmDesktop::SetOptions(const TReaderOptions& options) {
  options_ = options;
  for (const std::unique_ptr<TfrmData>& window : slots_)
    if (window) window->SetOptions(options_);
}

// Both lists are cleared, then filled in step, so entry i of dictionaryFiles_ is the file of title
// i.
void TfrmDesktop::ScanBooks(const std::filesystem::path& folder) {
  dictionaryFiles_.Clear();
  dictionaryTitles_.Clear();
  for (const std::filesystem::path& file : bookFiles(folder.empty() ? settings_.ProgramFolder() : folder)) {
    const std::u16string title = dictionaryTitle(file);
    if (title.empty()) continue;
    dictionaryFiles_.Add(PathToText(file));
    dictionaryTitles_.Add(title);
  }
}

void TfrmDesktop::LoadStyleList() {
  std::error_code ec;
  const std::filesystem::path current = std::filesystem::current_path(ec);
  styles_ = sorvane::LoadStyleList(StyleFile(current, settings_.ProgramFolder()),
                                   options_.systemFont.toStdU16String());
}

// Replaces the entry named tag or appends one: SetStyle(u"h1", u"bold") stores "h1=bold".
void TfrmDesktop::SetStyle(std::u16string_view tag, std::u16string_view style) {
  const std::u16string item = std::u16string(tag) + u"=" + std::u16string(style);
  const int at = styles_.IndexOfName(tag);
  if (at >= 0)
    styles_.Put(at, item);
  else
    styles_.Add(item);
}

int TfrmDesktop::freeSlot() const {
  for (int i = 0; i < kMaxBookWindows; ++i)
    if (!slots_[std::size_t(i)]) return i;
  return -1;
}

// Returns null after the run ended, when no slot is free, when the book or the window cannot open
// it, or after an engine error's message. The window takes its slot only once it has opened, so on
// any failure it is freed and the slot stays empty.
TfrmData* TfrmDesktop::OpenBookWindow(const std::filesystem::path& file, const QString& link) {
  // The windows were saved for the last time: one opened now would not be.
  if (ended_) return nullptr;
  const int slot = freeSlot();
  if (slot < 0) {
    dialogs_.message(nullptr, TMessageKind::Warning, QStringLiteral("Warning"),
                     translated(u"toomanywindows"));
    return nullptr;
  }
  try {
    // The desktop's own reference keeps the book open until the window holds one of its own.
    const TBookRef book = TBookRef::Open(file);
    if (!book) return nullptr;
    auto window = std::make_unique<TfrmData>(this, options_, &settings_);
    if (!window->OpenBook(file)) return nullptr;
    if (!link.isEmpty()) window->GoLink(link);
    connect(window.get(), &TfrmData::closed, this, &TfrmDesktop::windowClosed);
    window->show();
    window->raise();
    window->activateWindow();
    slots_[std::size_t(slot)] = std::move(window);
    emit bookWindowOpened();
    return slots_[std::size_t(slot)].get();
  } catch (const EEngineError& e) {
    // Named by its file: a book that cannot be opened may have no readable title.
    dialogs_.message(nullptr, TMessageKind::Error, QStringLiteral("Error"),
                     QString::fromStdU16String(PathToShownText(file.filename())) + QStringLiteral(": ") +
                         QString::fromUtf8(e.what()));
    return nullptr;
  }
}

// Compares canonical paths, so another spelling of the same file matches; when several windows
// show the file, the one in the last slot is returned.
TfrmData* TfrmDesktop::FindBookWindow(const std::filesystem::path& file) const {
  const std::filesystem::path wanted = canonicalOrAbsolute(file);
  TfrmData* found = nullptr;
  for (const std::unique_ptr<TfrmData>& window : slots_)
    if (window && canonicalOrAbsolute(window->BookFileName()) == wanted) found = window.get();
  return found;
}

TfrmData* TfrmDesktop::BookWindow(int i) const {
  return i >= 0 && i < kMaxBookWindows ? slots_[std::size_t(i)].get() : nullptr;
}

std::vector<TfrmData*> TfrmDesktop::BookWindows() const {
  std::vector<TfrmData*> windows;
  for (const std::unique_ptr<TfrmData>& window : slots_)
    if (window) windows.push_back(window.get());
  return windows;
}

int TfrmDesktop::OpenWindowCount() const {
  return int(
      std::count_if(slots_.begin(), slots_.end(), [](const auto& window) { return window != nullptr; }));
}

void TfrmDesktop::OpenDroppedFiles(const std::vector<std::filesystem::path>& files) {
  for (const std::filesystem::path& file : files) {
    // Only .vdb files are opened; other files are passed over without a message.
    if (file.extension() == ".vdb") OpenBookWindow(file, QString());
  }
}

TBookWindowActions& TfrmDesktop::BookWindowActions() const {
  return *actions_;
}

void TfrmDesktop::SetMainWindow(TfrmMain* main) {
  // Only the connections from this desktop to the previous main window are dropped.
  if (main_) disconnect(this, nullptr, main_, nullptr);
  main_ = main;
  if (!main) return;
  // Queued, so the main window minimizes only after the opening that emitted the signal has
  // finished.
  connect(this, &TfrmDesktop::bookWindowOpened, main, &QWidget::showMinimized, Qt::QueuedConnection);
  connect(this, &TfrmDesktop::bookWindowClosed, main, &TfrmMain::bookWindowClosed);
}

void TfrmDesktop::ShowBookList() {
  if (main_) main_->BringToFront();
}

void TfrmDesktop::SetClipboardWatch(bool on) {
  if (main_) main_->SetClipboardWatch(on);
}

Tfrmnotes& TfrmDesktop::NoteTypes() {
  // Made on first use without a parent and kept for the whole run, so the boxes keep their ticks
  // between exports and imports.
  if (!noteTypes_) noteTypes_ = std::make_unique<Tfrmnotes>();
  return *noteTypes_;
}

Tfrmccgfind& TfrmDesktop::CharFinder() {
  if (!charFinder_) charFinder_ = std::make_unique<Tfrmccgfind>(settings_.ProgramFolder(), GlyphEngine());
  return *charFinder_;
}

void TfrmDesktop::LanguageClick(int index) {
  SelectLanguage(index);
  // Qt's own texts follow the locale of LanguageFileName(-1), then every open window is translated
  // again.
  qtTexts_.Follow(LanguageFileLocale(LanguageFileName(-1)));
  for (const std::unique_ptr<TfrmData>& window : slots_) {
    if (!window) continue;
    TranslateForm(*window);
    window->LanguageChanged();
  }
}

void TfrmDesktop::showwarning(const QString& text) {
  dialogs_.message(nullptr, TMessageKind::Warning, QStringLiteral("Warning"), text);
}

void TfrmDesktop::CloseChangedBooks() {
  // Never from inside a nested event loop (a modal box, a menu): what runs it may hold a window closed here.
  if (InNestedLoop()) return;
  std::vector<const TSorvaneDB*> changed;
  std::vector<std::u16string> names;
  for (int i = 0; i < kMaxBookWindows; ++i) {
    TfrmData* const window = slots_[std::size_t(i)].get();
    const TSorvaneDB* const book = window ? window->Db() : nullptr;
    if (!book) continue;
    // A book found changed is not checked again: every later window on it is closed too, and its
    // name is listed once. An unchanged book is checked again for each window on it.
    if (std::find(changed.begin(), changed.end(), book) == changed.end()) {
      if (!book->changedOnDisk()) continue;
      changed.push_back(book);
      names.push_back(book->title().empty() ? PathToShownText(book->filename().filename()) : book->title());
    }
    window->close();
  }
  // Told only once the windows are closed: the message may wait for the person while events run.
  for (const std::u16string& name : names) {
    const std::u16string text =
        Translate(u"strings", u"bookchanged", u"The book %s changed on disk and was closed.");
    dialogs_.message(nullptr, TMessageKind::Warning, QStringLiteral("Warning"),
                     QString::fromStdU16String(formatlocalized(text, name)));
  }
}

void TfrmDesktop::windowClosed(TfrmData* window) {
  // Moving the window into closed_ empties its slot, so freeSlot can give it to the next book; a
  // window found in no slot is ignored.
  for (std::unique_ptr<TfrmData>& slot : slots_) {
    if (slot.get() != window) continue;
    closed_.push_back(std::move(slot));
    // The window is still inside its own close handler: it is freed once that has returned.
    QMetaObject::invokeMethod(this, &TfrmDesktop::purgeClosed, Qt::QueuedConnection);
    emit bookWindowClosed();
    return;
  }
}

void TfrmDesktop::purgeClosed() {
  // The list is taken whole first, so windows closed while these are saved go into a fresh closed_
  // for a later purge.
  std::vector<std::unique_ptr<TfrmData>> closed = std::move(closed_);
  closed_.clear();
  for (const std::unique_ptr<TfrmData>& window : closed) append(untold_, saveWindow(*window));
  closed.clear();
  // Told once nothing is being torn down any more; when the run is ending, its end tells it with the rest.
  if (exitRequested_) return;
  const std::vector<TNotice> notices = std::exchange(untold_, {});
  TellAtOnce(dialogs_, nullptr, notices);
}

}  // namespace sorvane
