#pragma once
// What a book window asks of the program that holds it rather than of its book: the dialogs and the
// dictionary books (as the refer area asks them), the tag styles its viewers draw with, the program's one
// character finder and note-type chooser, the windows of other books, the commands of its menus, and the
// main window's list of books and clipboard watch. The desktop gives it.

#include <QString>
#include <filesystem>
#include <string_view>

#include "app/refer/referdesktop.h"
#include "engine/widestrings.h"

class QMenu;
class QMenuBar;

namespace sorvane {

class TfrmData;
class Tfrmccgfind;
class Tfrmnotes;

// The commands of a book window's menus and keys: the action set gives them.
class TBookWindowActions {
 public:
  virtual ~TBookWindowActions() = default;
  // The window's menu bar, its menus in order with their items and keys.
  virtual void FillMenuBar(TfrmData& window, QMenuBar& bar) = 0;
  // The popup menus of a viewer with and without a selection, and of the refer tabs.
  virtual void FillPopupMenus(TfrmData& window, QMenu& selection, QMenu& noSelection, QMenu& tabs) = 0;
  // The check marks of the window's menus from the state each shows.
  virtual void UpdateChecks(TfrmData& window) const = 0;
};

class TBookWindowHost : public TReferDesktop {
 public:
  // The tag styles ("tag=face,size,colour" lines) every text viewer draws with.
  virtual const TWideStringList& Styles() const = 0;
  // Sets the style of tag (a book's own fonts).
  virtual void SetStyle(std::u16string_view tag, std::u16string_view style) = 0;
  // A warning from a text viewer.
  virtual void showwarning(const QString& text) = 0;
  // The program's one character finder and note-type chooser, made on first use and kept.
  virtual Tfrmccgfind& CharFinder() = 0;
  virtual Tfrmnotes& NoteTypes() = 0;
  // The window that shows the book at file, or nullptr; a new window on it, or nullptr when none opens (the
  // person was told why).
  virtual TfrmData* FindBookWindow(const std::filesystem::path& file) const = 0;
  virtual TfrmData* OpenBookWindow(const std::filesystem::path& file, const QString& link) = 0;
  virtual TBookWindowActions& BookWindowActions() const = 0;
  // Brings the main window with the list of books forward; nothing when there is none.
  virtual void ShowBookList() = 0;
  // The main window watches the clipboard for the automatic look-ups while on.
  virtual void SetClipboardWatch(bool on) = 0;
};

}  // namespace sorvane
