/*
 * Rules the search panels follow without widgets: the panel a spec gets, the settings name of a
 * page's panel, the begin/end flags of a match type, how a viewer's text joins a query, the
 * captions of the match types, and the texts and caption that report a search's outcome. Every
 * function is stateless and reads only its arguments.
 */
#include "app/searchpanelrules.h"

#include <charconv>
#include <iterator>

#include "engine/widetext.h"
#include "render/textformatter.h"

namespace sorvane {

// "~word" gives a token panel and "%" a Null panel left visible; only an empty spec is hidden.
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

std::u16string SearchPanelName(std::int32_t pageNumber) {
  return u"thepanel" + IntToStr(pageNumber);
}

// Types 1, 4 and 5 and any out-of-range value set neither flag: a match anywhere.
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

// "" plus "x" as a word gives "x", with no leading blank.
std::u16string AppendedQuery(std::u16string_view query, std::u16string_view text, bool asWord) {
  std::u16string out(query);
  if (asWord && !out.empty()) out += u' ';
  out += text;
  return out;
}

// A `most` of 2 over "a,b,c" gives "a" and "b"; an empty list gives none, while "," gives two
// empty captions.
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

std::u16string ListOutcome(std::int32_t matches, std::int32_t hits, std::u16string_view foundMatches,
                           std::u16string_view notFound) {
  if (matches <= 0) return std::u16string(notFound);
  return formatlocalized(formatlocalized(foundMatches, IntToStr(matches)), IntToStr(hits));
}

// Zero or negative hits give notFound unchanged.
std::u16string HitOutcome(std::int32_t hits, std::u16string_view foundHits, std::u16string_view notFound) {
  if (hits <= 0) return std::u16string(notFound);
  return formatlocalized(foundHits, IntToStr(hits));
}

std::u16string OutcomeCaption(std::u16string_view title, double seconds, std::u16string_view secondsWord,
                              std::u16string_view outcome) {
  // Written apart from the locale, which may use a decimal comma.
  char figure[64];
  // Fixed with 7 decimals: 0.25 is written "0.2500000", whatever the locale's decimal sign.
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

double ElapsedSeconds(std::chrono::steady_clock::time_point start,
                      std::chrono::steady_clock::time_point now) {
  // An equal reading gives exactly 0, as does any now earlier than the start.
  if (now <= start) return 0.0;
  return std::chrono::duration<double>(now - start).count();
}

}  // namespace sorvane
