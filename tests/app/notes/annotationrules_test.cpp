/*
 * Tests the annotation rules that run without a window: marking a selection, the span a user link
 * covers, toggling and editing bookmarks, typing notes into consecutive lines, and the favourites
 * menu. The fixture lays out a small book in a TTextFormatter and renders every slot. It hands the
 * formatter the marker and link lists, so the tests change a TNotes list, repaint, and read the HL
 * and LINK tags out of the rendered slot text. Page positions passed to the rules are one above
 * the book offsets the lists store as keys.
 */
#include "app/notes/annotationrules.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/inifile.h"
#include "engine/notes.h"
#include "render/textformatter.h"
#include "tests/render/formatterbook.h"

namespace sorvane {
namespace {

using test::u8;

// The pieces of a rendered line that a marker (or a hit) colours.
std::vector<std::string> highlighted(std::u16string_view text) {
  // Each "<HL " opening is paired with the text after its '>' up to the next "</HL>". For example,
  // "<HL a>丙</HL><HL a>丁</HL>" gives {"丙", "丁"}. The tests below expect one piece per highlighted
  // character.
  std::vector<std::string> pieces;
  for (std::size_t at = text.find(u"<HL "); at != std::u16string_view::npos;
       at = text.find(u"<HL ", at + 1)) {
    const std::size_t start = text.find(u'>', at) + 1;
    pieces.push_back(u8(text.substr(start, text.find(u"</HL>", start) - start)));
  }
  return pieces;
}

// A page of four lines of text below a heading line, every slot rendered as a painted page is.
class AnnotationPage : public ::testing::Test {
 protected:
  // Slot 0 holds the heading, slots 1 to 3 the three short lines, and the 40-character line starts
  // at slot 4. Slot 3's twelve characters 子 to 亥 form one display line, which the link-span cases
  // rely on.
  AnnotationPage()
      : made_({u"<書>x</書>", u"甲乙丙丁戊己", u"庚辛壬癸", u"子丑寅卯辰巳午未申酉戌亥",
               std::u16string(40, u'字'), u"末行", u""}),
        page_(made_.book()) {
    // Sorted lists keep their keys ascending, so get(i) walks markers in page order as the first
    // test checks.
    markers_.setsorted(true);
    links_.setsorted(true);
    notes_.setsorted(true);
    bookmarks_.setsorted(true);
    // The formatter reads markers and links from these lists when it renders, so they are attached
    // before the first paint.
    page_.setnotelists(&markers_, &links_);
    paint();
  }
  void paint() {
    page_.FillLines(0, 20, false);
    for (std::int32_t i = 0; i <= page_.LastSlot(); ++i) page_.RenderSlot(i);
  }
  // A token's page position: the viewer counts one above the book.
  std::int32_t at(std::u16string_view token, int nth = 0) const { return made_.voffOf(token, nth) + 1; }
  std::int32_t voff(std::u16string_view token, int nth = 0) const { return made_.voffOf(token, nth); }
  std::int32_t painted() const { return page_.LastSlot(); }

