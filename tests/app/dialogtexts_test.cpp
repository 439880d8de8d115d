// The small dialogs of a book window take their texts from the language file's section of their own name.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <functional>
#include <memory>

#include "app/bookwindow/gotoline.h"
#include "app/bookwindow/picturewindow.h"
#include "app/notes/addlink.h"
#include "app/notes/bookmarktext.h"
#include "app/notes/favoritesdialog.h"
#include "app/notes/notetypes.h"
#include "engine/multilingual.h"
#include "engine/vdb.h"
#include "render/textviewer.h"
#include "tests/app/appfixture.h"
#include "tests/render/recordinghost.h"
#include "tests/support/bookmaker.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

// The text of a button or a label; empty for anything else.
QString textOf(const QObject* part) {
  // qobject_cast gives null for a null part or for a part of another type, so a missing child
  // yields an empty string and the check below fails instead of crashing.
  if (const auto* button = qobject_cast<const QAbstractButton*>(part)) return button->text();
  if (const auto* label = qobject_cast<const QLabel*>(part)) return label->text();
  return QString();
}

TEST(DialogTexts, EachDialogTakesItsTextsFromItsOwnSection) {
  test::TempFolder folder;
  bookwriter::makeBook(std::vector<std::u16string>{u"學而"}, {}).writeTo(folder / "a.vdb");
  const std::unique_ptr<TSorvaneDB> book = TSorvaneDB::Create(folder / "a.vdb");
  test::TRecordingDialogs dialogs;
  test::RecordingHost host;
  TTextViewer viewer(host);
  struct Languages {
    // Loading inside a local struct ties FreeLanguages to this scope, so the language tables are
    // released even when an ASSERT returns early.
    Languages() { LoadLanguages(u"lang_zh-TW.ini", SORVANE_RESOURCES_DIR, SORVANE_RESOURCES_DIR); }
    ~Languages() { FreeLanguages(); }
  } languages;
  // Index 1 picks the second loaded language, and the assert confirms its id is 1028 before any
  // text is compared.
  SelectLanguage(1);
  ASSERT_EQ(CurrentLanguageId(), 1028);

  struct Case {
    std::function<std::unique_ptr<QWidget>()> make;
    const char* part;
    QString text;
  };
  // Each case builds a fresh dialog, names one child by its object name, and gives the text
  // expected from that dialog's section.
  const std::vector<Case> cases = {
      {[&] { return std::make_unique<TfrmImage>(QImage(), dialogs); }, "btnSaveAs",
       QStringLiteral("另存新檔(&A)")},
      {[&] { return std::make_unique<Tfrmbmtext>(dialogs); }, "btnColor", QStringLiteral("顏色")},
      {[&] { return std::make_unique<TfrmAddfavor>(); }, "btnCancel", QStringLiteral("關閉")},
      {[&] { return std::make_unique<Tfrmnotes>(); }, "cbnotes", QStringLiteral("旁註")},
      {[&] { return std::make_unique<Tfrmaddlink>(*book); }, "lblwarning", QStringLiteral("無效的連結！")},
      {[&] { return std::make_unique<TfrmGotoline>(dialogs, *book, viewer); }, "bGotoline",
       QStringLiteral("前往")},
  };
  for (const Case& c : cases) {
    // Built inside the loop, so each dialog is destroyed before the next one is made.
    const std::unique_ptr<QWidget> dialog = c.make();
    SCOPED_TRACE(dialog->objectName().toStdString());
    // findChild searches all descendants, so a part nested in a layout or group box is still
    // found.
    EXPECT_EQ(textOf(dialog->findChild<QObject*>(QString::fromLatin1(c.part))), c.text);
  }

  // Each dialog's title is the language's too.
  EXPECT_EQ(Tfrmbmtext(dialogs).windowTitle(), QStringLiteral("書籤文字"));
  EXPECT_EQ(Tfrmnotes().windowTitle(), QStringLiteral("筆記種類"));
  EXPECT_EQ(Tfrmaddlink(*book).windowTitle(), QStringLiteral("自訂超連結"));
  EXPECT_EQ(TfrmGotoline(dialogs, *book, viewer).windowTitle(), QStringLiteral("跳至行"));
  // The help's line break reaches the label as one.
  const QString help = Tfrmaddlink(*book).findChild<QLabel*>(QStringLiteral("lblhelp"))->text();
  EXPECT_TRUE(help.startsWith(QStringLiteral("連到書中的連結")));
  // The check for a real newline between the two sentences shows that the help's line break
  // arrives as one character, not as literal text.
  EXPECT_TRUE(help.contains(QStringLiteral("文字。\n外部連結")));
  const QString gotohelp =
      TfrmGotoline(dialogs, *book, viewer).findChild<QLabel*>(QStringLiteral("lblgotohelp"))->text();
  EXPECT_TRUE(gotohelp.startsWith(QStringLiteral("輸入行號")));
  EXPECT_TRUE(gotohelp.contains(QStringLiteral("id。\n在某冊")));
}

}  // namespace
}  // namespace sorvane
