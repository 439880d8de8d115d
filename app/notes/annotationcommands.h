#pragma once
// The book window's annotation commands: bookmarks (Ctrl+B, F5, a click in a viewer's margin; their text and
// colour with F6), markers over the main viewer's selection (the marker items, Ctrl+M, F8), user links
// (Ctrl+K, F9, and a right click on a link to change or delete it), text notes typed in place over a display
// line (Add Note, Ctrl+N, F2), the note and default colours, clearing a whole kind, and the favourites.
// What each does to the lists is app/notes/annotationrules.h; this unit takes what the person chose from the
// viewers, the menus and the dialogs.
//
// The notes belong to the book's annotation store (engine/annotationstore.h), which every window on the book
// shares. When no place can keep them, the person is told so once, at the first note made.
//
// The in-place note editor: Enter stores the typed text and moves on to the next line (an emptied box
// deletes the line's note and closes); Esc closes it and drops what was typed; leaving it (the focus goes
// elsewhere, a click on the page) stores the text and closes it.
//
// The menu items of these commands are the action set's (app/commands/sorvaneaction.h); this unit says when
// they can run. Texts: [strings] "askcleartextbookmark",
// "askclearallbookmarks", "askclearallmarkers", "askclearalluserlinks", "askclearalltextnotes", "Confirm",
// "addfavorite", "organizefavorite", "viewnote", "notesnotsaved".

#include <QObject>
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

class QDialog;
class QMenu;
class QString;
class QWidget;

namespace sorvane {

class TAnnotationStore;
class TDialogs;
class TMemIniFile;
class TSorvaneDB;
class TTextViewer;
struct TBookViewSettings;
struct TNote;

// What the annotation commands ask of their book window.
class TNotesHost {
 public:
  virtual ~TNotesHost() = default;
  // The book the window shows; null before one is open.
  virtual TSorvaneDB* Db() const = 0;
  virtual TTextViewer& mainViewer() const = 0;
  // The viewer the person works in: the second one when it has the focus.
  virtual TTextViewer& focusedViewer() const = 0;
  // The book's annotation store; null while the window holds none.
  virtual TAnnotationStore* notesStore() const = 0;
  // The window's view settings: the default note and bookmark colours, the last marker colour, use-note.
  virtual TBookViewSettings& noteSettings() = 0;
  // Messages, questions and the colour chooser; null when the window has none.
  virtual TDialogs* notesDialogs() const = 0;
  // The program settings, where the dialogs keep their places; null while there are none.
  virtual TMemIniFile* programSettings() const = 0;
};

class TAnnotationCommands : public QObject {
  Q_OBJECT

 public:
  // The kinds of note, as the clear-all commands name them.
  enum class TKind { Bookmarks, Markers, UserLinks, TextNotes };
  // The fixed marker colours, and the first colour of each custom one.
  static constexpr std::array<std::int32_t, 4> kMarkerColours = {0xFFFF7F, 0xFFBF7F, 0xAFFFAF, 0xFFAFFF};

  // window: the book window, parent of the dialogs; it must outlive this object.
  TAnnotationCommands(TNotesHost& host, QWidget& window);
  ~TAnnotationCommands() override;

  // ---- Building the window ----
  // The Favorites menu, whose items so far stay: the favourites follow them, listed afresh as it opens.
  void setFavoritesMenu(QMenu& menu);
  // Ctrl+B, Ctrl+K, Ctrl+M, Ctrl+N, F2, F5, F6, F8, F9 as actions of the window.
  void addShortcuts(QWidget& window);
  // The colours of the four custom marker items, as [setting] keeps them.
  std::array<std::int32_t, 4> customMarkerColours() const;
  void setCustomMarkerColours(const std::array<std::int32_t, 4>& colours);
  // The note commands follow the use-note setting.
  void setUseNote(bool on);

