/*
 * Checks the observable behaviour of TWideStringList and TWideStringLists, one behaviour per test:
 * sorted insertion under each duplicates mode, binary search, case folding, index errors,
 * name=value access, comma and delimited text, line splitting, file encodings, change
 * notifications, sorting, capacity growth and ownership of sub-lists. The helpers copy a list's
 * texts or objects into vectors, so one equality check covers order and count at once. ErrorLog
 * turns each OnError report into a "message@index" string, which lets a test assert exactly which
 * misuse was reported. Each test builds its own lists, and the file tests work inside a
 * TempFolder.
 */
#include "engine/widestrings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

using ByteList = std::vector<std::uint8_t>;
using Texts = std::vector<std::u16string>;
using test::TempFolder;
using namespace std::string_literals;

// Reads through Get in index order, so comparing the result checks both the content and the order
// of the items.
Texts textsOf(const TWideStringList& list) {
  Texts texts;
  for (int i = 0; i < list.GetCount(); ++i) texts.push_back(list.Get(i));
  return texts;
}

// Does the same as textsOf for objects, which lets tests follow where each item moved when texts
// are set up to match their objects.
std::vector<std::intptr_t> objectsOf(const TWideStringList& list) {
  std::vector<std::intptr_t> objects;
  for (int i = 0; i < list.GetCount(); ++i) objects.push_back(list.GetObject(i));
  return objects;
}

// Adds one item at a time, so a Sorted list places each item by its own rules and applies its
// Duplicates mode to every item.
void addAll(TWideStringList& list, const Texts& texts) {
  for (const auto& t : texts) list.Add(t);
}

// Collects what a list reports, as "message@index".
struct ErrorLog {
  std::vector<std::string> reports;
  // Replaces any handler that was already set, and captures this, so the log must stay alive for
  // as long as the list can report through it.
  void attach(TWideStringList& list) {
    list.OnError = [this](std::string_view message, int index) {
      reports.push_back(std::string(message) + "@" + std::to_string(index));
    };
  }
};

// Renders the text with gtest's printer, so SCOPED_TRACE labels show non-ASCII and control
// characters readably.
std::string utf8(const std::u16string& s) {
  return ::testing::PrintToString(s);
}

