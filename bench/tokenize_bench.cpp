// Walking text to a position: the loop behind every stored position the reader turns into text.

#include <benchmark/benchmark.h>

#include <climits>
#include <random>
#include <string>

#include "engine/tokenize.h"

namespace sorvane {
namespace {

// Book-like markup: Chinese lines in paragraphs with page and highlight tags, entities, full-width
// punctuation, numbers and now and then a Latin phrase.
std::u16string realisticMarkup(std::size_t units) {
  static const std::u16string hanzi =
      u"佛說如是我聞一時在舍衛國祇樹給孤獨園與大比丘眾千二百五十人俱爾時世尊食時著衣持鉢入城乞食於其城中次第"
      u"已還至本處";
  static const std::u16string pieces[] = {
      u"<p>",         u"</p>\r\n", u"<PN id=\"0012a\">",
      u"<HL>",        u"</HL>",    u"&lac;",
      u"，",          u"。",       u"「",
      u"」",          u"Buddha",   u" ",
      u"Śākyamuni",   u"3.14",     u"<TREE t=\"卷第一\" n=1>",
      u"<_note x=1>", u"</_note>",
  };
  std::mt19937 rng(42);
  std::uniform_int_distribution<std::size_t> pickHanzi(0, hanzi.size() - 1);
  std::uniform_int_distribution<std::size_t> pickPiece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> chance(0, 9);
  std::u16string text;
  while (text.size() < units) {
    if (chance(rng) < 8) {
      text += hanzi[pickHanzi(rng)];
    } else {
      text += pieces[pickPiece(rng)];
    }
  }
  text.resize(units);
  return text;
}

// Bare openers: every "&" and "<" is unclosed.
std::u16string bareOpeners(std::size_t units) {
  std::u16string text;
  for (std::size_t i = 0; text.size() < units; ++i) text += i % 3 == 2 ? u'x' : i % 3 == 1 ? u'<' : u'&';
  return text;
}

void walk(benchmark::State& state, const std::u16string& text) {
  TTokenizer tokenizer;
  for (auto _ : state) {
    tokenizer.settext(text);
    AdvanceTokens(tokenizer, INT32_MAX);
    benchmark::DoNotOptimize(tokenizer.position());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size() * sizeof(char16_t)));
  state.SetComplexityN(state.range(0));
}

void BM_AdvanceTokensMarkup(benchmark::State& state) {
  walk(state, realisticMarkup(std::size_t(state.range(0))));
}
BENCHMARK(BM_AdvanceTokensMarkup)->Arg(32 << 10);  // 64 KiB of text

void BM_AdvanceTokensBareOpeners(benchmark::State& state) {
  walk(state, bareOpeners(std::size_t(state.range(0))));
}
BENCHMARK(BM_AdvanceTokensBareOpeners)->RangeMultiplier(2)->Range(4 << 10, 32 << 10)->Complexity();

}  // namespace
}  // namespace sorvane
