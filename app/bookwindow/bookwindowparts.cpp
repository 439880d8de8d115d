/*
 * Carries out the host calls of the window's four parts by passing each to the window through
 * TBookWindowCore, whose viewers, search pane, contents trees and menus answer them. The notes
 * part owns its command object and the note exchange owns another reader's notes while they are
 * viewed; the other parts keep only references. The refer part goes to a line in the window's own
 * book or in another book's window, which the desktop finds or opens. Export and import hold the
 * book and its annotation store for their whole run.
 */
#include "app/bookwindow/bookwindowparts.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QSignalBlocker>

#include "app/bookwindow/bookwindow.h"
#include "app/bookwindow/bookwindowcontents.h"
#include "app/bookwindow/bookwindowhost.h"
#include "app/bookwindow/bookwindowmenus.h"
#include "app/bookwindow/bookwindowsearch.h"
#include "app/bookwindow/bookwindowviewers.h"
#include "app/bookwindow/contentstree.h"
#include "app/common/booksettings.h"
#include "app/notes/notetypes.h"
#include "app/search/searchpanel.h"
#include "engine/annotationstore.h"
#include "engine/bookref.h"
#include "engine/settings.h"
#include "engine/vdb.h"
#include "render/textformatter.h"
#include "render/textviewer.h"
#include "ui/texts.h"

