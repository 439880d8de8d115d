// Phrase matching on a small fixed book, against a scan of its token stream. The first byte chooses the
// wildcard gap and the synonym switch; each later byte one element of a phrase (a word of the book, a word
// it lacks, or a wildcard). The whole input read as UTF-16 is searched as a phrase too.

#include <algorithm>

#include "engine/phrase.h"
#include "fuzz/harness.h"
#include "fuzz/searchbook.h"

namespace sorvane::fuzz {
namespace {

// The model tries every way a "*" can stretch, so its work grows with the gap to the power of the stars; the
// comparison is left out past these bounds.
constexpr std::size_t kStarsCompared = 3;
constexpr std::size_t kElementsCompared = 12;

const std::int32_t kGaps[] = {0, 1, 2, 3, 5, 20};
const std::u16string_view kWildcards[] = {u"?", u"*", u"？", u"＊", u"**", u"*?", u"?*"};
const std::u16string_view kOtherWords[] = {u"CAFÉ", u"Ångström", u"不在", u"<p>", u"，", u"國體", u"𠀀"};

std::u16string phraseOf(Bytes choices, const SearchBook& book) {
  std::u16string phrase;
  for (std::size_t i = 0; i < choices.size() && i < kElementsCompared; ++i) {
    const std::uint8_t c = choices[i];
    if (c % 4 == 0)
      phrase += kWildcards[c / 4 % std::size(kWildcards)];
    else if (c % 4 == 1)
      phrase += kOtherWords[c / 4 % std::size(kOtherWords)];
    else
      phrase += book.postedNames[c * 7919u % book.postedNames.size()];
    phrase += u' ';
  }
  return phrase;
}

std::size_t starCount(std::u16string_view phrase) {
  return std::size_t(
      std::count_if(phrase.begin(), phrase.end(), [](char16_t c) { return c == u'*' || c == u'＊'; }));
}

void checkPhrase(const SearchBook& book, std::u16string_view phrase, std::int32_t gap,
                 const TSearchSettings& settings) {
  TPhraseHits hits;
  hits.search(*book.book, phrase, gap, settings);
  const std::vector<std::int32_t> starts = hitvalues(hits);
  check(std::adjacent_find(starts.begin(), starts.end(), std::greater_equal<>()) == starts.end(),
        "phrase hits ascend without repeats");
  check(starts.empty() || starts.front() >= 1, "a phrase hit is a voff of the book");
  if (starCount(phrase) > kStarsCompared || phrase.size() > 64) return;

  const test::SearchOracle::Phrase expected = book.oracle->phrase(phrase, gap);
  check(starts == expected.starts, "the phrase hits are those of a scan of the tokens");
  check(hits.tokencount == expected.tokencount, "the phrase's token count is that of a scan");
  for (std::size_t i = 0; i < expected.starts.size(); ++i) {
    hits.seekafter(expected.starts[i] - 1);
    check(hits.hitlength() == expected.lengths[i], "a hit's length is that of its earliest match");
  }
}

}  // namespace

SORVANE_FUZZ_TARGET(phrase) {
  if (input.empty()) return;
  SearchBook& book = searchBook();
  const std::int32_t gap = kGaps[input[0] % std::size(kGaps)];
  const SynonymSwitch synonyms(book, input[0] & 0x80);
  checkPhrase(book, phraseOf(input.subspan(1), book), gap, synonyms.settings());
  checkPhrase(book, utf16Text(input.subspan(1)), gap, synonyms.settings());
}

SORVANE_FUZZ_SEEDS(phrase) {
  std::vector<Seed> seeds;
  for (std::uint8_t first : {0x00, 0x85, 0x03}) {
    seeds.push_back({"words" + std::to_string(first), {first, 2, 6, 10, 14}});
    seeds.push_back({"wildcards" + std::to_string(first), {first, 2, 0, 6, 4, 10, 8, 14, 12}});
  }
  std::vector<std::uint8_t> text = {0x83};
  const std::vector<std::uint8_t> phrase = utf16Bytes(u"甲 ？乙 ＊ 國");
  text.insert(text.end(), phrase.begin(), phrase.end());
  seeds.push_back({"text", std::move(text)});
  return seeds;
}

}  // namespace sorvane::fuzz
