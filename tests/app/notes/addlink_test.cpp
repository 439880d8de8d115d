/*
 * Tests how a typed link is checked and taken. CheckBookLink resolves a link against this book, or
 * against another book that the book pool opens from the program folder, and returns the link to
 * store or an empty string to refuse it. Tfrmaddlink uses that check when OK is pressed: a refused
 * book link keeps the dialog open with a warning. The dialog also opens on the kind of link it is
 * given and offers Delete. The fixture creates the pool over a temporary folder, writes two books
 * and a non-book file there, opens "home", and frees the pool when each test ends.
 */
#include "app/notes/addlink.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "engine/textcodec.h"
#include "engine/vdb.h"
#include "engine/vdbpool.h"
#include "tests/support/bookmaker.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

// This book ("home") and another ("other") in the program folder, where the book pool finds books named in
// links, and a file there that is no book.
class AddLink : public ::testing::Test {
 protected:
  // The pool is created over the temporary folder so that a "name?" prefix in a link is looked up
  // as name.vdb in that folder.
  AddLink() {
    createdatabasepool(TBookPoolOptions{folder_.path()});
    bookwriter::makeBook(std::vector<std::u16string>{u"<PN id=p1><首 id=jys>靜夜思</首>", u"床前明月光",
                                                     u"<首 id=chunwang>春望</首>"},
                         options("home"))
        .writeTo(folder_ / "home.vdb");
    bookwriter::makeBook(std::vector<std::u16string>{u"<PN id=q1><節 id=xyz>學而</節>"}, options("other"))
        .writeTo(folder_ / "other.vdb");
    // A file with a book's name but arbitrary content, so "broken?xyz" has to be refused when the
    // file fails to open as a book.
    test::writeBytes(folder_ / "broken.vdb", std::vector<std::uint8_t>(300, 0x5A));
    book_ = TSorvaneDB::Create(folder_ / "home.vdb");
  }
  ~AddLink() override { freedatabasepool(); }

  static bookwriter::BookOptions options(std::string identifier) {
    bookwriter::BookOptions options;
    options.identifier = std::move(identifier);
    return options;
  }

  test::TempFolder folder_;
  std::unique_ptr<TSorvaneDB> book_;
};

// "$_;" is replaced by the selected text: typed "other?$_;" with "XYZ" selected gives "other?XYZ".
// Naming this book is dropped ("home?jys" is stored as "jys"). A name that is empty, missing, not
// a book, or a book lacking the id makes the link refused. An id that exists only in another book
// is refused as well.
TEST_F(AddLink, ABookLinkIsTakenOnlyWhereItsIdLeadsAndNamesThisBookByTheIdAlone) {
  struct Case {
    const char16_t* typed;
    const char16_t* selected;
    const char16_t* link;  // empty: refused
  };
  const std::vector<Case> cases = {
      {u"jys", u"", u"jys"},
      {u"JYS", u"", u"JYS"},  // the book tries the id in lower case as well
      {u"p1#1", u"", u"p1#1"},
      {u"nowhere", u"", u""},
      {u"", u"", u""},
      {u"$_;", u"chunwang", u"chunwang"},
      {u"home?jys", u"", u"jys"},
      {u"home?nowhere", u"", u""},
      {u"other?xyz", u"", u"other?xyz"},
      {u"other?$_;", u"XYZ", u"other?XYZ"},
      {u"other?jys", u"", u""},
      {u"missing?xyz", u"", u""},
      {u"broken?xyz", u"", u""},
      {u"?jys", u"", u""},
  };
  // The pool count before the loop, so every case can be shown to give back any book it opened for
  // the check.
  const std::int32_t pooled = pooledcount();
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.typed));
    EXPECT_EQ(utf16ToUtf8(CheckBookLink(*book_, c.typed, c.selected)), utf16ToUtf8(c.link));
    // A book opened for the check is given back.
    EXPECT_EQ(pooledcount(), pooled);
  }
}