  test::FormatterBook made_;
  TTextFormatter page_;
  TNotes markers_, links_, notes_, bookmarks_;
};

TEST_F(AnnotationPage, ASelectionOverThreeDisplayLinesMakesAMarkerOnEach) {
  // From 丙 in the middle of line 1 to 寅 in the middle of line 3 (not included).
  ASSERT_TRUE(MarkSelection(markers_, page_, at(u"丙"), at(u"寅"), 0x7FFFFF));
  ASSERT_EQ(markers_.getcount(), 3);
  const std::int32_t keys[] = {voff(u"丙"), voff(u"庚"), voff(u"子")};
  for (std::int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(markers_.get(i), keys[i]);
    EXPECT_EQ(markers_.get(i) + markers_.getnote(i)->Length, voff(u"寅"))
        << "each reaches the selection's end";
    EXPECT_EQ(markers_.getnote(i)->Attr, 0x7FFFFF);
  }
  paint();
  EXPECT_EQ(highlighted(page_.slot(1).Text), (std::vector<std::string>{"丙", "丁", "戊", "己"}));
  EXPECT_EQ(highlighted(page_.slot(2).Text), (std::vector<std::string>{"庚", "辛", "壬", "癸"}));
  EXPECT_EQ(highlighted(page_.slot(3).Text), (std::vector<std::string>{"子", "丑"}));
}

TEST_F(AnnotationPage, ASecondMarkerOnOneStartIsRefusedAndALineStartInsideALaterSelectionIsReplaced) {
  ASSERT_TRUE(MarkSelection(markers_, page_, at(u"庚"), at(u"壬"), 0x111111));
  EXPECT_FALSE(MarkSelection(markers_, page_, at(u"庚"), at(u"子"), 0x222222));
  ASSERT_EQ(markers_.getcount(), 1);
  EXPECT_EQ(markers_.getnote(0)->Attr, 0x111111);
  EXPECT_EQ(markers_.getnote(0)->Length, 2);
  EXPECT_TRUE(MarkerStartsAt(markers_, at(u"庚")));
  EXPECT_FALSE(MarkerStartsAt(markers_, at(u"辛")));

  ASSERT_TRUE(MarkSelection(markers_, page_, at(u"乙"), at(u"寅"), 0x333333));
  ASSERT_EQ(markers_.getcount(), 3);
  EXPECT_EQ(markers_.get(1), voff(u"庚"));
  EXPECT_EQ(markers_.getnote(1)->Attr, 0x333333);
  EXPECT_EQ(markers_.get(1) + markers_.getnote(1)->Length, voff(u"寅"));
  // A line whose first token alone is selected gets no marker of its own: the one above reaches it.
  markers_.clear();
  ASSERT_TRUE(MarkSelection(markers_, page_, at(u"辛"), at(u"丑"), 0x555555));
  EXPECT_EQ(markers_.getcount(), 1);
  paint();
  EXPECT_EQ(highlighted(page_.slot(3).Text), (std::vector<std::string>{"子"}));
  EXPECT_FALSE(MarkSelection(markers_, page_, at(u"甲"), at(u"甲"), 0x444444)) << "an empty selection";
}

// The span's key is the selection start minus one (a book offset). Its length is the selection
// length, cut at kMaxUserLink and at the end of the start's display line. For example, 辰 to the
// sixth 字 stops after 亥, which gives 8.
TEST_F(AnnotationPage, AUserLinkCoversAtMost16CharactersAndEndsWithItsDisplayLine) {
  struct Case {
    const char* what;
    std::int32_t selstart, selend;
    std::int32_t length;
  };
  const std::vector<Case> cases = {
      {"40 characters", at(u"字", 0), at(u"末"), kMaxUserLink},
      {"4 characters", at(u"字", 3), at(u"字", 7), 4},
      {"into the next line", at(u"辰"), at(u"字", 5), 8},  // 辰巳午未申酉戌亥
      {"from a line's last character", at(u"亥"), at(u"字", 1), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TUserLinkSpan span = UserLinkSpan(page_, c.selstart, c.selend);
    EXPECT_EQ(span.key, c.selstart - 1);
    EXPECT_EQ(span.length, c.length);
  }
  // As the page shows it: the link closes on its own line, the next line has none.
  PutUserLink(links_, UserLinkSpan(page_, at(u"辰"), at(u"字", 5)), 1, u"http://example.org");
  PutUserLink(links_, UserLinkSpan(page_, at(u"辰"), at(u"字", 5)), 0, u"p1");
  ASSERT_EQ(links_.getcount(), 1);
  EXPECT_EQ(links_.getnote(0)->Text, u"p1");
  paint();
  const std::u16string& line3 = page_.slot(3).Text;
  ASSERT_NE(line3.find(u"</LINK>"), std::u16string::npos);
  EXPECT_LT(line3.find(u"<LINK"), line3.find(u"辰"));
  EXPECT_GT(line3.find(u"</LINK>"), line3.find(u"亥"));
  EXPECT_EQ(page_.slot(4).Text.find(u"LINK"), std::u16string::npos);
}

// No bookmark adds one in the given colour without asking. A bookmark with empty text is removed
// without asking. A bookmark with text asks, and the answer chooses Removed or Kept.
TEST_F(AnnotationPage, RemovingABookmarkWithATextAsksFirst) {
  struct Case {
    const char* what;
    const char16_t* text;  // null: the line has no bookmark
    bool answer;
    TToggled result;
    bool asked;
  };
  const std::vector<Case> cases = {
      {"no bookmark", nullptr, true, TToggled::Added, false},
      {"a bookmark without a text", u"", false, TToggled::Removed, false},
      {"a text, and yes", u"重要", true, TToggled::Removed, true},
      {"a text, and no", u"重要", false, TToggled::Kept, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TNotes bookmarks;
    bookmarks.setsorted(true);
    if (c.text) bookmarks.AddObject(7, std::make_unique<TNote>(TNote{0, c.text, 0x00FF00, 7}));
    bool asked = false;
    const TToggled result = ToggleBookmark(bookmarks, 7, 0xFF0000, [&] {
      asked = true;
      return c.answer;
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(bookmarks.getcount(), result == TToggled::Removed ? 0 : 1);
    if (result == TToggled::Added) {
      EXPECT_EQ(NoteAt(bookmarks, 7)->Attr, 0xFF0000);
    }
  }
}

// The edit makes the bookmark with the caller's colour unless the dialog reports its colour as
// changed. The call returns false when the text is the same and the colour unchanged, meaning
// nothing was altered.
TEST_F(AnnotationPage, TheBookmarkDialogsOutcomeMakesOrChangesTheBookmark) {
  ASSERT_TRUE(ApplyBookmarkEdit(bookmarks_, 4, 0xFF0000, {u"新的", false, 0x00FF00}));
  EXPECT_EQ(NoteAt(bookmarks_, 4)->Text, u"新的");
  EXPECT_EQ(NoteAt(bookmarks_, 4)->Attr, 0xFF0000) << "the colour was not changed in the dialog";
  EXPECT_FALSE(ApplyBookmarkEdit(bookmarks_, 4, 0xFF0000, {u"新的", false, 0}));
  ASSERT_TRUE(ApplyBookmarkEdit(bookmarks_, 4, 0xFF0000, {u"新的", true, 0x00FF00}));
  EXPECT_EQ(NoteAt(bookmarks_, 4)->Attr, 0x00FF00);
}

// EnterTextNote stores the trimmed text on the given line and returns the next line to edit, or -1
// to close the editor. It returns -1 on the page's last painted line, and when whitespace-only
// text deletes the note. changed stays false when the stored text is unchanged, or when an empty
// box meets a line with no note.
TEST_F(AnnotationPage, TypingAndEnterAnnotatesConsecutiveLinesAndAnEmptiedBoxDeletes) {
  // The first colour becomes each note's Attr and the second its Length, as the loop below checks.
  const TNoteColours colours{0x808080, 0xFFFFFF};
  bool changed = false;
  EXPECT_EQ(EnterTextNote(notes_, page_, painted(), 1, u" 一 ", colours, changed), 2);
  EXPECT_TRUE(changed);
  EXPECT_EQ(EnterTextNote(notes_, page_, painted(), 2, u"二", colours, changed), 3);
  EXPECT_EQ(EnterTextNote(notes_, page_, painted(), 3, u"三", colours, changed), 4);
  ASSERT_EQ(notes_.getcount(), 3);
  for (std::int32_t line = 1; line <= 3; ++line) {
    SCOPED_TRACE(line);
    const TNote* note = NoteAt(notes_, line);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->Attr, 0x808080);
    EXPECT_EQ(note->Length, 0xFFFFFF);
  }
  EXPECT_EQ(NoteAt(notes_, 1)->Text, u"一") << "trimmed";
  // The same text again changes nothing; the page's last line closes the editor.
  EXPECT_EQ(EnterTextNote(notes_, page_, painted(), 2, u"二", colours, changed), 3);
  EXPECT_FALSE(changed);
  const std::int32_t last = page_.slot(painted() - 1).Line;
  EXPECT_EQ(EnterTextNote(notes_, page_, painted(), last, u"尾", colours, changed), -1);

  EXPECT_EQ(EnterTextNote(notes_, page_, painted(), 2, u"  ", colours, changed), -1);
  EXPECT_TRUE(changed);
  EXPECT_EQ(NoteAt(notes_, 2), nullptr);
  EXPECT_EQ(notes_.indexof(2), -1);
  EXPECT_EQ(EnterTextNote(notes_, page_, painted(), 2, u"", colours, changed), -1);
  EXPECT_FALSE(changed);
}

TEST(FavoritesMenu, ListsTheFavoritesUpToTheFirstKeyThatIsNoLine) {
  // An empty path keeps this ini only in memory; nothing here writes it out.
  TMemIniFile ini{std::filesystem::path{}};
  AddFavorite(ini, 12, u"學而");
  AddFavorite(ini, 30, u"為政");
  AddFavorite(ini, 12, u"學而第一");
  ini.WriteString(u"favorites", u"0", u"not a line");
  AddFavorite(ini, 40, u"after the end");
  const std::vector<TFavorite> menu = MenuFavorites(ini);
  EXPECT_EQ(menu, (std::vector<TFavorite>{{12, u"學而第一"}, {30, u"為政"}}));
}

}  // namespace
}  // namespace sorvane
