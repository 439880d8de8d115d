/*
 * Decides, apart from widgets, which panel a scheme's spec gets, how a match type becomes
 * begin/end flags or a full-text ranking, where a key is found, how a viewer's text joins a query,
 * and the texts that report a search. Every function here is stateless. Only LookUpDictionary and
 * FindKey touch a book: the first runs the scheme's search and fills its results, the second only
 * reads. OutcomeCaption takes an outcome text such as ListOutcome or HitOutcome return, with
 * seconds such as ElapsedSeconds gives.
 */
#include "app/search/searchpanelrules.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "engine/searchscheme.h"
#include "engine/vdb.h"
#include "engine/widetext.h"
#include "render/textformatter.h"

namespace sorvane {

// Only the first character is read: "*verse" gives a full-text panel listed by hit count, "@verse"
// the same in range order, "%" a Null panel that stays visible, and only an empty spec a hidden
// one.
TPanelChoice ChooseSearchPanel(std::u16string_view spec) {
  if (spec.empty()) return {TPanelKind::Null, true, false};
  switch (spec.front()) {
    case u'*':
      return {TPanelKind::Fulltext, false, true};
    case u'@':
      return {TPanelKind::Fulltext, false, false};
    case u'$':
      return {TPanelKind::Dict, false, false};
    case u'~':
      return {TPanelKind::Token, false, false};
    case u'^':
      return {TPanelKind::Topic, false, false};
    case u'%':
      return {TPanelKind::Null, false, false};
    default:
      return {TPanelKind::Key, false, false};
  }
}

// Page 3 gives "thepanel3".
std::u16string SearchPanelName(std::int32_t pageNumber) {
  return u"thepanel" + IntToStr(pageNumber);
}

// Type 1 and any value outside 0-3 fall to the default, with neither flag set, so the text may
// match anywhere.
TMatchFlags MatchFlags(std::int32_t matchType) {
  switch (matchType) {
    case 0:
      return {true, false};
    case 2:
      return {false, true};
    case 3:
      return {true, true};
    default:
      return {};
  }
}

// Every value but 4 and 5 gives nullopt, which LookUpDictionary takes as a headword match.
std::optional<std::int32_t> DictFullTextMode(std::int32_t matchType) {
  if (matchType == 4) return TSearchScheme::kRangeOrder;
  if (matchType == 5) return TSearchScheme::kByCount;
  return std::nullopt;
}

bool LookUpDictionary(TSearchScheme& scheme, const TSorvaneDB& book, std::int32_t matchType,
                      std::u16string_view query) {
  // Set first, so the scheme's query holds the text on both paths.
  scheme.query = std::u16string(query);
  if (const std::optional<std::int32_t> mode = DictFullTextMode(matchType)) {
    scheme.search.execute(book, query);
    // The mode is put in place after the search runs and before countbyrange lists the ranges.
    scheme.mode = *mode;
    scheme.countbyrange();
    return true;
  }
  // An empty query leaves the search without hits from an earlier full-text lookup; matchentries
  // then matches the headwords with the type's flags.
  scheme.search.execute(book, u"");
  const TMatchFlags flags = MatchFlags(matchType);
  scheme.matchentries(flags.begins, flags.ends, kNoMaximum);
  return false;
}

// With 4 types, a stored 5 gives 3 and -1 gives 0; with no types, 0.
std::int32_t ClampMatchType(std::int32_t matchType, std::size_t count) {
  if (count == 0 || matchType < 0) return 0;
  return std::int32_t(std::min<std::size_t>(std::size_t(matchType), count - 1));
}

std::int32_t FindKey(const TSorvaneDB& book, std::u16string_view tag, std::u16string_view attribute,
                     std::u16string_view key, std::int32_t ancestor) {
  // An empty value would stand for any value: the first element that has a key at all.
  if (key.empty()) return -1;
  // A start of 0 (or none) looks from the first element on; a negative one would look backwards.
  const std::int32_t after = ancestor > 0 ? std::max(book.resolvetagref(ancestor), 0) : 0;
  // A scheme with no attribute names the key attribute in its tag field (as "id"), looked for on
  // any element; one with no tag looks for the attribute on any element; with both, only on that
  // tag.
  if (attribute.empty()) return book.findbyattr(tag, key, after);
  if (tag.empty()) return book.findbyattr(attribute, key, after);
  return book.findtagbyattr(tag, attribute, after, key);
}

// With asWord, "love" plus "god" gives "love god", but "" plus "god" gives "god" with no leading
// blank; without asWord the text is joined directly.
std::u16string AppendedQuery(std::u16string_view query, std::u16string_view text, bool asWord) {
  std::u16string out(query);
  if (asWord && !out.empty()) out += u' ';
  out += text;
  return out;
}

// Empty pieces are kept: "a,,b" gives three captions, the middle one empty, and "a," gives "a" and
// an empty one. The loop stops at `most` even when commas remain; a `most` of 0 gives none.
std::vector<std::u16string> MatchTypeCaptions(std::u16string_view list, std::size_t most) {
  std::vector<std::u16string> captions;
  if (list.empty()) return captions;
  for (std::size_t from = 0; captions.size() < most;) {
    const std::size_t comma = list.find(u',', from);
    captions.emplace_back(list.substr(from, comma == std::u16string_view::npos ? list.npos : comma - from));
    if (comma == std::u16string_view::npos) break;
    from = comma + 1;
  }
  return captions;
}

// Zero or negative matches give notFound as it stands. Otherwise the inner call puts the matches
// into foundMatches, and the outer one puts the hits into that result.
std::u16string ListOutcome(std::int32_t matches, std::int32_t hits, std::u16string_view foundMatches,
                           std::u16string_view notFound) {
  if (matches <= 0) return std::u16string(notFound);
  return formatlocalized(formatlocalized(foundMatches, IntToStr(matches)), IntToStr(hits));
}

std::u16string HitOutcome(std::int32_t hits, std::u16string_view foundHits, std::u16string_view notFound) {
  if (hits <= 0) return std::u16string(notFound);
  return formatlocalized(foundHits, IntToStr(hits));
}

std::u16string OutcomeCaption(std::u16string_view title, double seconds, std::u16string_view secondsWord,
                              std::u16string_view outcome) {
  // Written apart from the locale, which may use a decimal comma.
  char figure[64];
  const auto written =
      std::to_chars(std::begin(figure), std::end(figure), seconds, std::chars_format::fixed, 7);
  std::u16string caption(title);
  caption += u"  ";
  for (const char* c = figure; c != written.ptr; ++c) caption += char16_t(static_cast<unsigned char>(*c));
  caption += secondsWord;
  caption += u' ';
  caption += outcome;
  return caption;
}

// A now at or before the start gives 0, so the caption never shows a negative time.
double ElapsedSeconds(std::chrono::steady_clock::time_point start,
                      std::chrono::steady_clock::time_point now) {
  if (now <= start) return 0.0;
  return std::chrono::duration<double>(now - start).count();
}

}  // namespace sorvane
