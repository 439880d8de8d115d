#include "engine/notes.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <unordered_map>

#include "engine/codeconv.h"
#include "engine/widestrings.h"
#include "engine/widetext.h"

namespace sorvane {
namespace {

// A decimal key: an optional sign and digits, nothing else, within 32 bits.
bool parseKey(std::u16string_view text, std::int32_t& key) {
  if (text.empty() || text.size() > 12) return false;
  std::string narrow;
  for (char16_t c : text) {
    if (c > 0x7F) return false;
    narrow.push_back(char(c));
  }
  const char* end = narrow.data() + narrow.size();
  const auto [ptr, ec] = std::from_chars(narrow.data(), end, key);
  return ec == std::errc() && ptr == end;
}

// Up to eight hexadecimal digits as a 32-bit word; 0 when they are not a number.
std::int32_t parseHex(std::u16string_view text) {
  std::uint32_t v = 0;
  if (text.empty()) return 0;
  for (char16_t c : text) {
    const int d = hexDigitValue(c);
    if (d < 0) return 0;
    v = v << 4 | std::uint32_t(d);
  }
  return std::int32_t(v);
}

std::u16string hex8(std::int32_t v) {
  return IntToHex(std::uint32_t(v), 8);
}

}  // namespace

std::u16string noteLine(std::int32_t key, const TNote* note) {
  std::u16string line = IntToStr(key);
  line += u'=';
  if (note) line += hex8(note->Length) + hex8(note->Attr) + u'|' + codeconv::escape(note->Text);
  return line;
}

bool parseNoteLine(std::u16string_view line, std::int32_t& key, std::unique_ptr<TNote>& note) {
  note.reset();
  const std::size_t eq = line.find(u'=');
  if (!parseKey(line.substr(0, eq), key) || key == -1) return false;
  if (eq == std::u16string_view::npos) return true;
  const std::u16string_view value = line.substr(eq + 1);
  if (value.empty()) return true;
  note = std::make_unique<TNote>();
  note->Length = parseHex(value.substr(0, 8));
  note->Attr = parseHex(value.substr(std::min<std::size_t>(8, value.size()), 8));
  std::size_t textStart = std::min<std::size_t>(16, value.size());
  if (textStart < value.size() && value[textStart] == u'|') ++textStart;
  note->Text = codeconv::unescape(value.substr(textStart));
  note->Position = key;
  return true;
}

void SaveNotes(const TNotes& notes, TWideStringList& lines) {
  for (std::int32_t i = 0; i < notes.getcount(); ++i) lines.Add(noteLine(notes.get(i), notes.getnote(i)));
}

// Loading item by item costs a search and a move per line; a hand-edited or hostile file of a million lines
// would take hours. The lines are replayed instead on one run of items per key, which gives exactly the list
// the item-by-item load gives, in O(n log n): a sorted list inserts before the equal items it already holds
// (accept) or keeps one item per key (ignore); an unsorted list appends; a replaced note is always the first
// item of its key in list order.
void LoadNotes(TNotes& notes, const TWideStringList& lines) {
  struct Slot {
    std::int32_t key;
    std::unique_ptr<TNote> note;
    bool alive = true;
  };
  std::vector<Slot> slots;
  std::unordered_map<std::int32_t, std::deque<std::size_t>> runs;
  for (auto& item : notes.items()) {
    runs[item.Value].push_back(slots.size());
    slots.push_back({item.Value, std::move(item.Object)});
  }
  notes.items().clear();

  const bool sorted = notes.sorted();
  bool refused = false;
  const auto add = [&](std::int32_t key, std::unique_ptr<TNote> note, std::deque<std::size_t>& run) {
    if (sorted && notes.Duplicates == TDuplicates::dupError && !run.empty()) {
      refused = true;
      return;
    }
    const std::size_t at = slots.size();
    slots.push_back({key, std::move(note)});
    if (sorted && notes.Duplicates == TDuplicates::dupAccept)
      run.push_front(at);
    else
      run.push_back(at);
  };
  const bool oneItemPerKey = sorted && notes.Duplicates == TDuplicates::dupIgnore;
  for (int i = 0; i < lines.GetCount() && !refused; ++i) {
    const std::u16string& line = lines.Get(i);
    std::int32_t key;
    std::unique_ptr<TNote> note;
    if (!parseNoteLine(line, key, note)) continue;
    auto& run = runs[key];
    if (note) {
      if (!run.empty()) {
        slots[run.front()] = {key, nullptr, false};
        run.pop_front();
      }
      add(key, std::move(note), run);
    } else if (oneItemPerKey && !run.empty()) {
      // "<key>=" takes the note away from the item the list already holds; a bare key leaves it.
      if (line.find(u'=') != std::u16string::npos) slots[run.front()].note.reset();
    } else {
      add(key, nullptr, run);
    }
  }

  auto& items = notes.items();
  if (sorted) {
    std::vector<std::int32_t> keys;
    for (const auto& [key, run] : runs)
      if (!run.empty()) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    for (std::int32_t key : keys)
      for (std::size_t at : runs[key]) items.push_back({key, std::move(slots[at].note)});
  } else {
    for (Slot& slot : slots)
      if (slot.alive) items.push_back({slot.key, std::move(slot.note)});
  }
  if (refused) throw EEngineError("Cannot add integer because if already exists");
}

}  // namespace sorvane
