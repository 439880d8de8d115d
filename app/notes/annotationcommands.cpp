/*
 * Carries out the annotation commands of a book window: markers, user links, bookmarks, text notes
 * and favourites. Each is stored through the window's TAnnotationStore and acted on in the viewers
 * that show the host's book. A command first checks that there is a store and that the viewer
 * shows this book. For a change, it also checks that warnviewnote does not stop it, and targetOf
 * turns a slot into a line. Every change ends in changed(), which shows the unsaved-notes warning
 * when the store hands it out, then repaints. Text notes are typed into a line editor placed over
 * the line; this object filters that editor's keys and focus, and the page's pointer events, until
 * closeEditor.
 */
#include "app/notes/annotationcommands.h"

#include <QAction>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>

#include "app/common/booksettings.h"
#include "app/common/dialogs.h"
#include "app/common/errorguard.h"
#include "app/common/pathtext.h"
#include "app/notes/addlink.h"
#include "app/notes/annotationrules.h"
#include "app/notes/bookmarktext.h"
#include "app/notes/favoritesdialog.h"
#include "engine/annotationstore.h"
#include "engine/notes.h"
#include "engine/vdb.h"
#include "engine/widetext.h"
#include "render/textformatter.h"
#include "render/textviewer.h"
#include "ui/texts.h"

