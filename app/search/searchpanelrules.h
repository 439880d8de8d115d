#pragma once
// What the search panels of a book window decide, apart from their widgets: which panel a search scheme
// gets, the names its settings are kept under, how a match type reads, how a text handed over by a viewer
// joins the query, where a key is found, and the texts that report a search's outcome.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

class TSearchScheme;
class TSorvaneDB;

enum class TPanelKind { Fulltext, Dict, Token, Topic, Key, Null };

struct TPanelChoice {
  TPanelKind kind = TPanelKind::Null;
  // A scheme without a spec has nothing to search: its page keeps an empty panel, hidden.
  bool hidden = false;
  // A "*" scheme lists its ranges by hit count.
  bool byHitCount = false;
};

// The panel a scheme gets, by the first character of its spec: "*" and "@" full text, "$" dictionary,
// "~" tokens, "^" topics, "%" none, anything else a key.
TPanelChoice ChooseSearchPanel(std::u16string_view spec);

// The name of the panel on the 1-based page number: its section in the book's settings file.
std::u16string SearchPanelName(std::int32_t pageNumber);
inline constexpr std::u16string_view kContextPanelName = u"contextpanel";

// Match types of the list searches: 0 at the start, 1 anywhere, 2 at the end, 3 the whole text.
struct TMatchFlags {
  bool begins = false;
  bool ends = false;
};
TMatchFlags MatchFlags(std::int32_t matchType);
// The list searches list every match: they stop at no smaller number.
inline constexpr std::int32_t kNoMaximum = 0x7FFFFFFF;

// The dictionary panel's match types 4 and 5 search the full text; the order of the ranges then listed:
// range order for 4, most hits first for 5. Types 0-3 match headwords: nullopt.
std::optional<std::int32_t> DictFullTextMode(std::int32_t matchType);
// Looks the query up in a dictionary scheme over its book by the match type: 0 to 3 match the headwords
// (the search is emptied, so no hits are marked), 4 and 5 search the full text and list the entries that
// hold hits. The scheme's query is the query, its results the entries. True when the full text was searched.
bool LookUpDictionary(TSearchScheme& scheme, const TSorvaneDB& book, std::int32_t matchType,
                      std::u16string_view query);

// The query after a viewer appended text to it. A dictionary query takes it as another word, after a
// blank when there already is one; the other queries take it as it stands.
std::u16string AppendedQuery(std::u16string_view query, std::u16string_view text, bool asWord);

// The captions of the match types: the language file's comma-separated list, at most `most` of them.
std::vector<std::u16string> MatchTypeCaptions(std::u16string_view list, std::size_t most);
// The match types a panel offers: the dictionary and token panels the six of the language files (the
// dictionary runs 4 and 5 over the full text, the token panel matches anywhere with them); the topic panel
// no more than it can run.
inline constexpr std::size_t kListMatchTypes = 6;
inline constexpr std::size_t kTopicMatchTypes = 4;
// The match type a panel with `count` types takes for a stored or earlier one: the same, else the nearest
// it has; 0 when it has none.
std::int32_t ClampMatchType(std::int32_t matchType, std::size_t count);

// The element a key panel goes to: the first after the start of `ancestor` (a tag reference of the place the
// main viewer shows; 0 for none: the first of all) whose key attribute holds `key`. The key is the
// attribute of the scheme's tag when the scheme names both; of any tag when it names the attribute alone;
// a scheme that names a tag alone ("id") names the attribute. -1 when there is none, or the key is empty.
std::int32_t FindKey(const TSorvaneDB& book, std::u16string_view tag, std::u16string_view attribute,
                     std::u16string_view key, std::int32_t ancestor);

// The outcome of a search that lists ranges, tokens or topics: "not found" without matches, else the
// matches and the hits put into `foundMatches`.
std::u16string ListOutcome(std::int32_t matches, std::int32_t hits, std::u16string_view foundMatches,
                           std::u16string_view notFound);
// The outcome of a search over the contents tree: "not found" without hits, else the hits put into
// `foundHits`.
std::u16string HitOutcome(std::int32_t hits, std::u16string_view foundHits, std::u16string_view notFound);

// The window's caption after a search: the title, the seconds the search took (7 decimals) with their
// word, and the outcome.
std::u16string OutcomeCaption(std::u16string_view title, double seconds, std::u16string_view secondsWord,
                              std::u16string_view outcome);

// Seconds from a search's start to now, never below 0.
double ElapsedSeconds(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point now);

}  // namespace sorvane