TEST(WideStringList, SortedAddFollowsTheDuplicatesMode) {
  struct Case {
    TDuplicates mode;
    std::vector<int> indexes;  // returned by Add of "b", "a", "B", "c"
    Texts items;
    std::vector<std::string> reports;
  };
  // Traced for dupIgnore: "b" goes to 0, "a" goes to 0 before it, "B" folds equal to "b" and
  // returns that item's index 1, and "c" lands at 2. dupAccept puts "B" at 1, before the first
  // equal item, so "c" ends at 3. dupError gives the same list as dupAccept and also reports once
  // at index 1.
  const Case cases[] = {
      {TDuplicates::dupIgnore, {0, 0, 1, 2}, {u"a", u"b", u"c"}, {}},
      {TDuplicates::dupAccept, {0, 0, 1, 3}, {u"a", u"B", u"b", u"c"}, {}},
      {TDuplicates::dupError, {0, 0, 1, 3}, {u"a", u"B", u"b", u"c"}, {"Doublicate string@1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    TWideStringList list;
    ErrorLog log;
    log.attach(list);
    list.Duplicates = c.mode;
    list.setSorted(true);
    std::vector<int> indexes;
    // Add returns the index where the item ended up, not the count.
    for (const char16_t* s : {u"b", u"a", u"B", u"c"}) indexes.push_back(list.Add(s));
    EXPECT_EQ(indexes, c.indexes);
    EXPECT_EQ(textsOf(list), c.items);
    EXPECT_EQ(log.reports, c.reports);
  }
}

TEST(WideStringList, FindGivesTheFirstEqualItemOrTheInsertionPoint) {
  TWideStringList list;
  list.Duplicates = TDuplicates::dupAccept;
  list.setSorted(true);
  int index = -1;
  // On an empty list the insertion point is 0.
  EXPECT_FALSE(list.Find(u"x", index));
  EXPECT_EQ(index, 0);

  // Accepting duplicates, the search goes on to the first of the equal items.
  addAll(list, {u"b", u"d", u"d", u"d", u"f"});
  struct Case {
    std::u16string s;
    bool found;
    int index;
  };
  // "c" is missing and would go at 1, between "b" and the first "d". "d" finds index 1, the first
  // of the three equal items, not any one of them. "e" would go at 4, after the last "d".
  const Case cases[] = {{u"a", false, 0}, {u"b", true, 0},  {u"B", true, 0}, {u"c", false, 1},
                        {u"d", true, 1},  {u"e", false, 4}, {u"f", true, 4}, {u"g", false, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(utf8(c.s));
    EXPECT_EQ(list.Find(c.s, index), c.found);
    EXPECT_EQ(index, c.index);
  }
  // A list without duplicates stops at the equal item.
  list.Delete(2);
  // The list is now b, d, f.
  list.Delete(2);
  list.Duplicates = TDuplicates::dupIgnore;
  // The default comparison ignores case, so "D" finds "d".
  EXPECT_TRUE(list.Find(u"D", index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(list.Find(u"e", index));
  EXPECT_EQ(index, 2);
  // When case matters, "B" (0x42) orders before "b" (0x62), so the search misses and points at 0.
  list.CaseSensitive = true;
  EXPECT_FALSE(list.Find(u"B", index));
  EXPECT_EQ(index, 0);
}

TEST(WideStringList, CompareFoldsCaseByCodePointAndOrdersByCodeUnit) {
  struct Case {
    std::u16string a, b;
    int folded;  // sign of WideCompareText
    int exact;   // sign of WideCompareStr
  };
  // The exact column compares raw code units, so "abc" sorts after "ABC" because 'a' is 0x61 and
  // 'A' is 0x41. In the last case the folded texts differ at position 4, where 'ß' (0xDF) is
  // greater than 's'.
  const Case cases[] = {
      {u"abc", u"ABC", 0, 1},
      {u"a", u"B", -1, 1},
      {u"_", u"a", -1, -1},  // folding goes to lower case, so '_' sorts before letters
      {u"ab", u"abc", -1, -1},
      {u"ΣΑΣ", u"σας", 0, -1},                // final sigma folds to sigma
      {u"\U00010400", u"\U00010428", 0, -1},  // a supplementary pair folds too
      {u"\U00010428", u"\uFF41", -1, -1},     // code units: D801 < FF41
      {u"Straße", u"STRASSE", 1, 1},          // simple folding keeps ß
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf8(c.a) + " vs " + utf8(c.b));
    // Only the sign of a result is fixed, so the magnitudes are reduced to -1, 0 or 1 before
    // comparing.
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    EXPECT_EQ(sign(WideCompareText(c.a, c.b)), c.folded);
    // Swapping the arguments must flip the sign.
    EXPECT_EQ(sign(WideCompareText(c.b, c.a)), -c.folded);
    // A plain compare of two WideFoldText results must agree with WideCompareText, so folded
    // strings can serve as sort or lookup keys.
    EXPECT_EQ(sign(WideFoldText(c.a).compare(WideFoldText(c.b))), c.folded);
    EXPECT_EQ(sign(WideCompareStr(c.a, c.b)), c.exact);
  }
  // An unpaired high surrogate followed by 'A' must not stop the folding of the letter after it.
  const char16_t loneSurrogate[] = {0xD800, u'A', 0};
  const char16_t loneSurrogateLower[] = {0xD800, u'a', 0};
  EXPECT_EQ(WideCompareText(loneSurrogate, loneSurrogateLower), 0);
  EXPECT_EQ(WideFoldText(loneSurrogate), WideFoldText(loneSurrogateLower));
}

TEST(WideStringList, MisuseIsReportedAndNeverReachesOutsideTheItems) {
  TWideStringList list;
  ErrorLog log;
  log.attach(list);
  list.AddObject(u"a", 1);
  list.AddObject(u"b", 2);

  // An out-of-range Get returns an empty string and adds nothing to the log. Each call after it
  // reports exactly once, GetObject included, which gives 8 reports from 10 calls.
  EXPECT_EQ(list.Get(-1), u"");
  EXPECT_EQ(list.Get(2), u"");
  EXPECT_EQ(list.GetObject(2), 0);
  list.Put(2, u"x");
  list.PutObject(-1, 7);
  list.Delete(2);
  list.Exchange(0, 5);
  list.Insert(3, u"x");
  // The report comes before any change, so "a" is not lost.
  list.Move(0, 2);  // would delete "a" and then fail to insert it
  list.Move(-1, 0);
  EXPECT_EQ(log.reports,
            (std::vector<std::string>{"List index error@2", "List index error@2", "List index error@-1",
                                      "List index error@2", "List index error@5", "List index error@3",
                                      "List index error@2", "List index error@-1"}));
  EXPECT_EQ(textsOf(list), (Texts{u"a", u"b"}));
  EXPECT_EQ(objectsOf(list), (std::vector<std::intptr_t>{1, 2}));

  // A sorted list reports, then inserts and replaces all the same.
  log.reports.clear();
  // Each report carries index 0, even for Put(2, ...). Both operations still take effect, which
  // leaves z, a, 0.
  list.setSorted(true);
  list.Insert(0, u"z");
  list.Put(2, u"0");
  EXPECT_EQ(log.reports, (std::vector<std::string>{"Sorted list error@0", "Sorted list error@0"}));
  EXPECT_EQ(textsOf(list), (Texts{u"z", u"a", u"0"}));
}

TEST(WideStringList, MoveAndExchangeCarryTheObjects) {
  TWideStringList list;
  // Each object equals the item's starting index, so after a move the objects show where each text
  // came from.
  for (int i = 0; i < 4; ++i) list.AddObject(std::u16string(1, char16_t(u'a' + i)), i);
  // "a" is taken out and then inserted at 2 of the shorter list, giving b, c, a, d.
  list.Move(0, 2);
  EXPECT_EQ(textsOf(list), (Texts{u"b", u"c", u"a", u"d"}));
  EXPECT_EQ(objectsOf(list), (std::vector<std::intptr_t>{1, 2, 0, 3}));
  list.Exchange(0, 3);
  EXPECT_EQ(textsOf(list), (Texts{u"d", u"c", u"a", u"b"}));
  EXPECT_EQ(objectsOf(list), (std::vector<std::intptr_t>{3, 2, 0, 1}));
  list.Delete(1);
  EXPECT_EQ(textsOf(list), (Texts{u"d", u"a", u"b"}));
}

TEST(WideStringList, NameValueAccessKeepsItsQuirks) {
  TWideStringList list;
  addAll(list, {u"k=v=w", u"kv", u"Key=", u"=x", u"plain"});
  struct Case {
    int i;
    std::u16string name, value;
  };
  // The name runs up to the first '=', and the value takes everything after it, later '=' signs
  // included. An item without '=' has an empty name, and its value is the text without its first
  // character, so "kv" gives "v". Indexes out of range give two empty strings.
  const Case cases[] = {
      {0, u"k", u"v=w"}, {1, u"", u"v"}, {2, u"Key", u""}, {3, u"", u"x"},
      {4, u"", u"lain"}, {-1, u"", u""}, {9, u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.i);
    EXPECT_EQ(list.Names(c.i), c.name);
    EXPECT_EQ(list.ValueFromIndex(c.i), c.value);
  }
  // Name lookup ignores case. An empty name matches "=x" at 3 but not "kv", which also has an
  // empty Names result.
  EXPECT_EQ(list.IndexOfName(u"KEY"), 2);
  EXPECT_EQ(list.IndexOfName(u""), 3);
  EXPECT_EQ(list.IndexOfName(u"plain"), -1);  // an item without '=' has no name to match
  // Value lookup ignores case and compares the whole value. "Key=" is the first item whose value
  // is empty, and "plain" has no value to search.
  EXPECT_EQ(list.IndexOfValue(u"V=W"), 0);
  EXPECT_EQ(list.IndexOfValue(u""), 2);
  EXPECT_EQ(list.IndexOfValue(u"lain"), -1);

  list.setValueFromIndex(0, u"new");
  list.setValueFromIndex(1, u"y");   // no '=': the whole text was the name's absence
  list.setValueFromIndex(2, u"");    // an empty value deletes the item
  list.setValueFromIndex(-1, u"z");  // appends
  // Traced: index 0 keeps its name, "kv" becomes "=y", "Key=" is removed (which shifts "=x" and
  // "plain" up), and "=z" is appended.
  EXPECT_EQ(textsOf(list), (Texts{u"k=new", u"=y", u"=x", u"plain", u"=z"}));
}

TEST(WideStringList, CommaTextRoundTrips) {
  TWideStringList list;
  addAll(list, {u"a", u"b", u"c d", u"e\"f", u"g,h", u"\tx"});
  // An item is quoted only when it holds a space, a quote, a comma or a tab, and quotes inside it
  // are doubled. Plain items stay bare.
  const std::u16string text = u"a,b,\"c d\",\"e\"\"f\",\"g,h\",\"\tx\"";
  EXPECT_EQ(list.CommaText(), text);
  TWideStringList back;
  back.setCommaText(text);
  EXPECT_EQ(textsOf(back), textsOf(list));

  // An empty list gives an empty text. A single empty item must be written as "" so that it
  // differs from no items. With two empty items the lone comma is enough.
  TWideStringList edge;
  EXPECT_EQ(edge.CommaText(), u"");
  edge.Add(u"");
  EXPECT_EQ(edge.CommaText(), u"\"\"");
  edge.Add(u"");
  EXPECT_EQ(edge.CommaText(), u",");
}

TEST(WideStringList, SetCommaTextSplitsItems) {
  struct Case {
    std::u16string text;
    Texts items;
  };
  // Text that follows a closing quote starts a new item ("ab" then "cd"). Spaces split items as
  // commas do, and spaces around items are dropped. A leading comma yields an empty item, but a
  // trailing one does not. An unterminated quote takes the rest of the text.
  const Case cases[] = {
      {u"\"a b\",c", {u"a b", u"c"}},
      {u"\"ab\"cd,x", {u"ab", u"cd", u"x"}},
      {u"  a , b  ", {u"a", u"b"}},
      {u"a b", {u"a", u"b"}},
      {u"a,,b", {u"a", u"", u"b"}},
      {u",a", {u"", u"a"}},
      {u"a,", {u"a"}},
      {u"\"x\"\"y\",z", {u"x\"y", u"z"}},
      {u"\"unterminated, still", {u"unterminated, still"}},
      {u"a,b\0c"s, {u"a", u"b"}},  // a 0 character ends the text
      {u" \t ", {}},
      {u"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf8(c.text));
    TWideStringList list;
    // The "old" item must vanish in every case, so setCommaText replaces the list rather than
    // appending to it.
    list.Add(u"old");
    list.setCommaText(c.text);
    EXPECT_EQ(textsOf(list), c.items);
  }
}

TEST(WideStringList, DelimitedTextUsesDelimiterAndQuoteChar) {
  TWideStringList list;
  EXPECT_EQ(list.Delimiter(), u',');
  EXPECT_EQ(list.QuoteChar(), u'"');
  // After the change, "p,q" stays bare because ',' is no longer the delimiter, while "x;y" needs
  // quotes. "b c" is still quoted for its space.
  addAll(list, {u"a", u"b c", u"it's", u"x;y", u"p,q"});
  list.setDelimiter(u';');
  list.setQuoteChar(u'\'');
  EXPECT_EQ(list.getDelimitedText(), u"a;'b c';'it''s';'x;y';p,q");
  TWideStringList single;
  single.Add(u"");
  single.setQuoteChar(u'\'');
  EXPECT_EQ(single.getDelimitedText(), u"''");
  // The quote character inside the text is doubled and the whole text is wrapped.
  EXPECT_EQ(WideQuotedStr(u"a\"b", u'"'), u"\"a\"\"b\"");
}

TEST(WideStringList, SetTextStrBreaksAtEveryLineBreak) {
  struct Case {
    std::u16string text;
    Texts items;
  };
  // Only "\r\n" counts as one break, so "\n\r" ends "b" and then an empty item. \v, \f, U+2028 and
  // U+2029 break lines too. A break at the very end adds no empty item.
  const Case cases[] = {
      {u"a\r\nb\n\rc", {u"a", u"b", u"", u"c"}},
      {u"x\u2028", {u"x"}},
      {u"a\vb\fc\u2029d\re", {u"a", u"b", u"c", u"d", u"e"}},
      {u"a\n\nb", {u"a", u"", u"b"}},
      {u"a\r\r\nb", {u"a", u"", u"b"}},
      {u"\r\n", {u""}},
      {u"no break", {u"no break"}},
      {u"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf8(c.text));
    TWideStringList list;
    list.Add(u"old");
    list.SetTextStr(c.text);
    EXPECT_EQ(textsOf(list), c.items);
  }
  TWideStringList list;
  addAll(list, {u"a", u"", u"b"});
  // Every item, the last one included, is followed by "\r\n".
  EXPECT_EQ(list.GetTextStr(), u"a\r\n\r\nb\r\n");
  // The new text is a reference into the list that SetTextStr clears, and the result must still be
  // "a".
  list.SetTextStr(list.Get(0));  // its own item as the new text
  EXPECT_EQ(textsOf(list), Texts{u"a"});
}

TEST(WideStringList, LoadsEveryTextFileEncoding) {
  TempFolder folder;
  struct Case {
    const char* name;
    ByteList bytes;
    Texts items;
  };
  // FF FE selects UTF-16LE, and a trailing odd byte is dropped. FE FF selects UTF-16BE, and EF BB
  // BF selects UTF-8. Without a BOM, valid UTF-8 is read as UTF-8, and the CP950 bytes are
  // expected to decode as CP950. An empty file gives no items.
  const Case cases[] = {
      {"UTF-16LE", {0xFF, 0xFE, 'a', 0, '\r', 0, '\n', 0, 0x2D, 0x4E}, {u"a", u"中"}},
      {"UTF-16LE odd byte", {0xFF, 0xFE, 'a', 0, 'b'}, {u"a"}},
      {"UTF-16BE", {0xFE, 0xFF, 0x00, 0x41}, {u"A"}},
      {"UTF-8 BOM", {0xEF, 0xBB, 0xBF, 'a', '\n', 0xE4, 0xB8, 0xAD}, {u"a", u"中"}},
      {"UTF-8", {0xE4, 0xB8, 0xAD, '\r', '\n', 0xE6, 0x96, 0x87, '\r', '\n'}, {u"中", u"文"}},
      {"CP950", {0xA4, 0xA4, '\r', '\n', 0xA4, 0xE5}, {u"中", u"文"}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::writeBytes(folder / "list.txt", c.bytes);
    TWideStringList list;
    list.LoadFromFile(folder / "list.txt");
    EXPECT_EQ(textsOf(list), c.items);
  }

  // A stream is read from where it stands.
  std::istringstream in(std::string("skip\xFE\xFF\x00\x41", 8));
  // Moves past "skip", so the BOM check sees FE FF at the current position.
  in.seekg(4);
  TWideStringList list;
  list.LoadFromStream(in);
  EXPECT_EQ(textsOf(list), Texts{u"A"});

  // Unlike index misuse, a file that cannot be opened throws instead of reporting through OnError.
  EXPECT_THROW(list.LoadFromFile(folder / "missing.txt"), EEngineError);
}

TEST(WideStringList, SavesUtf16LeWithBomAndKeepsTheOldFileOnFailure) {
  TempFolder folder;
  TWideStringList list;
  addAll(list, {u"a", u"中"});
  // Each line is the item followed by CR LF, stored as 16-bit little-endian units after the BOM.
  // U+4E2D becomes 2D 4E.
  const ByteList expected = {0xFF, 0xFE, 'a', 0, '\r', 0, '\n', 0, 0x2D, 0x4E, '\r', 0, '\n', 0};
  list.SaveToFile(folder / "list.txt");
  EXPECT_EQ(test::readBytes(folder / "list.txt"), expected);
  std::ostringstream out;
  list.SaveToStream(out);
  EXPECT_EQ(out.str(), std::string(expected.begin(), expected.end()));

  TWideStringList back;
  back.LoadFromFile(folder / "list.txt");
  EXPECT_TRUE(back.Equals(list));

  // The save cannot take the place of a folder that holds a file.
  std::filesystem::create_directory(folder / "busy");
  test::writeBytes(folder / "busy" / "kept", {'k'});
  EXPECT_THROW(list.SaveToFile(folder / "busy"), EEngineError);
  EXPECT_EQ(test::readBytes(folder / "busy" / "kept"), ByteList{'k'});
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"busy", "list.txt"}));
}

TEST(WideStringList, SaveToFileAnsiWritesCp950Lines) {
  TempFolder folder;
  TWideStringList list;
  // In CP950, "中文" is A4 A4 A4 E5. The line break inside "a\nb" splits it into two lines on disk.
  // "é" has no mapping and is written as '?'.
  addAll(list, {u"中文", u"a\nb", u"é"});
  list.SaveToFileAnsi(folder / "ansi.txt");
  EXPECT_EQ(test::readBytes(folder / "ansi.txt"), (ByteList{0xA4, 0xA4, 0xA4, 0xE5, '\r', '\n', 'a', '\r',
                                                            '\n', 'b', '\r', '\n', '?', '\r', '\n'}));
  TWideStringList back;
  back.LoadFromFile(folder / "ansi.txt");
  EXPECT_EQ(textsOf(back), (Texts{u"中文", u"a", u"b", u"?"}));
}

TEST(WideStringList, ChangeNotificationsAreBracketed) {
  TWideStringList list;
  std::string events;
  // '<' marks the notification before a change and '>' the one after it.
  list.OnChanging = [&](TWideStringList&) { events += '<'; };
  list.OnChange = [&](TWideStringList& sender) {
    EXPECT_EQ(&sender, &list);
    events += '>';
  };
  list.Add(u"a");
  list.PutObject(0, 5);
  // Add and PutObject each produce one bracketed pair.
  EXPECT_EQ(events, "<><>");

  events.clear();
  list.SetTextStr(u"x\ny\nz");
  list.setCommaText(u"p,q");
  // A whole-text replacement notifies once, however many items it adds.
  EXPECT_EQ(events, "<><>");

  events.clear();
  // Nested updates hold back notifications until the outermost EndUpdate, which sends one pair for
  // everything. Add("c") then gives the second pair.
  list.BeginUpdate();
  list.BeginUpdate();
  list.Add(u"b");
  list.EndUpdate();
  list.Delete(0);
  list.EndUpdate();
  list.EndUpdate();  // unbalanced: ignored
  list.Add(u"c");
  EXPECT_EQ(events, "<><>");

  events.clear();
  TWideStringList empty;
  empty.OnChange = list.OnChange;
  // Clearing a list that is already empty sends no notification.
  empty.Clear();
  EXPECT_EQ(events, "");
}

TEST(WideStringList, SortOrdersByTextOrByObject) {
  TWideStringList list;
  addAll(list, {u"c", u"B", u"a", u"b"});
  // Without case sensitivity, "B" and "b" may come in either order, so only the two ends are
  // checked.
  list.Sort();
  EXPECT_EQ(list.Get(0), u"a");
  EXPECT_EQ(list.Get(3), u"c");
  list.CaseSensitive = true;
  list.Sort();
  // Code-unit order puts the upper-case 'B' before every lower-case letter.
  EXPECT_EQ(textsOf(list), (Texts{u"B", u"a", u"b", u"c"}));

  // Objects sort descending, also when they lie far apart.
  TWideStringList byObject;
  byObject.SortByObject = true;
  // The extremes check that the order holds even where the difference of two objects does not fit
  // in intptr_t.
  const std::vector<std::intptr_t> values = {1, INTPTR_MIN, 3, -1, INTPTR_MAX, 2};
  for (std::intptr_t v : values)
    byObject.AddObject(std::u16string{u'v', char16_t(u'0' + byObject.GetCount())}, v);
  byObject.setSorted(true);
  EXPECT_EQ(objectsOf(byObject), (std::vector<std::intptr_t>{INTPTR_MAX, 3, 2, 1, -1, INTPTR_MIN}));
  int index = -1;
  // Object 0 is missing and would go at 4, between 1 and -1.
  EXPECT_TRUE(byObject.FindObject(2, index));
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(byObject.FindObject(0, index));
  EXPECT_EQ(index, 4);
  // Text lookup still works when the list is ordered by object, and matching ignores case.
  EXPECT_EQ(byObject.IndexOf(u"V2"), 1);  // text look-up in a list that is not in text order
  // Object 100 would sort first, yet AddObject appends it at the end.
  EXPECT_EQ(byObject.AddObject(u"appended", 100), 6);

  // Sort and CustomSort leave a Sorted list alone.
  byObject.Put(0, u"zz");
  byObject.Sort();
  byObject.CustomSort([](TWideStringList&, int, int) { return -1; });
  EXPECT_EQ(byObject.Get(0), u"zz");
}

TEST(WideStringList, SortsMatchAPlainSort) {
  std::mt19937 random(20240601);
  std::uniform_int_distribution<int> letter(0, 5), length(0, 3);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    Texts texts;
    for (int n = 0; n < 200; ++n) {
      std::u16string s;
      // The letters include case pairs and an accented letter, and lengths run from 0 to 3, so
      // equal folded texts and empty strings are frequent.
      for (int k = length(random); k > 0; --k) s.push_back(char16_t(u"aAbBcé"[letter(random)]));
      texts.push_back(s);
    }
    auto folded = [](const std::u16string& a, const std::u16string& b) { return WideCompareText(a, b) < 0; };
    auto byLength = [](const std::u16string& a, const std::u16string& b) { return a.size() < b.size(); };

    TWideStringList sorted;
    addAll(sorted, texts);
    sorted.Sort();
    Texts oracle = texts;
    std::sort(oracle.begin(), oracle.end(), folded);
    // Texts that fold equal may come in either order, so items are compared by folding, not
    // exactly.
    for (int i = 0; i < sorted.GetCount(); ++i) EXPECT_EQ(WideCompareText(sorted.Get(i), oracle[i]), 0) << i;

    TWideStringList custom;
    addAll(custom, texts);
    custom.CustomSort(
        [](TWideStringList& l, int i, int j) { return int(l.Get(i).size()) - int(l.Get(j).size()); });
    Texts customTexts = textsOf(custom);
    EXPECT_TRUE(std::is_sorted(customTexts.begin(), customTexts.end(), byLength));
    std::sort(customTexts.begin(), customTexts.end());
    Texts all = texts;
    std::sort(all.begin(), all.end());
    EXPECT_EQ(customTexts, all);  // the same items, none lost or doubled

    // With the default Duplicates setting, each group of folded-equal texts keeps one item, which
    // is what std::unique leaves in the folded oracle.
    TWideStringList kept;
    kept.setSorted(true);
    addAll(kept, texts);
    oracle.erase(std::unique(oracle.begin(), oracle.end(),
                             [](const auto& a, const auto& b) { return WideCompareText(a, b) == 0; }),
                 oracle.end());
    ASSERT_EQ(kept.GetCount(), int(oracle.size()));
    for (int i = 0; i < kept.GetCount(); ++i) EXPECT_EQ(WideCompareText(kept.Get(i), oracle[i]), 0) << i;
  }
}

TEST(WideStringList, EqualsComparesTextsExactly) {
  TWideStringList a, b;
  a.AddObject(u"x", 1);
  b.AddObject(u"x", 2);
  // Equals ignores objects; it is exact about case and about the count.
  EXPECT_TRUE(a.Equals(b));
  b.Put(0, u"X");
  EXPECT_FALSE(a.Equals(b));
  b.Put(0, u"x");
  b.Add(u"y");
  EXPECT_FALSE(a.Equals(b));
}

TEST(WideStringList, AssignAndAddStringsCopyTextsAndObjects) {
  TWideStringList source;
  source.AddObject(u"a", 1);
  source.AddObject(u"b", 2);
  TWideStringList copy;
  copy.Add(u"old");
  copy.Assign(source);
  // Assign replaced "old", and adding the list to itself doubles it once rather than growing
  // without end.
  copy.AddStrings(copy);
  EXPECT_EQ(textsOf(copy), (Texts{u"a", u"b", u"a", u"b"}));
  EXPECT_EQ(objectsOf(copy), (std::vector<std::intptr_t>{1, 2, 1, 2}));
}

TEST(WideStringList, CountFrequenciesAndSortByFrequency) {
  TWideStringList list;
  addAll(list, {u"x", u"y", u"x", u""});
  // Equal texts collapse into one item whose object is the count. Items are ordered by count,
  // highest first, and ties by text, so "" comes before "y".
  countfrequencies(list);
  EXPECT_EQ(textsOf(list), (Texts{u"x", u"", u"y"}));
  EXPECT_EQ(objectsOf(list), (std::vector<std::intptr_t>{2, 1, 1}));

  TWideStringList counts;
  counts.AddObject(u"b", 3);
  counts.AddObject(u"c", 10);
  counts.AddObject(u"A", 3);
  sortbyfrequency(counts);
  // Ties in count are ordered by text, so "A" comes before "b".
  EXPECT_EQ(textsOf(counts), (Texts{u"c", u"A", u"b"}));
  EXPECT_EQ(objectsOf(counts), (std::vector<std::intptr_t>{10, 3, 3}));

  // A Sorted list keeps its order and stops being Sorted.
  TWideStringList sorted;
  sorted.setSorted(true);
  sorted.AddObject(u"a", 1);
  sorted.AddObject(u"b", 5);
  sortbyfrequency(sorted);
  EXPECT_EQ(textsOf(sorted), (Texts{u"a", u"b"}));
  EXPECT_FALSE(sorted.Sorted());
}

TEST(WideStringList, CapacityGrowsByTheFixedRule) {
  TWideStringList list;
  ErrorLog log;
  log.attach(list);
  std::vector<int> capacities = {list.GetCapacity()};
  for (int i = 0; i < 95; ++i) {
    list.Add(u"x");
    if (list.GetCapacity() != capacities.back()) capacities.push_back(list.GetCapacity());
  }
  // Traced: the capacity grows by 4 up to 12, then by 16 up to 76, then by a quarter of itself, so
  // 76 + 19 = 95.
  EXPECT_EQ(capacities, (std::vector<int>{0, 4, 8, 12, 28, 44, 60, 76, 95}));
  // Shrinking below the 95 items is refused, reported with the requested value, and leaves the
  // capacity unchanged.
  list.SetCapacity(10);
  EXPECT_EQ(list.GetCapacity(), 95);
  EXPECT_EQ(log.reports, std::vector<std::string>{"List capacity error@10"});
  list.Clear();
  EXPECT_EQ(list.GetCapacity(), 0);
}

TEST(WideStringLists, OwnsItsSubLists) {
  TWideStringLists lists;
  lists.Add(u"none");
  lists.Add(u"one");
  lists.Add(u"foreign");
  auto sub = std::make_unique<TWideStringList>();
  sub->Add(u"inner");
  TWideStringList* const raw = sub.get();
  // The outer list takes ownership of the sub-list, so raw stays valid only as long as the outer
  // list keeps it.
  lists.setStringList(1, std::move(sub));
  TWideStringList outside;
  // A pointer that was not stored through setStringList is put into the object slot.
  lists.PutObject(2, reinterpret_cast<std::intptr_t>(&outside));

  // Object 0 and out-of-range indexes give null, while an object that setStringList did not set
  // throws even though it points to a real list.
  EXPECT_EQ(lists.getStringList(0), nullptr);
  EXPECT_EQ(lists.getStringList(1), raw);
  EXPECT_EQ(lists.getStringList(1)->Get(0), u"inner");
  EXPECT_EQ(lists.getStringList(7), nullptr);
  EXPECT_THROW(lists.getStringList(2), EEngineError);

  // A sub-list stays valid after its item is gone, until the outer list ends.
  lists.Delete(1);
  EXPECT_EQ(raw->Get(0), u"inner");
}

}  // namespace
}  // namespace sorvane