namespace sorvane {
namespace {

// The in-place editor sits this far right of the text's left edge and above the line's top, and keeps this
// far from the scroll bar; narrower than the least width it is not opened.
constexpr int kEditorIndent = 8;
constexpr int kEditorRaise = 6;
constexpr int kEditorGap = 5;
constexpr int kEditorMinWidth = 10;
// The favourite's place: a few lines below the top of the page, where the reader's eye is.
constexpr std::int32_t kFavoriteLineOffset = 3;
// Passed to getparentstr as its width when a favourite's ancestor captions are gathered.
constexpr std::int32_t kFavoritePathWidth = 1024;

// Packs a colour as 0xBBGGRR: red 0x10, green 0x20 and blue 0x30 give 0x302010. This is the form
// the chooser's answer is compared in by SetDefaultBookmarkColour.
std::uint32_t bgr(const QColor& colour) {
  return std::uint32_t(colour.red()) | std::uint32_t(colour.green()) << 8 |
         std::uint32_t(colour.blue()) << 16;
}

// Any kind not named above, TextNotes included, gets the text notes.
TNotes& listOf(TBookNotes& notes, TAnnotationCommands::TKind kind) {
  switch (kind) {
    case TAnnotationCommands::TKind::Bookmarks:
      return notes.Bookmarks;
    case TAnnotationCommands::TKind::Markers:
      return notes.Markers;
    case TAnnotationCommands::TKind::UserLinks:
      return notes.UserLinks;
    case TAnnotationCommands::TKind::TextNotes:
      break;
  }
  return notes.TextNotes;
}

std::u16string_view askClearKey(TAnnotationCommands::TKind kind) {
  switch (kind) {
    case TAnnotationCommands::TKind::Bookmarks:
      return u"askclearallbookmarks";
    case TAnnotationCommands::TKind::Markers:
      return u"askclearallmarkers";
    case TAnnotationCommands::TKind::UserLinks:
      return u"askclearalluserlinks";
    case TAnnotationCommands::TKind::TextNotes:
      break;
  }
  return u"askclearalltextnotes";
}

}  // namespace

// What a command works on: the viewer, the slot with -1 already resolved to the current one, and
// that slot's line.
struct TAnnotationCommands::TTarget {
  TTextViewer* viewer;
  std::int32_t slot;
  std::int32_t line;
};

TAnnotationCommands::TAnnotationCommands(TNotesHost& host, QWidget& window)
    : QObject(&window), host_(host), window_(window) {
  // Every dialog runs through runDialog_. By default it runs modally through exec, and its result
  // is what the commands test against Accepted or kDeleteResult.
  runDialog_ = [](QDialog& dialog) { return dialog.exec(); };
  // All four custom marker colours start as 0xFF4F4F until setCustomMarkerColours or a choice
  // replaces them.
  customColours_.fill(0xFF4F4F);
}

TAnnotationCommands::~TAnnotationCommands() = default;

// ---- Building the window ----

void TAnnotationCommands::setFavoritesMenu(QMenu& menu) {
  favorites_ = &menu;
  // The actions already in the menu are counted here and survive each rebuild, with the favourites
  // placed after them, so this must be called after the fixed items are added.
  fixedFavoriteItems_ = int(menu.actions().size());
  // Rebuilt each time it opens: another window on the book may have added a favourite.
  connect(&menu, &QMenu::aboutToShow, this, [this] { Guarded(&window_, [this] { fillFavorites(); }); });
}

void TAnnotationCommands::addShortcuts(QWidget& window) {
  struct TShortcut {
    QKeySequence key;
    std::function<void()> run;
  };
  // Each command has two keys; F6 edits the bookmark text of the current slot.
  const auto toggle = [this] { ToggleBookmark(-1); };
  const auto link = [this] { AddUserLink(); };
  const auto mark = [this] { markerClick(); };
  const auto note = [this] {
    // useNote_ is read when the key is pressed, so setUseNote takes effect without rebuilding the
    // shortcuts.
    if (useNote_) AddNoteClick();
  };
  const TShortcut table[] = {
      {QKeySequence(Qt::CTRL | Qt::Key_B), toggle},
      {QKeySequence(Qt::Key_F5), toggle},
      {QKeySequence(Qt::CTRL | Qt::Key_K), link},
      {QKeySequence(Qt::Key_F9), link},
      {QKeySequence(Qt::CTRL | Qt::Key_M), mark},
      {QKeySequence(Qt::Key_F8), mark},
      {QKeySequence(Qt::CTRL | Qt::Key_N), note},
      {QKeySequence(Qt::Key_F2), note},
      {QKeySequence(Qt::Key_F6), [this] { EditBookmarkText(-1); }},
  };
  for (const TShortcut& shortcut : table) {
    auto* action = new QAction(&window);
    action->setShortcut(shortcut.key);
    // WindowShortcut: the keys work anywhere in this window, not only in the focused viewer.
    action->setShortcutContext(Qt::WindowShortcut);
    // run is copied into the lambda because table is gone by the time the action fires; it runs
    // inside Guarded, as every entry point here does.
    connect(action, &QAction::triggered, this, [this, run = shortcut.run] { Guarded(&window_, run); });
    window.addAction(action);
  }
}

std::array<std::int32_t, 4> TAnnotationCommands::customMarkerColours() const {
  return customColours_;
}

void TAnnotationCommands::setCustomMarkerColours(const std::array<std::int32_t, 4>& colours) {
  customColours_ = colours;
}

void TAnnotationCommands::setUseNote(bool on) {
  useNote_ = on;
}

// The marker items only where no marker starts yet.
bool TAnnotationCommands::markerFree() const {
  const TTextViewer& main = host_.mainViewer();
  // With no store or no selection this answers true; markerClick then does nothing, through its
  // own checks.
  return !store() || !main.hasselection() || !MarkerStartsAt(store()->notes().Markers, main.selectionstart());
}

// The line of the focused viewer the note items work on; -1 when it shows no note of this book.
std::int32_t TAnnotationCommands::noteLine() const {
  const TTextViewer& viewer = host_.focusedViewer();
  // A viewer on another book, or one without a formatter, gives -1.
  return store() && showsBook(viewer) ? viewer.currentline() : -1;
}

bool TAnnotationCommands::noteOnLine() const {
  const std::int32_t line = noteLine();
  return useNote_ && line >= 0 && NoteAt(store()->notes().TextNotes, line);
}

bool TAnnotationCommands::canAddNote() const {
  // Adding a note is offered only while the main viewer has the focus, not its partner.
  return useNote_ && noteLine() >= 0 && &host_.focusedViewer() == &host_.mainViewer();
}

bool TAnnotationCommands::hasFavorites() const {
  const TMemIniFile* ini = store() ? store()->ini() : nullptr;
  return ini && !MenuFavorites(*ini).empty();
}

// ---- Shared steps ----

bool TAnnotationCommands::showsBook(const TTextViewer& viewer) const {
  // A viewer is on this book when it has a formatter and its book is exactly the host's Db
  // pointer; a partner viewer may show another book.
  return host_.Db() && viewer.formatter() && viewer.book() == host_.Db();
}

std::optional<TAnnotationCommands::TTarget> TAnnotationCommands::targetOf(TTextViewer& viewer,
                                                                          std::int32_t slot, bool changing) {
  if (!store() || !showsBook(viewer)) return std::nullopt;
  // changing means the caller will alter notes; when warnviewnote answers true, there is no
  // target.
  if (changing && viewer.warnviewnote()) return std::nullopt;
  if (slot == -1) slot = viewer.currentslot();
  const std::int32_t line = LineOfSlot(*viewer.formatter(), viewer.slotcount(), slot);
  // A slot that LineOfSlot cannot place gives a negative line and no target.
  if (line < 0) return std::nullopt;
  return TTarget{&viewer, slot, line};
}

void TAnnotationCommands::changed() {
  TAnnotationStore* notes = store();
  // The store hands the warning out through takeUnsavedWarning. It is shown only when the host
  // gives dialogs, with the notes file's path added when there is one.
  if (notes && notes->takeUnsavedWarning()) {
    if (TDialogs* dialogs = host_.notesDialogs()) {
      QString text = translated(u"notesnotsaved");
      if (notes->ini()) text += QChar(u'\n') + PathToQString(notes->ini()->FileName());
      dialogs->message(&window_, TMessageKind::Warning, QStringLiteral("Warning"), text);
    }
  }
  // The repaint runs whether or not a warning was shown.
  repaint();
}

void TAnnotationCommands::repaint() {
  TTextViewer& main = host_.mainViewer();
  // Both the main viewer and its partner repaint, each only if it shows this book.
  if (showsBook(main)) main.forcerepaint();
  if (main.partner() && showsBook(*main.partner())) main.partner()->forcerepaint();
}

bool TAnnotationCommands::confirm(std::u16string_view key) {
  TDialogs* dialogs = host_.notesDialogs();
  // Without a way to ask, nothing that asks first is done.
  return dialogs && dialogs->confirm(&window_, translated(u"Confirm"), translated(key));
}

std::optional<std::uint32_t> TAnnotationCommands::chooseColour(std::uint32_t initial) {
  TDialogs* dialogs = host_.notesDialogs();
  if (!dialogs) return std::nullopt;
  // Only the low 24 bits go to the chooser: 0x01FF0000 is offered as 0xFF0000. No dialogs means no
  // choice, the same as a cancelled one.
  return dialogs->chooseColor(&window_, initial & 0xFFFFFFu);
}

// ---- Markers ----

void TAnnotationCommands::markerClick(std::optional<std::int32_t> colour) {
  TTextViewer& main = host_.mainViewer();
  TBookViewSettings& settings = host_.noteSettings();
  // Without a colour, the last marker colour is used; it is updated only after MarkSelection has
  // marked something.
  const std::int32_t chosen = colour.value_or(settings.lastmarkercolor);
  // The check uses the focused viewer's warnviewnote, but the marking works on the main viewer's
  // selection.
  if (!store() || !showsBook(main) || host_.focusedViewer().warnviewnote() || !main.hasselection()) return;
  if (!MarkSelection(store()->notes().Markers, *main.formatter(), main.selectionstart(), main.selectionend(),
                     chosen))
    return;
  settings.lastmarkercolor = chosen;
  main.clearselection();
  changed();
}

void TAnnotationCommands::customMarkerClick(int index) {
  // Out-of-range indexes are clamped: -2 uses slot 0 and 7 uses slot 3.
  std::int32_t& colour = customColours_[std::size_t(std::clamp(index, 0, 3))];
  const std::optional<std::uint32_t> chosen = chooseColour(std::uint32_t(colour));
  if (!chosen) return;
  // The chosen colour, passed through MarkerColour, is kept as the custom colour before marking,
  // so it stays even when markerClick then marks nothing.
  colour = MarkerColour(*chosen);
  markerClick(colour);
}

// ---- User links ----

void TAnnotationCommands::AddUserLink() {
  TTextViewer& main = host_.mainViewer();
  if (!store() || !showsBook(main) || !main.hasselection() || host_.focusedViewer().warnviewnote()) return;
  std::u16string selected;
  main.selectedtext(kMaxUserLink, false, selected);
  // A selection holding markup would put a link around half a tag.
  if (selected.find(u'<') != std::u16string::npos) return;
  Tfrmaddlink dialog(*host_.Db(), &window_);
  dialog.SetSelectedText(qtext(selected));
  // A cancelled dialog, or an empty link, stores nothing.
  if (runDialog_(dialog) != QDialog::Accepted || dialog.Link().isEmpty()) return;
  const TUserLinkSpan span = UserLinkSpan(*main.formatter(), main.selectionstart(), main.selectionend());
  // The span is taken from the selection after the dialog closes; an empty span stores nothing
  // even though OK was pressed.
  if (span.length < 1) return;
  PutUserLink(store()->notes().UserLinks, span, dialog.LinkKind(), dialog.Link().toStdU16String());
  changed();
}

// Returns 0 when nothing changed, 1 when the note was rewritten, and kDeleteResult when Delete was
// pressed; on Delete this method leaves the note as it is and only runs changed().
std::int32_t TAnnotationCommands::EditUserLink(TNote& note, std::u16string_view label) {
  if (!host_.Db()) return 0;
  Tfrmaddlink dialog(*host_.Db(), &window_);
  dialog.SetSelectedText(qtext(label));
  // The low byte of Attr holds the link's kind, which chooses the box to preset.
  if ((note.Attr & 0xFF) == Tfrmaddlink::kExternalLink)
    dialog.SetExternalLink(qtext(note.Text));
  else
    dialog.SetBookLink(qtext(note.Text));
  dialog.ShowDelete();
  const int result = runDialog_(dialog);
  if (result == Tfrmaddlink::kDeleteResult) {
    changed();
    return Tfrmaddlink::kDeleteResult;
  }
  if (result != QDialog::Accepted || dialog.Link().isEmpty()) return 0;
  note.Text = dialog.Link().toStdU16String();
  // Attr is assigned whole from LinkKind, 0 or 1.
  note.Attr = dialog.LinkKind();
  changed();
  return 1;
}

// ---- Bookmarks ----

void TAnnotationCommands::ToggleBookmark(std::int32_t slot) {
  const std::optional<TTarget> target = targetOf(host_.focusedViewer(), slot, true);
  if (!target) return;
  // The free function, qualified so that the member of the same name is not called. confirm is how
  // it asks, and without dialogs the answer is no.
  const TToggled done = sorvane::ToggleBookmark(store()->notes().Bookmarks, target->line,
                                                host_.noteSettings().defaultbookmarkcolor,
                                                [this] { return confirm(u"askcleartextbookmark"); });
  // Kept means nothing changed, so there is no warning or repaint.
  if (done != TToggled::Kept) changed();
}

void TAnnotationCommands::EditBookmarkText(std::int32_t slot) {
  TDialogs* dialogs = host_.notesDialogs();
  const std::optional<TTarget> target = targetOf(host_.focusedViewer(), slot, true);
  if (!target || !dialogs) return;
  const std::int32_t defaultColour = host_.noteSettings().defaultbookmarkcolor;
  Tfrmbmtext dialog(*dialogs, host_.programSettings(), &window_);
  // The default colour is preset, then replaced by an existing bookmark's colour and text.
  dialog.SetColor(std::uint32_t(defaultColour));
  if (const TNote* bookmark = NoteAt(store()->notes().Bookmarks, target->line)) {
    dialog.SetColor(std::uint32_t(bookmark->Attr));
    dialog.SetText(qtext(bookmark->Text));
  }
  // The store is checked again because it may be gone when the dialog ends; the line used is the
  // one taken before the dialog.
  if (runDialog_(dialog) != QDialog::Accepted || !store()) return;
  const TBookmarkEdit edit{dialog.Text().toStdU16String(), dialog.ColorChanged(),
                           std::int32_t(dialog.Color())};
  // ApplyBookmarkEdit reports whether it altered the list, and only then does changed run.
  if (ApplyBookmarkEdit(store()->notes().Bookmarks, target->line, defaultColour, edit)) changed();
}

// ---- Text notes ----

void TAnnotationCommands::AddNoteClick() {
  TTextViewer& main = host_.mainViewer();
  if (!useNote_ || &host_.focusedViewer() != &main) return;
  // Adding takes the same path as editing, at the main viewer's current slot.
  EditTextNote(main.currentslot());
}

void TAnnotationCommands::EditTextNote(std::int32_t slot) {
  if (slot == -1) return;
  const std::optional<TTarget> target = targetOf(host_.focusedViewer(), slot, true);
  if (!target) return;
  // An editor already open is closed, and its text stored, before the new one opens.
  closeEditor(true);
  editorViewer_ = target->viewer;
  editorLine_ = target->line;
  QLineEdit* box = target->viewer->noteeditor();
  const TNote* note = NoteAt(store()->notes().TextNotes, target->line);
  box->setText(note ? qtext(note->Text) : QString());
  placeEditor(target->slot);
}

void TAnnotationCommands::placeEditor(std::int32_t slot) {
  TTextViewer& viewer = *editorViewer_;
  QLineEdit* box = viewer.noteeditor();
  // The slot's Position is in the paint box's coordinates; mapped into the viewer, it gives the
  // line's top for the box.
  const QPoint top = viewer.paintbox()->mapTo(&viewer, QPoint(0, viewer.formatter()->slot(slot).Position));
  const int left = TTextViewer::kParagraphStart + kEditorIndent;
  const int right = viewer.scrollbar()->isVisible() ? viewer.scrollbar()->x() : viewer.width();
  // With the scroll bar at x 500 and left at L, the width is 495 - L. Below kEditorMinWidth the
  // editor closes without storing.
  const int width = right - kEditorGap - left;
  if (width < kEditorMinWidth) {
    closeEditor(false);
    return;
  }
  // The top is raised by kEditorRaise but never above 0.
  box->setGeometry(left, std::max(0, top.y() - kEditorRaise), width, box->height());
  // The filters are installed once per box: on the box for its keys and focus, and on the paint
  // box for pointer events.
  if (editor_ != box) {
    editor_ = box;
    box->installEventFilter(this);
    viewer.paintbox()->installEventFilter(this);
  }
  box->show();
  box->raise();
  // The focus goes to the box, so that a later FocusOut stores the note.
  box->setFocus(Qt::OtherFocusReason);
}

void TAnnotationCommands::storeTypedNote(std::int32_t line, const QString& typed) {
  // A negative line, from an editor that had none, stores nothing.
  if (!store() || line < 0) return;
  const TBookViewSettings& settings = host_.noteSettings();
  // A new note gets the default text and background colours; changed runs only when StoreTextNote
  // reports a change.
  if (StoreTextNote(store()->notes().TextNotes, line, typed.toStdU16String(),
                    {settings.defaultnotecolor, settings.defaultnotebgcolor}))
    changed();
}

void TAnnotationCommands::closeEditor(bool store) {
  if (!editor_) return;
  // Let go first: hiding the box, or a message about the stored note, takes the focus away from it.
  auto* box = static_cast<QLineEdit*>(editor_.data());
  const std::int32_t line = editorLine_;
  editor_ = nullptr;
  editorLine_ = -1;
  box->removeEventFilter(this);
  if (editorViewer_) editorViewer_->paintbox()->removeEventFilter(this);
  editorViewer_ = nullptr;
  box->hide();
  // Here store is the bool parameter, while storeTypedNote calls store() for the notes. The text
  // is read after the box is hidden and its filters are gone.
  if (store) storeTypedNote(line, box->text());
}

void TAnnotationCommands::noteEditorEnter() {
  if (!editor_ || !editorViewer_ || !store()) return;
  TTextViewer& viewer = *editorViewer_;
  const TBookViewSettings& settings = host_.noteSettings();
  bool notesChanged = false;
  const QString typed = static_cast<QLineEdit*>(editor_.data())->text();
  // EnterTextNote stores the typed text and gives the next slot to edit, or a negative number to
  // stop; notesChanged tells whether anything was stored.
  const std::int32_t next = EnterTextNote(
      store()->notes().TextNotes, *viewer.formatter(), viewer.slotcount(), editorLine_,
      typed.toStdU16String(), {settings.defaultnotecolor, settings.defaultnotebgcolor}, notesChanged);
  if (notesChanged) changed();
  // changed() can show a warning that takes the focus, and the resulting FocusOut closes the
  // editor; in that case it stays closed.
  if (next < 0 || !editor_) {
    closeEditor(false);
    return;
  }
  // The next line's note, if it has one, is what the box shows: Enter keeps it as it is.
  editorLine_ = LineOfSlot(*viewer.formatter(), viewer.slotcount(), next);
  const TNote* note = NoteAt(store()->notes().TextNotes, editorLine_);
  static_cast<QLineEdit*>(editor_.data())->setText(note ? qtext(note->Text) : QString());
  placeEditor(next);
}

void TAnnotationCommands::noteEditorEscape() {
  closeEditor(false);
}

void TAnnotationCommands::noteEditorLeft() {
  closeEditor(true);
}

bool TAnnotationCommands::eventFilter(QObject* watched, QEvent* event) {
  if (!editor_) return false;
  if (watched == editor_.data()) {
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // Only Return, Enter and Escape are handled here; any other key goes on to the box.
      const bool ours = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
      if (!ours) return false;
      // The box takes these keys before the window's shortcuts (Esc clears the selection there).
      event->accept();
      // Accepting ShortcutOverride keeps the window's shortcuts from taking the key, which then
      // arrives as a KeyPress handled below.
      if (event->type() == QEvent::ShortcutOverride) return true;
      Guarded(&window_, [&] {
        if (key == Qt::Key_Escape)
          noteEditorEscape();
        else
          noteEditorEnter();
      });
      return true;
    }
    // Losing the focus stores the note and closes the editor; other events of the box pass on.
    if (event->type() == QEvent::FocusOut) Guarded(&window_, [this] { noteEditorLeft(); });
    return false;
  }
  // The page under the open editor does nothing with the pointer; a press there ends the editing.
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      Guarded(&window_, [this] { noteEditorLeft(); });
      return true;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
      return true;
    case QEvent::Wheel:
      // The page moves under the editor: the note is stored where it was begun.
      Guarded(&window_, [this] { noteEditorLeft(); });
      return false;
    default:
      return false;
  }
}

