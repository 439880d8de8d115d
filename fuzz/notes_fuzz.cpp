// Annotation lines (UTF-16 little-endian, ending at CR, LF or CR LF) loaded into a list of the kind the first
// byte chooses (unsorted, or sorted with each duplicates policy). The load must give exactly the list that
// adding the lines one by one gives, and a list with one item per key must come back unchanged from a save
// and a load.

#include <memory>

#include "engine/errors.h"
#include "engine/notes.h"
#include "engine/widestrings.h"
#include "engine/widetext.h"
#include "fuzz/harness.h"

namespace sorvane::fuzz {
namespace {

// Adding line by line costs a search and a move per line; the comparison stops at this many lines.
constexpr int kLinesCompared = 4096;

struct ListKind {
  bool sorted;
  TDuplicates duplicates;
};

void prepare(TNotes& notes, ListKind kind) {
  notes.Duplicates = kind.duplicates;
  notes.setsorted(kind.sorted);
}

TWideStringList linesOf(std::u16string_view text) {
  TWideStringList lines;
  forEachCrLfLine(text, [&](std::u16string_view line) { lines.Add(line); });
  return lines;
}

// The lines added one at a time through the list's own operations, as the annotation format defines the
// load: a note replaces the first item of its key, "<key>=" adds the key and, in a list that keeps one item
// per key, takes that item's note away; a bare key is added as it stands.
void loadLineByLine(TNotes& notes, const TWideStringList& lines) {
  for (int i = 0; i < lines.GetCount(); ++i) {
    std::int32_t key;
    std::unique_ptr<TNote> note;
    if (!parseNoteLine(lines.Get(i), key, note)) continue;
    if (note) {
      const std::int32_t existing = notes.indexof(key);
      if (existing >= 0) notes.Delete(existing);
      notes.AddObject(key, std::move(note));
    } else {
      const std::int32_t at = notes.add(key);
      if (lines.Get(i).find(u'=') != std::u16string::npos) notes.setobject(at, nullptr);
    }
  }
}

// Loads the lines; true iff the list refused a duplicate key.
template <class Load>
bool loadRefusing(TNotes& notes, const TWideStringList& lines, Load load) {
  try {
    load(notes, lines);
  } catch (const EEngineError&) {
    return true;
  }
  return false;
}

bool sameNote(const TNote* a, const TNote* b) {
  if (!a || !b) return a == b;
  return a->Length == b->Length && a->Attr == b->Attr && a->Text == b->Text && a->Position == b->Position;
}

bool sameList(const TNotes& a, const TNotes& b) {
  if (a.getcount() != b.getcount()) return false;
  for (std::int32_t i = 0; i < a.getcount(); ++i)
    if (a.get(i) != b.get(i) || !sameNote(a.getnote(i), b.getnote(i))) return false;
  return true;
}

bool oneItemPerKey(const TNotes& notes) {
  std::vector<std::int32_t> keys;
  for (std::int32_t i = 0; i < notes.getcount(); ++i) keys.push_back(notes.get(i));
  std::sort(keys.begin(), keys.end());
  return std::adjacent_find(keys.begin(), keys.end()) == keys.end();
}

}  // namespace

SORVANE_FUZZ_TARGET(notes) {
  if (input.empty()) return;
  const ListKind kinds[] = {{false, TDuplicates::dupIgnore},
                            {true, TDuplicates::dupIgnore},
                            {true, TDuplicates::dupAccept},
                            {true, TDuplicates::dupError}};
  const ListKind kind = kinds[input[0] % std::size(kinds)];
  const TWideStringList lines = linesOf(utf16Text(input.subspan(1)));

  TNotes loaded;
  prepare(loaded, kind);
  const bool refused = loadRefusing(loaded, lines, LoadNotes);
  if (lines.GetCount() <= kLinesCompared) {
    TNotes oneByOne;
    prepare(oneByOne, kind);
    check(loadRefusing(oneByOne, lines, loadLineByLine) == refused,
          "the load refuses a duplicate exactly when adding line by line does");
    check(sameList(loaded, oneByOne), "the load gives the list that adding line by line gives");
  }

  TWideStringList saved;
  SaveNotes(loaded, saved);
  check(saved.GetCount() == loaded.getcount(), "a save writes one line per item");
  for (int i = 0; i < saved.GetCount(); ++i) {
    const std::u16string& line = saved.Get(i);
    check(line.find_first_of(u"\r\n") == line.npos, "a saved line holds no line break");
  }
  if (oneItemPerKey(loaded)) {
    TNotes again;
    prepare(again, kind);
    check(!loadRefusing(again, saved, LoadNotes) && sameList(again, loaded),
          "a list with one item per key comes back from a save and a load unchanged");
  }
}

SORVANE_FUZZ_SEEDS(notes) {
  const std::u16string lines =
      u"120=00000003000000FF|a\\tb\r\n120=00000001FFFFFFFF|replaced\r\n7=\r\n8\n"
      u"abc=00000001\r\n-1=00000001000000|x\r\n2147483647=0000000A0000000Bhello\n-5=zz|\\\\n\\x\r\n"
      u"9=0000000100000002|𠀀 書\\r\\n\n7=00000002000000\n7\n7=\n+3=1\n";
  std::vector<Seed> seeds;
  for (std::uint8_t kind = 0; kind < 4; ++kind) {
    std::vector<std::uint8_t> bytes = {kind};
    const std::vector<std::uint8_t> text = utf16Bytes(lines);
    bytes.insert(bytes.end(), text.begin(), text.end());
    seeds.push_back({"kind" + std::to_string(kind), std::move(bytes)});
  }
  return seeds;
}

}  // namespace sorvane::fuzz
