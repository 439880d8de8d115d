/*
 * Opens a real book window on a two-scheme book and checks the search panels it builds. The first
 * scheme has spec "*" and so gets a full-text panel ordered by hits; the second has no spec and
 * gets a hidden Null panel. open() writes the book, opens it on the desktop and keeps the window,
 * and box() and fulltext() then find the query combo box and the first panel by object name. The
 * tests type into the box, feed text as a viewer would and move the distance controls, then read
 * the search object, the status text and the window title.
 */
#include "app/searchpanel.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <string>
#include <vector>

#include "app/bookwindow.h"
#include "app/searchpanelrules.h"
#include "engine/multilingual.h"
#include "engine/search.h"
#include "render/textformatter.h"
#include "tests/app/appfixture.h"
#include "tests/support/bookmaker.h"

namespace sorvane {
namespace {

using test::TAppFixture;

// A full-text scheme first, then one without a spec.
const std::vector<std::u16string> kSearchBook = {
    u"<TREE n=\"目錄\" s=\"*\" t=\"卷,篇.\" />",
    u"<TREE n=\"篇目\" t=\"篇.\" />",
    u"<卷 t=\"卷一\">卷一",
    u"<篇 t=\"學而\">學而時習之</篇>",
    u"<篇 t=\"為政\">為政以德</篇>",
    u"</卷><卷 t=\"卷二\">卷二",
    u"<篇 t=\"八佾\">八佾舞於庭，學而</篇></卷>",
};

class SearchPanel : public TAppFixture {
 protected:
  // Must run first in every test: box() and fulltext() dereference window_ and fail with a null
  // window.
  TfrmData& open() {
    makeDesktop();
    bookwriter::BookOptions options;
    options.title = u"Search Book";
    bookwriter::makeBook(kSearchBook, options).writeTo(book("s.vdb"));
    window_ = desktop().OpenBookWindow(book("s.vdb"), QString());
    EXPECT_NE(window_, nullptr);
    return *window_;
  }
  // Dereferenced without a check, so the window must have a child named "edittofind".
  QComboBox& box() const { return *window_->findChild<QComboBox*>(QStringLiteral("edittofind")); }
  TfrmFulltext& fulltext() const {
    // Page 1 is the first TREE line, whose spec "*" makes it a full-text panel.
    auto* panel = window_->findChild<TfrmFulltext*>(QStringLiteral("thepanel1"));
    EXPECT_NE(panel, nullptr);
    return *panel;
  }

  TfrmData* window_ = nullptr;
};

TEST_F(SearchPanel, EachSchemePageGetsAPanelNamedAfterItsPageChosenByTheSpec) {
  TfrmData& window = open();
  TfrmFulltext& first = fulltext();
  ASSERT_NE(first.scheme, nullptr);
  // Spec "*" is the by-hit-count case, so the scheme runs in kByCount mode.
  EXPECT_EQ(first.scheme->mode, TSearchScheme::kByCount);
  EXPECT_EQ(window.ActivePanel(), &first);
  // The second TREE has no s attribute; an empty spec gives a Null panel that stays hidden.
  auto* second = window.findChild<TFrmNull*>(QStringLiteral("thepanel2"));
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->isHidden());
}

TEST_F(SearchPanel, TypingAQueryReportsTheHitsAndTheTimeInTheCaption) {
  TfrmData& window = open();
  // Setting the edit text alone runs the search: the query occurs in the first section and at the
  // end of the last one, hence two.
  box().setEditText(QStringLiteral("學而"));
  const TSearch& search = *fulltext().search();
  ASSERT_EQ(search.count(), 2);
  // Built with the same rule and the translated strings, so the check holds whatever the language
  // files say.
  const std::u16string outcome = HitOutcome(2, TranslateStr(u"found_hits"), TranslateStr(u"not_found"));
  EXPECT_EQ(window.StatusText.toStdU16String(), outcome);
  // Title, two spaces, seconds with exactly seven decimals, the escaped unit, a space and the
  // outcome, anchored at both ends.
  const QRegularExpression caption(
      QStringLiteral("^Search Book  \\d+\\.\\d{7}%1 %2$")
          .arg(QRegularExpression::escape(QString::fromStdU16String(TranslateStr(u"seconds"))),
               QRegularExpression::escape(QString::fromStdU16String(outcome))));
  EXPECT_TRUE(caption.match(window.windowTitle()).hasMatch()) << window.windowTitle().toStdString();

  // A cleared search leaves the bare title.
  box().setEditText(QString());
  // No seconds or outcome remain in the title.
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Search Book"));
}

TEST_F(SearchPanel, TextFromAViewerReplacesOrIsAppendedToTheQueryAndRunsIt) {
  open();
  TfrmFulltext& panel = fulltext();
  // Replacing sets the box text outright.
  panel.replacetofind(u"學");
  EXPECT_EQ(box().currentText(), QStringLiteral("學"));
  // A full-text query is not a dictionary query, so the text is joined with no space, and the
  // joined query is searched.
  panel.appendtofind(u"而");
  EXPECT_EQ(box().currentText(), QStringLiteral("學而"));
  EXPECT_EQ(panel.search()->count(), 2);
}

TEST_F(SearchPanel, TheDistanceRunsTheSearchAgainOnlyWhenItChanges) {
  open();
  TfrmFulltext& panel = fulltext();
  box().setEditText(QStringLiteral("學而"));
  const TSearch& search = *panel.search();
  // searchcounter counts runs, so each later step can tell whether a search ran.
  const std::int32_t runs = search.searchcounter();

  // Setting the scroll bar to the distance it already has must not start a run.
  panel.sbDistance->setValue(search.distance());
  EXPECT_EQ(search.searchcounter(), runs);

  // A new value runs exactly one search and sets both the distance and the wildcard gap to it. It
  // also writes the value back into the edit box.
  panel.sbDistance->setValue(5);
  EXPECT_EQ(search.searchcounter(), runs + 1);
  EXPECT_EQ(search.distance(), 5);
  EXPECT_EQ(search.wildcardgap(), 5);
  EXPECT_EQ(panel.editDistance->text(), QStringLiteral("5"));

  // A typed distance moves the scroll bar when it is a number and is ignored otherwise.
  panel.editDistance->setText(QStringLiteral("07"));
  // setText does not emit textEdited, so the signal is emitted by hand as if the person typed;
  // "07" is read as 7 and the box is rewritten as "7".
  emit panel.editDistance->textEdited(panel.editDistance->text());
  EXPECT_EQ(panel.sbDistance->value(), 7);
  EXPECT_EQ(panel.editDistance->text(), QStringLiteral("7"));
  panel.editDistance->setText(QStringLiteral("x"));
  // Text that is not a number leaves the scroll bar at 7.
  emit panel.editDistance->textEdited(panel.editDistance->text());
  EXPECT_EQ(panel.sbDistance->value(), 7);
}

}  // namespace
}  // namespace sorvane
