/*
 * Holds the Qt implementation of TDialogs and the helpers built on it. ConfirmReplace and
 * TellAtOnce compose their captions and texts here and pass them through any TDialogs, so a test
 * implementation sees the same calls. TQtDialogs turns each call into a Qt box or chooser,
 * translating the caption on the way, while TellOnStandardError writes the same notice text with
 * no dialog at all.
 */
#include "app/common/dialogs.h"

#include <QColor>
#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <algorithm>
#include <cstdio>

#include "app/common/pathtext.h"
#include "render/textformatter.h"
#include "ui/texts.h"

namespace sorvane {

namespace {

// Error breaks out of the switch to the final return, so any kind not listed is captioned Error as
// well.
QString captionOf(TMessageKind kind) {
  switch (kind) {
    case TMessageKind::Information:
      return QStringLiteral("Information");
    case TMessageKind::Warning:
      return QStringLiteral("Warning");
    case TMessageKind::Error:
      break;
  }
  return QStringLiteral("Error");
}

// Drops repeated texts, keeping the first of each in order: texts A, B, A give "A", a blank line,
// then "B".
QString noticeText(std::span<const TNotice> notices) {
  QStringList texts;
  for (const TNotice& notice : notices)
    if (!texts.contains(notice.text)) texts.append(notice.text);
  return texts.join(QStringLiteral("\n\n"));
}

}  // namespace

bool ConfirmReplace(TDialogs& dialogs, QWidget* parent, const std::filesystem::path& file) {
  std::error_code ec;
  // symlink_status looks at the name itself, not where a link points, so a link to a folder is not
  // a directory here and goes on to the question below.
  const std::filesystem::file_status status = std::filesystem::symlink_status(file, ec);
  if (!std::filesystem::exists(status)) return true;
  const std::u16string name = PathToShownText(file.filename());
  // No file is written in place of a folder: asking whether to replace one would offer what cannot be done.
  if (std::filesystem::is_directory(status)) {
    dialogs.message(
        parent, TMessageKind::Warning, captionOf(TMessageKind::Warning),
        qtext(formatlocalized(
            translated(u"targetisfolder", u"%s is a folder. Nothing was written.").toStdU16String(), name)));
    return false;
  }
  return dialogs.confirm(
      parent, QStringLiteral("Confirm"),
      qtext(formatlocalized(
          translated(u"askreplacefile", u"%s already exists.\nDo you want to replace it?").toStdU16String(),
          name)));
}

void TellAtOnce(TDialogs& dialogs, QWidget* parent, std::span<const TNotice> notices) {
  if (notices.empty()) return;
  // Kinds compare by enum order, Information < Warning < Error: notices of Information and Warning
  // make one Warning box.
  const auto gravest =
      std::max_element(notices.begin(), notices.end(), [](const TNotice& a, const TNotice& b) {
        return int(a.kind) < int(b.kind);
      })->kind;
  dialogs.message(parent, gravest, captionOf(gravest), noticeText(notices));
}

void TellOnStandardError(std::span<const TNotice> notices) {
  if (notices.empty()) return;
  std::fprintf(stderr, "sorvane3: %s\n", qUtf8Printable(noticeText(notices)));
}

QString DialogCaption(const QString& caption) {
  return translated(caption.toStdU16String(), caption.toStdU16String());
}

void TQtDialogs::message(QWidget* parent, TMessageKind kind, const QString& caption, const QString& text) {
  // Callers pass the English caption, as ConfirmReplace does with captionOf; it is translated
  // here, once.
  const QString shown = DialogCaption(caption);
  switch (kind) {
    case TMessageKind::Information:
      QMessageBox::information(parent, shown, text);
      break;
    case TMessageKind::Warning:
      QMessageBox::warning(parent, shown, text);
      break;
    case TMessageKind::Error:
      QMessageBox::critical(parent, shown, text);
      break;
  }
}

QString TQtDialogs::chooseExistingFile(QWidget* parent, const QString& filter) {
  return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
}

bool TQtDialogs::confirm(QWidget* parent, const QString& caption, const QString& text) {
  return QMessageBox::question(parent, DialogCaption(caption), text, QMessageBox::Ok | QMessageBox::Cancel,
                               QMessageBox::Ok) == QMessageBox::Ok;
}

QString TQtDialogs::chooseSaveFile(QWidget* parent, const QString& suggestedName, const QString& filter) {
  // DontConfirmOverwrite keeps Qt from asking, so the question about replacing comes only from
  // ConfirmReplace, once, for the final name.
  return QFileDialog::getSaveFileName(parent, QString(), suggestedName, filter, nullptr,
                                      QFileDialog::DontConfirmOverwrite);
}

std::optional<std::uint32_t> TQtDialogs::chooseColor(QWidget* parent, std::uint32_t initial) {
  // Unpacks 0x00BBGGRR: 0x00336699 gives red 0x99, green 0x66, blue 0x33; bits above the blue byte
  // are ignored.
  const QColor start(int(initial & 0xFF), int((initial >> 8) & 0xFF), int((initial >> 16) & 0xFF));
  const QColor chosen = QColorDialog::getColor(start, parent);
  if (!chosen.isValid()) return std::nullopt;
  // Packs back the same way, so accepting the start colour unchanged returns initial without its
  // top byte.
  return std::uint32_t(chosen.red()) | std::uint32_t(chosen.green()) << 8 |
         std::uint32_t(chosen.blue()) << 16;
}

}  // namespace sorvane