void TAnnotationCommands::DeleteTextNote(std::int32_t slot) {
  if (slot == -1) return;
  // Uses the main viewer even when the partner has the focus.
  const std::optional<TTarget> target = targetOf(host_.mainViewer(), slot, true);
  if (!target) return;
  TNotes& notes = store()->notes().TextNotes;
  // indexof finds the note by its line; with no note there, nothing changes.
  const std::int32_t index = notes.indexof(target->line);
  if (index < 0) return;
  notes.Delete(index);
  changed();
}

void TAnnotationCommands::SetNoteColour(bool background) {
  TTextViewer& main = host_.mainViewer();
  if (!store() || !showsBook(main) || main.warnviewnote()) return;
  TNote* note = NoteAt(store()->notes().TextNotes, main.currentline());
  if (!note) return;
  // A note keeps its background colour in Length and its text colour in Attr.
  std::int32_t& field = background ? note->Length : note->Attr;
  const std::optional<std::uint32_t> chosen = chooseColour(std::uint32_t(field));
  // The note may have gone while the chooser was open.
  if (!chosen || NoteAt(store()->notes().TextNotes, main.currentline()) != note) return;
  field = std::int32_t(*chosen);
  changed();
}

void TAnnotationCommands::SetDefaultNoteColour(bool background) {
  TBookViewSettings& settings = host_.noteSettings();
  std::int32_t& field = background ? settings.defaultnotebgcolor : settings.defaultnotecolor;
  // Default colours change only the settings: existing notes keep theirs, and nothing repaints.
  if (const std::optional<std::uint32_t> chosen = chooseColour(std::uint32_t(field)))
    field = std::int32_t(*chosen);
}