  // ---- When the menu items can run ----
  // No marker starts at the main viewer's selection.
  bool markerFree() const;
  // The focused viewer's current line has a text note of this book (and notes are in use).
  bool noteOnLine() const;
  // A note can be added: notes are in use and the main viewer, focused, shows this book.
  bool canAddNote() const;
  bool hasFavorites() const;

  // ---- Commands ----
  // Marks the main viewer's selection in colour, the last marker colour when none is given.
  void markerClick(std::optional<std::int32_t> colour = std::nullopt);
  // A custom marker item: the colour chooser, started from the item's colour; a chosen colour becomes the
  // item's and marks the selection.
  void customMarkerClick(int item);
  // A user link on the main viewer's selection, through the add-link dialog.
  void AddUserLink();
  // The add-link dialog for an existing user link: 1 when the note took the dialog's target, 3 when the link
  // is to be deleted, 0 otherwise.
  std::int32_t EditUserLink(TNote& note, std::u16string_view label);
  // The bookmark of a display slot's line in the focused viewer (-1: the slot under the pointer).
  void ToggleBookmark(std::int32_t slot);
  void EditBookmarkText(std::int32_t slot);
  // The in-place editor for the text note of a display slot's line in the focused viewer (-1: none).
  void EditTextNote(std::int32_t slot);
  // Add Note: the editor on the main viewer's slot under the pointer, when the main viewer has the focus.
  void AddNoteClick();
  // Deletes the text note of the main viewer's slot's line (-1: none).
  void DeleteTextNote(std::int32_t slot);
  // The colour chooser for the text or background colour of the main viewer's current line's note.
  void SetNoteColour(bool background);
  // The colour chooser for the default note, note background or bookmark colour.
  void SetDefaultNoteColour(bool background);
  void SetDefaultBookmarkColour();
  // Asks, then empties one list; ClearAll without asking.
  void AskClearAll(TKind kind);
  void ClearAll(TKind kind);
  // Favourites: the add dialog for the focused viewer's place, the organiser, and going to one.
  void AddFavoriteClick();
  void OrganizeFavoritesClick();
  void FavoriteClick(std::int32_t line);

  // ---- The in-place note editor ----
  bool noteEditorOpen() const { return !editor_.isNull(); }
  // The line whose note the editor edits; -1 when it is closed.
  std::int32_t noteEditorLine() const { return editorLine_; }
  // Enter, Esc, and leaving the box.
  void noteEditorEnter();
  void noteEditorEscape();
  void noteEditorLeft();

  // Runs a dialog modally and returns its result; replaced by tests, which answer for the person.
  void setRunDialog(std::function<int(QDialog&)> runDialog) { runDialog_ = std::move(runDialog); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<int(QDialog&)> runDialog_;
  struct TTarget;
  // The viewer and the line a slot stands for, when the viewer shows the window's book; the person is told
  // when another reader's notes are shown there.
  std::optional<TTarget> targetOf(TTextViewer& viewer, std::int32_t slot, bool changing);
  bool showsBook(const TTextViewer& viewer) const;
  // The store's lists, or null while the window holds no store.
  TAnnotationStore* store() const { return host_.notesStore(); }
  // After a change: tells the person once when the notes cannot be kept, and repaints the viewers.
  void changed();
  void repaint();
  bool confirm(std::u16string_view key);
  std::optional<std::uint32_t> chooseColour(std::uint32_t initial);
  void placeEditor(std::int32_t slot);
  void closeEditor(bool store);
  void storeTypedNote(std::int32_t line, const QString& typed);
  std::int32_t noteLine() const;
  void fillFavorites();

  TNotesHost& host_;
  QWidget& window_;
  std::array<std::int32_t, 4> customColours_{};
  QMenu* favorites_ = nullptr;
  int fixedFavoriteItems_ = 0;
  bool useNote_ = true;
  // The open note editor: the viewer's box, its viewer, and the line it edits.
  QPointer<QWidget> editor_;
  QPointer<TTextViewer> editorViewer_;
  std::int32_t editorLine_ = -1;
};

}  // namespace sorvane