// Widgets are found by object name and dereferenced without a null check, so a renamed widget
// makes the test crash rather than fail.
class AddLinkDialog : public AddLink {
 protected:
  template <class T>
  T& part(Tfrmaddlink& dialog, const char* name) {
    return *dialog.findChild<T*>(QString::fromLatin1(name));
  }
  void press(Tfrmaddlink& dialog, const char* name) { part<QPushButton>(dialog, name).click(); }
};

// Setting the selected text before open() makes the dialog start on the book-link radio button.
// Pressing OK with a link that CheckBookLink refuses leaves the dialog visible with the warning
// shown.
TEST_F(AddLinkDialog, AnInvalidBookLinkKeepsTheDialogOpenWithAWarningUntilTheLinkChanges) {
  Tfrmaddlink dialog(*book_);
  dialog.SetSelectedText(QStringLiteral("靜夜思"));
  dialog.open();
  EXPECT_TRUE(part<QRadioButton>(dialog, "rblink").isChecked());
  QLabel& warning = part<QLabel>(dialog, "lblwarning");
  QLineEdit& link = part<QLineEdit>(dialog, "editlink");
  EXPECT_TRUE(warning.isHidden());
  link.setText(QStringLiteral("other?nowhere"));
  press(dialog, "btnok");
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_FALSE(warning.isHidden());
  link.setText(QStringLiteral("other?xyz"));
  // Editing the link hides the warning at once, before OK is pressed again.
  EXPECT_TRUE(warning.isHidden());
  press(dialog, "btnok");
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Link(), QStringLiteral("other?xyz"));
  EXPECT_EQ(dialog.LinkKind(), Tfrmaddlink::kBookLink);
}

// An external link is not checked against books, and "$_;" in it stays literal. Only an empty
// address is refused, and that refusal shows no warning.
TEST_F(AddLinkDialog, AnExternalLinkIsTakenAsTypedButNotEmpty) {
  Tfrmaddlink dialog(*book_);
  dialog.open();
  part<QRadioButton>(dialog, "rburl").setChecked(true);
  press(dialog, "btnok");
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(part<QLabel>(dialog, "lblwarning").isHidden());
  part<QLineEdit>(dialog, "editurl").setText(QStringLiteral("https://example.org/$_;"));
  press(dialog, "btnok");
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Link(), QStringLiteral("https://example.org/$_;"));
  EXPECT_EQ(dialog.LinkKind(), Tfrmaddlink::kExternalLink);
}

// The dialog opens on the radio button and focused edit for whichever link was set. ShowDelete
// reveals the Delete button, which closes the dialog with kDeleteResult rather than Accepted.
TEST_F(AddLinkDialog, AnEditedLinkOpensOnItsKindAndCanBeDeleted) {
  struct Case {
    const char* what;
    QString bookLink, externalLink;
    const char* checked;
    const char* focused;
  };
  const std::vector<Case> cases = {
      {"a book link", QStringLiteral("jys"), QString(), "rblink", "editlink"},
      {"an external link", QString(), QStringLiteral("notes.txt"), "rburl", "editurl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tfrmaddlink dialog(*book_);
    dialog.SetBookLink(c.bookLink);
    dialog.SetExternalLink(c.externalLink);
    dialog.ShowDelete();
    dialog.open();
    EXPECT_TRUE(part<QRadioButton>(dialog, c.checked).isChecked());
    EXPECT_EQ(dialog.focusWidget(), &part<QLineEdit>(dialog, c.focused));
    EXPECT_FALSE(part<QPushButton>(dialog, "btnDelete").isHidden());
    press(dialog, "btnDelete");
    EXPECT_EQ(dialog.result(), Tfrmaddlink::kDeleteResult);
    EXPECT_FALSE(dialog.isVisible());
  }
}

}  // namespace
}  // namespace sorvane