void TAnnotationCommands::SetDefaultBookmarkColour() {
  TBookViewSettings& settings = host_.noteSettings();
  const std::optional<std::uint32_t> chosen = chooseColour(std::uint32_t(settings.defaultbookmarkcolor));
  // Bookmarks in the page's own background colour could not be seen.
  if (!chosen || *chosen == bgr(host_.focusedViewer().background())) return;
  settings.defaultbookmarkcolor = std::int32_t(*chosen);
}

void TAnnotationCommands::AskClearAll(TKind kind) {
  // No clearing while the focused viewer's warnviewnote stops changes.
  if (!store() || host_.focusedViewer().warnviewnote()) return;
  if (confirm(askClearKey(kind))) ClearAll(kind);
}

void TAnnotationCommands::ClearAll(TKind kind) {
  if (!store()) return;
  TNotes& list = listOf(store()->notes(), kind);
  // An empty list is left alone, with no warning or repaint.
  if (list.getcount() == 0) return;
  list.clear();
  changed();
}

// ---- Favourites ----

void TAnnotationCommands::AddFavoriteClick() {
  TTextViewer& viewer = host_.focusedViewer();
  if (!store() || !showsBook(viewer)) return;
  const std::int32_t line = std::max(1, viewer.topline()) + kFavoriteLineOffset;
  std::u16string ancestors;
  viewer.formatter()->getparentstr(line, kFavoritePathWidth, ancestors, true);
  // The dialog gets no ini here: it only takes the text, and the favourite is added below.
  TfrmAddfavor dialog(nullptr, &window_);
  dialog.SetLine(line);
  dialog.SetFavoriteText(qtext(widetrim(TTextViewer::makeparentstr(ancestors))));
  dialog.setWindowTitle(qtext(host_.Db()->title()) + translated(u"addfavorite"));
  if (runDialog_(dialog) != QDialog::Accepted || !store()) return;
  // A store without an ini file stores no favourite, but changed still runs.
  if (TMemIniFile* ini = store()->ini()) AddFavorite(*ini, line, dialog.FavoriteText().toStdU16String());
  changed();
}

