#pragma once
// Message boxes and file choosers go through this interface, so the windows can be driven by tests without a
// modal window waiting for a person.

#include <QString>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

class QWidget;

namespace sorvane {

enum class TMessageKind { Information, Warning, Error };

class TDialogs {
 public:
  virtual ~TDialogs() = default;
  // Shows text under caption and returns once it was seen.
  virtual void message(QWidget* parent, TMessageKind kind, const QString& caption, const QString& text) = 0;
  // An existing file chosen by the person, or empty when they cancelled. filter is in Qt's form
  // ("Books (*.vdb)").
  virtual QString chooseExistingFile(QWidget* parent, const QString& filter) = 0;
  // Asks text under caption with OK and Cancel buttons; true iff the answer was OK.
  virtual bool confirm(QWidget* parent, const QString& caption, const QString& text) = 0;
  // A file to write, offered as suggestedName, or empty when they cancelled. filter as above; empty for any
  // file. It does not ask about replacing a file: the caller completes the name first (its extension) and
  // then asks for exactly the name it writes (ConfirmReplace).
  virtual QString chooseSaveFile(QWidget* parent, const QString& suggestedName, const QString& filter) = 0;
  // A colour chosen starting from initial, or none when they cancelled. Colours are the values the settings
  // files keep: red in the low byte, then green, then blue (0x00BBGGRR).
  virtual std::optional<std::uint32_t> chooseColor(QWidget* parent, std::uint32_t initial) = 0;
};

// True when file may be written at a path the person named: nothing stands under that name (a link, even
// one that names nothing, counts as something), or the person agreed to replace it. A folder under that
// name is never replaced: the person is told it is a folder, and the answer is false.
bool ConfirmReplace(TDialogs& dialogs, QWidget* parent, const std::filesystem::path& file);

// A message kept to be told once it is safe to: never from a destructor, nor while windows are torn down.
struct TNotice {
  TMessageKind kind = TMessageKind::Information;
  QString text;
};
// Tells the notices in one box of the gravest kind among them, each text once, in order. Nothing when there
// are none.
void TellAtOnce(TDialogs& dialogs, QWidget* parent, std::span<const TNotice> notices);
// The same on standard error, for when no box can be shown (the event loop is gone, or nobody may be there
// to answer one).
void TellOnStandardError(std::span<const TNotice> notices);
// Which of the two.
enum class TTelling { Box, StandardError };

// A message box's caption in the current language: callers name it in English ("Error", "Warning",
// "Information", "Confirm"), which is its key among the language's texts; a caption the language has no
// text for is shown as it is.
QString DialogCaption(const QString& caption);

// The real ones: QMessageBox, QFileDialog and QColorDialog.
class TQtDialogs final : public TDialogs {
 public:
  void message(QWidget* parent, TMessageKind kind, const QString& caption, const QString& text) override;
  QString chooseExistingFile(QWidget* parent, const QString& filter) override;
  bool confirm(QWidget* parent, const QString& caption, const QString& text) override;
  QString chooseSaveFile(QWidget* parent, const QString& suggestedName, const QString& filter) override;
  std::optional<std::uint32_t> chooseColor(QWidget* parent, std::uint32_t initial) override;
};

}  // namespace sorvane
