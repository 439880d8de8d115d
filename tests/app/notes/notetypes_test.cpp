/*
 * Tests the note-type chooser dialog: its message label, that all four kinds start ticked, and
 * that each box stays as the previous run left it, whether that run was accepted or cancelled.
 */
#include "app/notes/notetypes.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace sorvane {
namespace {

// Runs the dialog modally; while it is open, unticks the boxes named and presses the button named.
int run(Tfrmnotes& dialog, std::vector<const char*> untick, const char* press) {
  // The zero timer fires inside exec's loop, after the dialog is open, so the clicks reach the
  // shown dialog.
  QTimer::singleShot(0, &dialog, [&dialog, untick, press] {
    for (const char* box : untick) dialog.findChild<QCheckBox*>(QString::fromLatin1(box))->setChecked(false);
    dialog.findChild<QPushButton*>(QString::fromLatin1(press))->click();
  });
  return dialog.exec();
}

TEST(NoteTypes, EveryKindStartsTickedAndABoxStaysAsLeftEvenAfterCancel) {
  Tfrmnotes dialog;
  dialog.SetMessage(QStringLiteral("Import which notes?"));
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("lblmessage"))->text(),
            QStringLiteral("Import which notes?"));
  EXPECT_EQ(dialog.Kinds(), TNoteKinds{});
  EXPECT_EQ(TNoteKinds{}, (TNoteKinds{true, true, true, true}));

  EXPECT_EQ(run(dialog, {"cbmarkers"}, "btncancel"), QDialog::Rejected);
  EXPECT_EQ(run(dialog, {"cbnotes"}, "btnok"), QDialog::Accepted);
  // Markers stay unticked from the cancelled run and notes from the accepted one, while the other
  // two keep their start.
  EXPECT_EQ(dialog.Kinds(),
            (TNoteKinds{.bookmarks = true, .markers = false, .userLinks = true, .textNotes = false}));
}

}  // namespace
}  // namespace sorvane
