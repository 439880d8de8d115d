/*
 * readBack runs four passes in a fixed order: lines, tokens, postings and tags. Each pass asks the
 * reader for a value and checks it through a shared Comparer against one computed from the
 * TextLayout. The Comparer counts every check and every difference in the ReadBack. It calls a
 * check's describe lambda only for the first described faults, so fault text is built only when it
 * is kept. Values are shown as numbers, or as quoted text cut at 60 units.
 */
#include "tests/support/readback.h"

#include <algorithm>
#include <set>
#include <type_traits>

#include "engine/textcodec.h"
#include "tests/support/tagwriter.h"
#include "tests/support/tokenwriter.h"

namespace sorvane::bookwriter {
namespace {

class Comparer {
 public:
  Comparer(ReadBack& result, std::size_t described) : result_(result), described_(described) {}

  template <class T, class Describe>
  void expectEqual(const T& got, const T& due, Describe describe) {
    ++result_.checks;
    if (got == due) return;
    // The post-increment compares the count before this fault: with described 20, faults 0 to 19
    // are described; with 0, none are.
    if (result_.faults++ < described_) result_.faultText.push_back(describe());
  }

 private:
  ReadBack& result_;
  std::size_t described_;
};

std::string shownText(std::u16string_view text) {
  constexpr std::size_t kShown = 60;
  // Appended piece by piece: GCC 12 takes a literal + string in an optimised build for an overlapping copy.
  std::string out = "\"";
  out += utf16ToUtf8(text.substr(0, kShown));
  out += text.size() > kShown ? "...\"" : "\"";
  // Each CR LF pair is shown as the text \r\n; the replacement holds no CR LF, so the loop ends.
  for (std::size_t at = out.find("\r\n"); at != std::string::npos; at = out.find("\r\n"))
    out.replace(at, 2, "\\r\\n");
  return out;
}

template <class T>
std::string shown(const T& value) {
  // Any T other than std::u16string must be a type that std::to_string takes.
  if constexpr (std::is_same_v<T, std::u16string>)
    return shownText(value);
  else
    return std::to_string(value);
}

template <class T>
std::string fault(const std::string& lookup, const T& got, const T& due) {
  return lookup + ": " + shown(got) + ", due " + shown(due);
}

// The line that holds a unit offset of the text.
std::int32_t lineOfOffset(const TextLayout& layout, std::size_t offset) {
  const auto after = std::upper_bound(layout.lineOffsets.begin(), layout.lineOffsets.end(), offset);
  return std::int32_t(after - layout.lineOffsets.begin()) - 1;
}

// A line's text as the reader gives it: from its CR LF, one CR and then one LF dropped.
std::u16string lineText(const TextLayout& layout, std::size_t line) {
  const std::size_t from = layout.lineOffsets[line];
  const std::size_t to =
      line + 1 < layout.lineOffsets.size() ? layout.lineOffsets[line + 1] : layout.text.size();
  std::u16string_view text = std::u16string_view(layout.text).substr(from, to - from);
  // A lone CR or a lone LF is dropped as well.
  if (text.starts_with(u'\r')) text.remove_prefix(1);
  if (text.starts_with(u'\n')) text.remove_prefix(1);
  return std::u16string(text);
}

void compareLines(TSorvaneDB& book, const TextLayout& layout, Comparer& compare) {
  TSrcUnpacker& text = book.text();
  const std::int32_t lines = std::int32_t(layout.lineOffsets.size());
  // Lines are compared by index up to the layout's count even when the counts differ; each line
  // costs two checks.
  compare.expectEqual(text.linecount(), lines, [&] { return fault("line count", text.linecount(), lines); });
  for (std::int32_t k = 0; k < lines; ++k) {
    const std::string where = "line " + std::to_string(k);
    const std::u16string got = text.getline(k, 0), due = lineText(layout, std::size_t(k));
    compare.expectEqual(got, due, [&] { return fault(where, got, due); });
    const std::int32_t voff = text.linevoff(k), dueVoff = std::int32_t(layout.lineVirtual[std::size_t(k)]);
    compare.expectEqual(voff, dueVoff, [&] { return fault(where + " voff", voff, dueVoff); });
  }
}

// Every voff a token stands at gives the text from that token's place to the next voff's; the token of a
// voff that takes a position (not a 0-cost tag) lies on the line that holds its last unit.
void compareTokens(TSorvaneDB& book, const TextLayout& layout, Comparer& compare) {
  TSrcUnpacker& text = book.text();
  std::int32_t lastVoff = 0;
  for (const WrittenToken& token : layout.tokens) {
    const std::string where = "voff " + std::to_string(token.voff);
    // Only the first token at each new voff has its text checked; lastVoff starts at 0, so voff 0
    // counts as already seen.
    if (token.voff != lastVoff) {
      const std::u16string got = text.getvofftext(token.voff, 1, 0), due = voffText(layout, token.voff, 1);
      compare.expectEqual(got, due, [&] { return fault(where + " text", got, due); });
      lastVoff = token.voff;
    }
    // 0-cost tokens take no position, so they have no line to check.
    if (token.cost == 0) continue;
    const std::int32_t line = text.linebyvoff(token.voff);
    // The last unit decides the line, so a token that spans a line start counts on the later line.
    const std::int32_t due = lineOfOffset(layout, token.offset + token.text.size() - 1);
    compare.expectEqual(line, due, [&] { return fault(where + " line", line, due); });
  }
}

void comparePostings(TSorvaneDB& book, const TextLayout& layout, Comparer& compare) {
  for (const auto& posting : tokenPostings(layout)) {
    // A named reference: clang 14 cannot capture a structured binding in the lambda below.
    const auto& name = posting.first;
    const auto& voffs = posting.second;
    std::vector<std::int32_t> got;
    // A token without a posting list compares as an empty one; the fault text gives only the two
    // lengths.
    if (const std::unique_ptr<TPackedList> list = book.tokenpostings(name)) list->appendvalues(got);
    const std::vector<std::int32_t> due(voffs.begin(), voffs.end());
    compare.expectEqual(got, due, [&] {
      return "postings of " + shownText(name) + ": " + std::to_string(got.size()) + " voffs, due " +
             std::to_string(due.size());
    });
  }
}

// Both markup forms use the same "name key=value" layout, so the reader's tag and the written
// occurrence compare as strings.
std::u16string markup(const TTag& tag) {
  std::u16string out = tag.name;
  for (std::int32_t i = 0; i < tag.count; ++i)
    out += u" " + tag.attributes[std::size_t(i)].name + u"=" + tag.attributes[std::size_t(i)].value;
  return out;
}

std::u16string markup(const std::u16string& name, const WrittenOccurrence& occurrence) {
  std::u16string out = name;
  for (const auto& [key, value] : occurrence.attributes) out += u" " + key + u"=" + value;
  return out;
}

void compareTags(TSorvaneDB& book, const TextLayout& layout, Comparer& compare) {
  const TagIndex index(layout);
  for (const std::u16string& name : index.tagNames()) {
    const std::vector<WrittenOccurrence>& occurrences = index.occurrences(name);
    // Occurrences are numbered from 1; each costs three checks: its start through resolvetagref,
    // its text, and its markup.
    for (std::int32_t n = 1; n <= std::int32_t(occurrences.size()); ++n) {
      const WrittenOccurrence& occurrence = occurrences[std::size_t(n - 1)];
      const std::string where = utf16ToUtf8(name) + " " + std::to_string(n);
      const std::int32_t ref = book.tagref(name, n);
      const std::int32_t start = book.resolvetagref(ref);
      compare.expectEqual(start, occurrence.start,
                          [&] { return fault(where + " start", start, occurrence.start); });
      const std::u16string got = book.tagtext(name, n, 0);
      compare.expectEqual(got, occurrence.text, [&] { return fault(where + " text", got, occurrence.text); });
      const std::u16string tag = markup(book.gettag(ref)), due = markup(name, occurrence);
      compare.expectEqual(tag, due, [&] { return fault(where + " gettag", tag, due); });
    }
  }
}

}  // namespace

ReadBack readBack(TSorvaneDB& book, const TextLayout& layout, std::size_t described) {
  ReadBack result;
  Comparer compare(result, described);
  compareLines(book, layout, compare);
  compareTokens(book, layout, compare);
  comparePostings(book, layout, compare);
  compareTags(book, layout, compare);
  return result;
}

}  // namespace sorvane::bookwriter
