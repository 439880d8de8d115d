/*
 * Runs the note exchange commands: it asks the person through the host's dialogs and chooser, then
 * hands the file work to the exchange functions together with the window's keeper. Each command
 * stops quietly at the first cancel or empty choice. A refused file becomes a warning in readFile
 * before any list is touched. Import and view differ only in whose lists take the notes and in the
 * line passed to showExchangedNotes at the end.
 */
#include "app/notes/noteexchanger.h"

#include "app/common/dialogs.h"
#include "engine/textcodec.h"
#include "ui/texts.h"

namespace sorvane {
namespace {

// The warning text of a refused file: only Unreadable adds the reason on a second line, and None
// gives an empty text.
QString faultText(const TExchangeFile& file) {
  switch (file.fault) {
    case TExchangeFault::Unreadable:
      return translated(u"notefileunreadable") + u'\n' + QString::fromStdString(file.reason);
    case TExchangeFault::TooLarge:
      return translated(u"notefiletoolarge");
    case TExchangeFault::NotText:
      return translated(u"notefilenottext");
    case TExchangeFault::TooManyLines:
      return translated(u"notefiletoomanylines");
    case TExchangeFault::None:
      break;
  }
  return {};
}

std::filesystem::path pathOf(const QString& name) {
  return std::filesystem::path(encodeFileName(name.toStdU16String()));
}

}  // namespace

std::filesystem::path TNoteExchanger::exportFile(const std::filesystem::path& chosen) {
  // "notes.text" is kept as it is, while "notes" becomes "notes.txt".
  if (chosen.has_extension()) return chosen;
  std::filesystem::path file = chosen;
  return file += ".txt";
}

std::filesystem::path TNoteExchanger::suggestedFile(const std::filesystem::path& book) {
  std::string name = book.native();
  // Cuts four characters without looking at them: "/books/bible.vdb" gives "/books/bible.txt", and
  // a name shorter than four characters gives ".txt".
  name.resize(name.size() >= 4 ? name.size() - 4 : 0);
  return std::filesystem::path(name + ".txt");
}

void TNoteExchanger::ExportNotes() {
  if (host_.viewingOthersNotes()) return;
  const QString suggested = qtext(decodeFileName(suggestedFile(host_.exchangeBookFile()).native()));
  const QString name = host_.exchangeDialogs().chooseSaveFile(host_.exchangeParent(), suggested,
                                                              QStringLiteral("Text Note file (*.txt)"));
  if (name.isEmpty()) return;
  const std::filesystem::path file = exportFile(pathOf(name));
  if (!ConfirmReplace(host_.exchangeDialogs(), host_.exchangeParent(), file)) return;
  const std::optional<TNoteKinds> kinds = host_.chooseNoteKinds(translated(u"exportnotetype"));
  if (!kinds) return;
  WriteExchangeFile(file, ExportNotesText(host_.exchangeLists(), *kinds, host_.exchangeTopLine(), keeper_));
}

std::optional<TExchangeFile> TNoteExchanger::readFile(const QString& name) {
  TExchangeFile file = ReadExchangeFile(pathOf(name));
  if (file.fault == TExchangeFault::None) return file;
  host_.exchangeDialogs().message(host_.exchangeParent(), TMessageKind::Warning, QStringLiteral("Warning"),
                                  faultText(file));
  return std::nullopt;
}

void TNoteExchanger::ImportNotes(TImportMode mode) {
  // The book check applies to Import only: a view writes nothing to the book's settings, so it
  // runs without them, and it also runs while another view is shown.
  if (mode == TImportMode::Import && host_.viewingOthersNotes()) return;
  TMemIniFile* book = host_.exchangeBookSettings();
  if (mode == TImportMode::Import && !book) return;
  const QString name =
      host_.exchangeDialogs().chooseExistingFile(host_.exchangeParent(), QStringLiteral("text file (*.txt)"));
  if (name.isEmpty()) return;
  std::optional<TExchangeFile> file = readFile(name);
  if (!file) return;

  if (mode == TImportMode::Import) {
    const std::optional<TNoteKinds> kinds = host_.chooseNoteKinds(translated(u"importnotetype"));
    if (!kinds) return;
    sorvane::ImportNotes(*file->notes, *kinds, host_.exchangeLists(), *book, keeper_);
  } else {
    ViewNotes(*file->notes, host_.showOthersNotes(), keeper_);
  }
  // Told only after the lists changed, so the count always follows a completed import or view.
  if (file->skippedLines > 0)
    host_.exchangeDialogs().message(
        host_.exchangeParent(), TMessageKind::Information, QStringLiteral("Information"),
        translated(u"noteskippedlines") + u' ' + QString::number(file->skippedLines));
  // Only a view moves the main viewer: an imported file's line is ignored, and viewing a file
  // without a line passes -1 as well.
  host_.showExchangedNotes(mode == TImportMode::View ? file->line : -1);
}

void TNoteExchanger::RevertNotes() {
  if (!host_.viewingOthersNotes()) return;
  host_.showOwnNotes();
  // -1 repaints the reader's own notes without moving the main viewer.
  host_.showExchangedNotes(-1);
}

}  // namespace sorvane
