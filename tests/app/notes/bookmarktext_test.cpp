/*
 * Drives the bookmark-text dialog Tfrmbmtext through its buttons against a recording
 * TRecordingDialogs. It checks the colour the dialog reports after picks, the text after Clear,
 * typing and OK or Cancel, and that a settings file brings back the last size and position. Each
 * test builds its own dialog. The last test hands one TMemIniFile to two dialogs in turn, and the
 * first is destroyed before the second is made.
 */
#include "app/notes/bookmarktext.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <optional>

#include "engine/inifile.h"
#include "tests/app/appfixture.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

using test::TRecordingDialogs;

// Each case lists the picker's answers in order, and nullopt stands for a cancelled picker.
// "Another colour, then the first again" ends on the preset yet still counts as changed, so
// ColorChanged is not a comparison of the final colour with the preset.
TEST(BookmarkText, TheColourCountsAsChangedOnlyWhenAnotherOneIsChosen) {
  struct Case {
    const char* what;
    std::vector<std::optional<std::uint32_t>> choices;
    std::uint32_t color;
    bool changed;
  };
  const std::uint32_t preset = 0xFF0000;
  const std::vector<Case> cases = {
      {"cancelled", {std::nullopt}, preset, false},
      {"the same colour again", {preset}, preset, false},
      {"another colour", {0x00FF7F}, 0x00FF7F, true},
      {"another colour, then the first again", {0x00FF7F, preset}, preset, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TRecordingDialogs dialogs;
    Tfrmbmtext dialog(dialogs);
    dialog.SetColor(preset);
    std::vector<std::uint32_t> offered;
    for (const std::optional<std::uint32_t>& choice : c.choices) {
      offered.push_back(dialog.Color());
      dialogs.chosenColor = choice;
      dialog.findChild<QPushButton*>(QStringLiteral("btnColor"))->click();
    }
    EXPECT_EQ(dialogs.initialColors, offered);
    EXPECT_EQ(dialog.Color(), c.color);
    EXPECT_EQ(dialog.ColorChanged(), c.changed);
  }
}

TEST(BookmarkText, OkReturnsTheTextAndClearEmptiesIt) {
  TRecordingDialogs dialogs;
  Tfrmbmtext dialog(dialogs);
  dialog.SetText(QStringLiteral("舊的\tnote"));
  dialog.findChild<QPushButton*>(QStringLiteral("btnClear"))->click();
  EXPECT_EQ(dialog.Text(), QString());
  // exec() runs its own event loop, so the typing and the OK click are queued with a zero-delay
  // timer to run inside that loop.
  QTimer::singleShot(0, &dialog, [&] {
    dialog.findChild<QPlainTextEdit*>(QStringLiteral("memo"))
        ->insertPlainText(QStringLiteral("第一行\n第二行"));
    dialog.findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_EQ(dialog.Text(), QStringLiteral("第一行\n第二行"));
  QTimer::singleShot(0, dialog.findChild<QPushButton*>(QStringLiteral("btnCancel")), &QPushButton::click);
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

TEST(BookmarkText, ReopensWhereAndAsLargeAsItWasClosedLast) {
  test::TempFolder folder;
  TMemIniFile settings(folder / "sorvane3.ini");
  TRecordingDialogs dialogs;
  QPoint closedAt;
  {
    Tfrmbmtext dialog(dialogs, &settings);
    dialog.show();
    dialog.setGeometry(QRect(130, 120, 420, 230));
    // pos() includes the window frame, so it can differ from the 130,120 given to setGeometry; the
    // reopened dialog is compared with this value instead.
    closedAt = dialog.pos();
  }
  // Leaving the block destroys the dialog, and by then the width is expected in section frmbmtext.
  EXPECT_EQ(settings.ReadInteger(u"frmbmtext", u"width", 0), 420);
  {
    Tfrmbmtext dialog(dialogs, &settings);
    EXPECT_EQ(dialog.size(), QSize(420, 230));
    EXPECT_EQ(dialog.pos(), closedAt);
  }
}

}  // namespace
}  // namespace sorvane
