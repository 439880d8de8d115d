#pragma once
// The parts a book window is made of besides its widgets: each takes the calls of one of the window's
// children (the annotation commands, the result lists, the refer area, the note exchange), keeps the state
// only it needs, and reaches the window through TBookWindowCore, the little of the window the parts share.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/notes/annotationcommands.h"
#include "app/notes/noteexchanger.h"
#include "app/refer/referarea.h"
#include "app/search/resultlists.h"
#include "engine/annotationstore.h"

class QComboBox;
class QLabel;
class QMenu;
class QWidget;

namespace sorvane {

class TAnnotationStore;
class TBookWindowContents;
class TBookWindowMenus;
class TBookWindowSearch;
class TBookWindowViewers;
class TMemIniFile;
class TContentsModel;
class TDialogs;
class TFrmSearch;
class TBookWindowHost;
class TMemIniFile;
class TProgramSettings;
class TSorvaneDB;
class TTextViewer;
struct TBookViewSettings;

// What the window's parts ask of the window itself: the book, the other parts, and the state the window
// keeps for all of them.
class TBookWindowCore {
 public:
  virtual ~TBookWindowCore() = default;
  // The book the window shows; null before one is open and once it is let go.
  virtual TSorvaneDB* Db() const = 0;
  // The window's viewers, its left pane of search pages, their contents trees and its popup menus.
  virtual TBookWindowViewers& Viewers() const = 0;
  virtual TBookWindowSearch& Search() const = 0;
  virtual TBookWindowContents& Contents() const = 0;
  virtual TBookWindowMenus& Menus() const = 0;
  // The book's annotation store, shared by every window on the book; null while the window holds none.
  virtual const std::shared_ptr<TAnnotationStore>& AnnotationStore() const = 0;
  // The per-book settings file in that store; null while there is none or it could not be read.
  virtual TMemIniFile* BookIni() const = 0;
  virtual TAnnotationCommands& Annotations() const = 0;
  // The notes the viewers show: another reader's while a view is shown, else the book's.
  virtual TBookNotes& Notes() const = 0;
  // The view settings of section [setting] as the window holds them.
  virtual const TBookViewSettings& viewSettings() const = 0;
  // The check marks of the window's menus follow its state.
  virtual void UpdateMenuChecks() = 0;
};

// The most characters of a viewer's selection that go into the find box, the dictionary box or the glyph
// composer.
inline constexpr std::int32_t kMaxFindSelection = 20;

// Puts the text in a find box without the box's own change handling: the caller runs what it asks for once.
void SetFindBoxText(QComboBox& box, const QString& text);

// The window's annotation commands (bookmarks, markers, user links, text notes, favourites).
class TBookWindowNotes final : private TNotesHost {
 public:
  // widget: the window, parent of the commands' items and dialogs. settings: the window's view settings,
  // which give the note colours and keep the last marker colour. dialogs may be null; so may program, the
  // program settings the dialogs keep their places in.
  TBookWindowNotes(TBookWindowCore& window, QWidget& widget, TBookViewSettings& settings, TDialogs* dialogs,
                   const TProgramSettings* program);

  TAnnotationCommands& commands() const { return *commands_; }

 private:
  TSorvaneDB* Db() const override { return window_.Db(); }
  TTextViewer& mainViewer() const override;
  TTextViewer& focusedViewer() const override;
  TAnnotationStore* notesStore() const override { return window_.AnnotationStore().get(); }
  TBookViewSettings& noteSettings() override { return settings_; }
  TDialogs* notesDialogs() const override { return dialogs_; }
  TMemIniFile* programSettings() const override;

  TBookWindowCore& window_;
  TBookViewSettings& settings_;
  TDialogs* dialogs_;
  const TProgramSettings* program_;
  // A child of the window that goes with this part: it never outlives what it asks.
  std::unique_ptr<TAnnotationCommands> commands_;
};

// The result grids of the window's pages and what a choice in them asks of the window.
class TBookWindowResults final : private TResultListHost {
 public:
  // breadcrumb: the label over the main viewer, which shows the caption of a range chosen.
  TBookWindowResults(TBookWindowCore& window, QLabel& breadcrumb);

  TResultLists& lists() { return lists_; }

 private:
  TSorvaneDB* Db() const override { return window_.Db(); }
  TTextViewer& mainViewer() override;
  TTextViewer& secondViewer() override;
  bool navigationBusy() const override;
  bool autoLockRange() const override;
  void showRangeCaption(const QString& caption) override;
  void showWordCount(std::int32_t words, std::int32_t from) override;
  void SearchFinished(bool resetRows) override;
  void RunSearch(const std::function<void()>& run) override;

  TBookWindowCore& window_;
  QLabel& breadcrumb_;
  TResultLists lists_;
};

// What the refer area asks of the window.
class TBookWindowRefer final : private TReferHost {
 public:
  // findBox: the window's find box, whose text a new search tab takes and which follows a search run again.
  // desktop (may be null) opens the window of another book.
  TBookWindowRefer(TBookWindowCore& window, QComboBox& findBox, TBookWindowHost* desktop);

  TReferHost& host() { return *this; }

 private:
  TSorvaneDB* Db() const override { return window_.Db(); }
  TTreeScheme* referscheme() const override;
  std::u16string findtext() const override;
  std::int32_t excerptlines() const override;
  void searchrerun() override;
  void showinwindow(TSorvaneDB& book, std::int32_t line) override;
  QMenu* noselectionpopup() const override;
  void updatechecks() override { window_.UpdateMenuChecks(); }
  void askclearnotes(std::uint8_t kind) override;

  TBookWindowCore& window_;
  QComboBox& findBox_;
  TBookWindowHost* desktop_;
};

// Export Note, Import Note, View others Note and Revert to my Note, and the other reader's notes while they
// are viewed.
class TBookWindowNoteExchange final : private TNoteExchangeHost {
 public:
  // widget: the window, parent of the choosers. Without the desktop the commands do nothing.
  TBookWindowNoteExchange(TBookWindowCore& window, QWidget& widget, TBookWindowHost* desktop);

  void ExportNotes();
  void ImportNotes(bool view);
  void RevertNotes();
  // The notes the viewers show: another reader's while a view is shown, else the book's.
  TBookNotes& shownNotes() const { return othersNotes_ ? *othersNotes_ : ownNotes(); }

 private:
  // The reader's own notes on the book, shared by every window that shows it (empty lists without a book).
  TBookNotes& ownNotes() const;

  QWidget* exchangeParent() override { return &widget_; }
  TDialogs& exchangeDialogs() override;
  std::optional<TNoteKinds> chooseNoteKinds(const QString& message) override;
  std::filesystem::path exchangeBookFile() const override;
  TMemIniFile* exchangeBookSettings() override;
  TNoteListSet exchangeLists() override;
  std::int32_t exchangeTopLine() const override;
  bool viewingOthersNotes() const override { return othersNotes_ != nullptr; }
  TNoteListSet showOthersNotes() override;
  void showOwnNotes() override;
  void showExchangedNotes(std::int32_t line) override;

  TBookWindowCore& window_;
  QWidget& widget_;
  TBookWindowHost* desktop_;
  // Another reader's notes while they are viewed.
  std::unique_ptr<TBookNotes> othersNotes_;
  mutable TBookNotes noNotes_;
};

}  // namespace sorvane
