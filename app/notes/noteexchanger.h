#pragma once
// The book window's note exchange commands: Export Note, Import Note, View others Note and Revert to my Note.
// The files and lists are app/notes/noteexchange.h's; this unit asks the person (file choosers, the note-type
// chooser, messages) and reaches the window only through TNoteExchangeHost.
//
// Another reader's notes are shown from lists of the window's own, never from the book's shared notes nor
// its settings file, so a view can neither change nor lose the reader's notes; while one is shown, export
// and import do nothing and Revert drops it. A file that is refused is told in a message and changes nothing.

#include <QString>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "app/notes/noteexchange.h"

class QWidget;

namespace sorvane {

class TDialogs;

class TNoteExchangeHost {
 public:
  virtual ~TNoteExchangeHost() = default;
  virtual QWidget* exchangeParent() = 0;
  virtual TDialogs& exchangeDialogs() = 0;
  // The program's note-type chooser, run modally with the message: the kinds ticked on OK, nullopt on Cancel.
  virtual std::optional<TNoteKinds> chooseNoteKinds(const QString& message) = 0;
  // The book's file (the exchange file is suggested beside it) and its settings; null without them.
  virtual std::filesystem::path exchangeBookFile() const = 0;
  virtual TMemIniFile* exchangeBookSettings() = 0;
  // The reader's own notes on the book (shared by every window on it).
  virtual TNoteListSet exchangeLists() = 0;
  virtual std::int32_t exchangeTopLine() const = 0;
  // True while another reader's notes are shown.
  virtual bool viewingOthersNotes() const = 0;
  // The lists of a view: made empty when no view is shown, the same while one is. The viewers show them and
  // refuse edits from now on.
  virtual TNoteListSet showOthersNotes() = 0;
  // The view ends: the viewers show the reader's own notes again and take edits.
  virtual void showOwnNotes() = 0;
  // The lists changed: the viewers repaint, and with a line >= 0 the main viewer goes there first.
  virtual void showExchangedNotes(std::int32_t line) = 0;
};

class TNoteExchanger {
 public:
  enum class TImportMode { Import = 0, View = 1 };

  // keeper must outlive the exchanger.
  TNoteExchanger(TNoteExchangeHost& host, const TNoteSectionKeeper& keeper) : host_(host), keeper_(keeper) {}

  void ExportNotes();
  void ImportNotes(TImportMode mode);
  void RevertNotes();

  // The file offered for an export: the book's file name with its last four characters (".vdb") replaced by
  // ".txt".
  static std::filesystem::path suggestedFile(const std::filesystem::path& book);
  // The file an export writes: the chosen name, with ".txt" when it has no extension of its own. A file
  // already there under that name is replaced only when the person agrees, and a link there is replaced, not
  // written through.
  static std::filesystem::path exportFile(const std::filesystem::path& chosen);

 private:
  // The file read, or nullopt after telling why it was refused.
  std::optional<TExchangeFile> readFile(const QString& name);

  TNoteExchangeHost& host_;
  const TNoteSectionKeeper& keeper_;
};

}  // namespace sorvane