namespace sorvane {

void SetFindBoxText(QComboBox& box, const QString& text) {
  // With the box's signals blocked, editTextChanged does not fire, so the live search
  // TBookWindowSearch connects to it does not run; the blocker lets go when it leaves scope.
  const QSignalBlocker blocker(&box);
  box.setEditText(text);
}

// commands_ is declared after every field it reads through the host, so those are set before it is
// built; the cast to the private base TNotesHost is allowed here because it is made inside the
// class.
TBookWindowNotes::TBookWindowNotes(TBookWindowCore& window, QWidget& widget, TBookViewSettings& settings,
                                   TDialogs* dialogs, const TProgramSettings* program)
    : window_(window),
      settings_(settings),
      dialogs_(dialogs),
      program_(program),
      commands_(std::make_unique<TAnnotationCommands>(static_cast<TNotesHost&>(*this), widget)) {}

TMemIniFile* TBookWindowNotes::programSettings() const {
  // Null when the window was given no program settings.
  return program_ ? program_->SettingsIni() : nullptr;
}

TTextViewer& TBookWindowNotes::mainViewer() const {
  return window_.Viewers().Main();
}

TTextViewer& TBookWindowNotes::focusedViewer() const {
  // FocusedViewer must give a viewer here: its pointer is used as a reference without a check.
  return *window_.Viewers().FocusedViewer();
}

TBookWindowResults::TBookWindowResults(TBookWindowCore& window, QLabel& breadcrumb)
    : window_(window), breadcrumb_(breadcrumb), lists_(*this) {}

TTextViewer& TBookWindowResults::mainViewer() {
  return window_.Viewers().Main();
}

TTextViewer& TBookWindowResults::secondViewer() {
  return window_.Viewers().Second();
}

bool TBookWindowResults::navigationBusy() const {
  // True while the contents part is syncing a tree with the viewer.
  return window_.Contents().SyncingTree();
}

void TBookWindowResults::showWordCount(std::int32_t words, std::int32_t from) {
  window_.Menus().ShowWordCount(words, from);
}

void TBookWindowResults::SearchFinished(bool resetRows) {
  window_.Search().SearchFinished(resetRows);
}

void TBookWindowResults::RunSearch(const std::function<void()>& run) {
  window_.Search().RunSearch(run);
}

bool TBookWindowResults::autoLockRange() const {
  // The lockrange view setting decides whether a chosen range is locked at once.
  return window_.viewSettings().lockrange;
}

void TBookWindowResults::showRangeCaption(const QString& caption) {
  breadcrumb_.setText(caption);
}

// ---- The refer area ----

TBookWindowRefer::TBookWindowRefer(TBookWindowCore& window, QComboBox& findBox, TBookWindowHost* desktop)
    : window_(window), findBox_(findBox), desktop_(desktop) {}

TTreeScheme* TBookWindowRefer::referscheme() const {
  // Null while the current tab has no search panel; otherwise the panel's scheme, which may itself
  // be null.
  const TFrmSearch* panel = window_.Search().ActivePanel();
  return panel ? panel->scheme() : nullptr;
}

std::u16string TBookWindowRefer::findtext() const {
  return findBox_.currentText().toStdU16String();
}

std::int32_t TBookWindowRefer::excerptlines() const {
  return window_.viewSettings().excerptline;
}

void TBookWindowRefer::searchrerun() {
  // The find box, the tree's counts and the main viewer's marks all follow the search a tab ran again.
  const TFrmSearch* panel = window_.Search().ActivePanel();
  // A panel without a search leaves the find box as it is.
  if (panel && panel->search()) SetFindBoxText(findBox_, qtext(panel->search()->querytext()));
  if (TContentsModel* model = window_.Search().ActiveTreeModel()) model->refreshHits();
  // Without a book there is nothing in the main viewer to repaint.
  if (window_.Db()) window_.Viewers().Main().forcerepaint();
}

void TBookWindowRefer::showinwindow(TSorvaneDB& book, std::int32_t line) {
  // A hit in the window's own book moves the main viewer and nothing else.
  if (&book == window_.Db()) {
    window_.Viewers().Main().goline(line);
    return;
  }
  if (!desktop_) return;
  // A window already open on that book is reused before a new one is opened, so the book gets only
  // one window.
  TfrmData* window = desktop_->FindBookWindow(book.filename());
  if (!window) window = desktop_->OpenBookWindow(book.filename(), QString());
  // A book that cannot be opened was reported by the desktop.
  if (!window) return;
  window->Viewer()->goline(line);
  window->show();
  window->raise();
  window->activateWindow();
}

QMenu* TBookWindowRefer::noselectionpopup() const {
  return &window_.Menus().NoSelectionPopup();
}

void TBookWindowRefer::askclearnotes(std::uint8_t kind) {
  // The table's order follows the formatter's kinds: kind kBookmarks gives index 0, Bookmarks, and
  // kTextNotes must be kBookmarks + 3 to give TextNotes.
  static constexpr TAnnotationCommands::TKind kKinds[] = {
      TAnnotationCommands::TKind::Bookmarks, TAnnotationCommands::TKind::Markers,
      TAnnotationCommands::TKind::UserLinks, TAnnotationCommands::TKind::TextNotes};
  // Any kind outside that range does nothing, so the table is never read past either end.
  if (kind < TTextFormatter::kBookmarks || kind > TTextFormatter::kTextNotes) return;
  window_.Annotations().AskClearAll(kKinds[kind - TTextFormatter::kBookmarks]);
}

// ---- Note exchange ----
// Each command holds the book and its notes while it runs: a chooser it opens runs an event loop of its own.

TBookWindowNoteExchange::TBookWindowNoteExchange(TBookWindowCore& window, QWidget& widget,
                                                 TBookWindowHost* desktop)
    : window_(window), widget_(widget), desktop_(desktop) {}

void TBookWindowNoteExchange::ExportNotes() {
  if (!window_.Db() || !desktop_) return;
  // hold and store are never read again; as locals they keep the book and its store alive until
  // the exchanger returns.
  const TBookRef hold = TBookRef::Hold(window_.Db());
  const std::shared_ptr<TAnnotationStore> store = window_.AnnotationStore();
  const TPortableNoteSections keeper(*hold.get());
  TNoteExchanger(*this, keeper).ExportNotes();
}

void TBookWindowNoteExchange::ImportNotes(bool view) {
  if (!window_.Db() || !desktop_) return;
  const TBookRef hold = TBookRef::Hold(window_.Db());
  const std::shared_ptr<TAnnotationStore> store = window_.AnnotationStore();
  const TPortableNoteSections keeper(*hold.get());
  TNoteExchanger(*this, keeper)
      .ImportNotes(view ? TNoteExchanger::TImportMode::View : TNoteExchanger::TImportMode::Import);
}

void TBookWindowNoteExchange::RevertNotes() {
  if (!window_.Db() || !desktop_) return;
  const TPortableNoteSections keeper(*window_.Db());
  TNoteExchanger(*this, keeper).RevertNotes();
}

TBookNotes& TBookWindowNoteExchange::ownNotes() const {
  // Without a store, noNotes_ stands in; it is mutable so that this const method can give it out
  // for writing.
  const std::shared_ptr<TAnnotationStore>& store = window_.AnnotationStore();
  return store ? store->notes() : noNotes_;
}

TDialogs& TBookWindowNoteExchange::exchangeDialogs() {
  // desktop_ is dereferenced without a check; the exchanger only calls here from the three
  // commands, which return at once without a desktop.
  return desktop_->Dialogs();
}

std::optional<TNoteKinds> TBookWindowNoteExchange::chooseNoteKinds(const QString& message) {
  Tfrmnotes& chooser = desktop_->NoteTypes();
  chooser.SetMessage(message);
  // A cancelled chooser gives no kinds, which tells the exchanger to stop.
  if (chooser.exec() != QDialog::Accepted) return std::nullopt;
  return chooser.Kinds();
}

std::filesystem::path TBookWindowNoteExchange::exchangeBookFile() const {
  return window_.Db() ? window_.Db()->filename() : std::filesystem::path();
}

TMemIniFile* TBookWindowNoteExchange::exchangeBookSettings() {
  const std::shared_ptr<TAnnotationStore>& store = window_.AnnotationStore();
  return store ? store->ini() : nullptr;
}

TNoteListSet TBookWindowNoteExchange::exchangeLists() {
  TBookNotes& own = ownNotes();
  return {&own.Bookmarks, &own.Markers, &own.UserLinks, &own.TextNotes};
}

std::int32_t TBookWindowNoteExchange::exchangeTopLine() const {
  return window_.Viewers().Main().topline();
}

TNoteListSet TBookWindowNoteExchange::showOthersNotes() {
  // The other reader's lists are made once and reused while the view stays open.
  if (!othersNotes_) othersNotes_ = std::make_unique<TBookNotes>();
  window_.Viewers().Main().setImportedNotes(true);
  window_.Viewers().Second().setImportedNotes(true);
  return {&othersNotes_->Bookmarks, &othersNotes_->Markers, &othersNotes_->UserLinks,
          &othersNotes_->TextNotes};
}

void TBookWindowNoteExchange::showOwnNotes() {
  window_.Viewers().Main().setImportedNotes(false);
  window_.Viewers().Second().setImportedNotes(false);
  // The viewers are switched back before the other reader's notes are freed.
  othersNotes_.reset();
}

void TBookWindowNoteExchange::showExchangedNotes(std::int32_t line) {
  // A negative line keeps the main viewer where it stands; the viewers are refreshed either way.
  if (line >= 0) window_.Viewers().Main().goline(line, true);
  window_.Viewers().Refresh();
}

}  // namespace sorvane