void TAnnotationCommands::OrganizeFavoritesClick() {
  TMemIniFile* ini = store() ? store()->ini() : nullptr;
  if (!ini || MenuFavorites(*ini).empty()) return;
  TfrmAddfavor dialog(ini, &window_);
  dialog.ShowOrganizer();
  dialog.setWindowTitle(qtext(host_.Db()->title()) + translated(u"organizefavorite"));
  runDialog_(dialog);
  // changed runs whatever the organizer did, since its result is not read.
  changed();
}

void TAnnotationCommands::FavoriteClick(std::int32_t line) {
  TTextViewer& main = host_.mainViewer();
  if (!showsBook(main)) return;
  main.UnlockRange();
  main.goline(line);
}

void TAnnotationCommands::fillFavorites() {
  QMenu& menu = *favorites_;
  const QList<QAction*> items = menu.actions();
  // The items are removed from the end back to the fixed ones; deleteLater leaves their deletion
  // to the event loop, since this runs in aboutToShow while the menu is in use.
  for (qsizetype i = items.size() - 1; i >= fixedFavoriteItems_; --i) {
    menu.removeAction(items[i]);
    items[i]->deleteLater();
  }
  const TMemIniFile* ini = store() ? store()->ini() : nullptr;
  if (!ini) return;
  for (const TFavorite& favorite : MenuFavorites(*ini)) {
    QAction* entry = menu.addAction(qtext(favorite.text));
    entry->setData(favorite.line);
    // line is copied out, so each action carries its own favourite's line.
    const std::int32_t line = favorite.line;
    connect(entry, &QAction::triggered, this,
            [this, line] { Guarded(&window_, [&] { FavoriteClick(line); }); });
  }
}

}  // namespace sorvane
