/*
 * Tests the one-line text form of a note list: SaveNotes writes each key, optionally followed by
 * its note as fixed-width hex fields and escaped text, and LoadNotes reads such lines back. Edge
 * cases are checked through the `describe` rendering, the bulk load is compared with a
 * line-by-line replay, and a very large input is loaded.
 */
#include "engine/notes.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/widestrings.h"

namespace sorvane {
namespace {

// Renders each entry as its key, plus "(Length,Attr,Text)" when it holds a note, so two lists
// compare as plain strings.
std::string describe(const TNotes& notes) {
  std::string out;
  for (std::int32_t i = 0; i < notes.getcount(); ++i) {
    out += std::to_string(notes.get(i));
    if (const TNote* n = notes.getnote(i))
      out.append("(")
          .append(std::to_string(n->Length))
          .append(",")
          .append(std::to_string(n->Attr))
          .append(",")
          .append(n->Text.begin(), n->Text.end())
          .append(")");
    out += " ";
  }
  return out;
}

TEST(Notes, LineFormatRoundTrip) {
  TNotes notes;
  auto note = std::make_unique<TNote>();
  note->Length = 3;
  note->Attr = 255;
  note->Text = u"a\tb";
  notes.AddObject(120, std::move(note));
  auto rare = std::make_unique<TNote>();
  rare->Length = -1;
  rare->Text = u"\U00020000 line\r\nbreak \\n lone\rcr";
  notes.AddObject(7, std::move(rare));
  notes.add(9);

  TWideStringList lines;
  SaveNotes(notes, lines);
  // Length 3 and Attr 255 become eight uppercase hex digits each (00000003, 000000FF), and the tab
  // is written as the two characters backslash and t.
  EXPECT_EQ(lines.Get(0), u"120=00000003000000FF|a\\tb");
  // Length -1 is written as its 32-bit pattern FFFFFFFF; only the prefix is checked, leaving the
  // escaping of the line breaks and the astral character to the round trip below.
  EXPECT_EQ(lines.Get(1).substr(0, 19), u"7=FFFFFFFF00000000|");
  // A key without a note still keeps its "=".
  EXPECT_EQ(lines.Get(2), u"9=");

  TNotes back;
  LoadNotes(back, lines);
  EXPECT_EQ(describe(back), describe(notes));
  EXPECT_EQ(back.getnote(1)->Text, u"\U00020000 line\r\nbreak \\n lone\rcr");
  // Loading fills Position from the line's key.
  EXPECT_EQ(back.getnote(0)->Position, 120);
}

TEST(Notes, LoadsEveryKindOfLine) {
  struct Case {
    const char* name;
    std::vector<std::u16string_view> lines;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"valid", {u"120=00000003000000FF|hello"}, "120(3,255,hello) "},
      {"missing bar", {u"120=00000003000000FFhello"}, "120(3,255,hello) "},
      {"key and equals", {u"120="}, "120 "},
      {"bare key", {u"120"}, "120 "},
      {"key not a number", {u"abc=00000003000000FF|x", u"12a", u"", u"-1=00000001000000FF|x", u"-1"}, ""},
      {"repeated key replaces", {u"5=00000001000000FF|a", u"5=00000002000000FF|b"}, "5(2,255,b) "},
      {"equals drops the note", {u"5=00000001000000FF|a", u"5="}, "5 "},
      {"bare key keeps the note", {u"5=00000001000000FF|a", u"5"}, "5(1,255,a) "},
      {"short and bad hex", {u"4=12", u"6=zzzzzzzz0000000A|t"}, "4(18,0,) 6(0,10,t) "},
      {"keys beyond 32 bits", {u"4294967296=00000001000000FF|x", u"99999999999999999999"}, ""},
      {"sorted", {u"30", u"10", u"20="}, "10 20 30 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TNotes notes;
    // Sorted, so the expected strings list keys in ascending order, as the "sorted" case shows.
    notes.setsorted(true);
    TWideStringList lines;
    for (auto line : c.lines) lines.Add(line);
    LoadNotes(notes, lines);
    EXPECT_EQ(describe(notes), c.expected);
  }
}

// The load replays lines in bulk; it must give exactly what adding them one by one gives.
void loadOneByOne(TNotes& notes, const TWideStringList& lines) {
  // A parsed note replaces any entry at its key, "key=" adds an entry without a note, and a bare
  // key goes through add, which keeps an existing note.
  for (int i = 0; i < lines.GetCount(); ++i) {
    std::int32_t key;
    std::unique_ptr<TNote> note;
    if (!parseNoteLine(lines.Get(i), key, note)) continue;
    if (note) {
      const std::int32_t old = notes.indexof(key);
      if (old >= 0) notes.Delete(old);
      notes.AddObject(key, std::move(note));
    } else if (lines.Get(i).find(u'=') != std::u16string::npos) {
      notes.AddObject(key, nullptr);
    } else {
      notes.add(key);
    }
  }
}

// Keys 0 to 7 repeat often within 60 lines, so every mix of replace, drop and keep occurs under
// both orderings and both duplicate modes.
TEST(Notes, BulkLoadEqualsLineByLineInEveryMode) {
  std::mt19937 rng(11);
  for (bool sorted : {true, false}) {
    for (TDuplicates mode : {TDuplicates::dupIgnore, TDuplicates::dupAccept}) {
      for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(testing::Message() << sorted << int(mode) << round);
        TWideStringList lines;
        for (int i = 0; i < 60; ++i) {
          const std::u16string key = std::u16string(1, char16_t(u'0' + rng() % 8));
          const int kind = rng() % 3;
          lines.Add(kind == 0   ? key
                    : kind == 1 ? key + u"="
                                : key + u"=0000000100000002|" + char16_t(u'a' + i % 26));
        }
        TNotes bulk, single;
        for (TNotes* n : {&bulk, &single}) {
          n->setsorted(sorted);
          n->Duplicates = mode;
          // A note already present before the load checks how loaded lines meet existing entries.
          n->AddObject(3, std::make_unique<TNote>());
        }
        LoadNotes(bulk, lines);
        loadOneByOne(single, lines);
        ASSERT_EQ(describe(bulk), describe(single));
      }
    }
  }
}

TEST(Notes, AMillionHostileLinesLoad) {
  TWideStringList lines;
  for (int i = 0; i < 1000000; ++i) {
    // 7919 shares no factor with 600000, so the first 600000 values of i give every key once, and
    // the remaining 400000 lines repeat keys.
    const std::string key = std::to_string((std::int64_t(i) * 7919) % 600000);
    std::u16string line(key.begin(), key.end());
    line += u"=7FFFFFFF80000000|x";
    lines.Add(line);
  }
  // The last line for key 5 carries 1<<20 characters and replaces the earlier note for that key.
  lines.Add(u"5=00000001000000FF|" + std::u16string(1 << 20, u'長'));
  TNotes notes;
  notes.setsorted(true);
  LoadNotes(notes, lines);
  EXPECT_EQ(notes.getcount(), 600000);
  EXPECT_EQ(notes.getnote(notes.indexof(5))->Text.size(), 1u << 20);
  // Key 0 comes from i = 0; hex 7FFFFFFF is the largest int32, and 80000000 reads back as the
  // smallest.
  EXPECT_EQ(notes.getnote(0)->Length, 0x7FFFFFFF);
  EXPECT_EQ(notes.getnote(0)->Attr, std::int32_t(0x80000000u));
}

}  // namespace
}  // namespace sorvane
