// Tag dispatch: for every tag it meets, the formatter asks whether a handler exists and runs the tag name.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/command.h"

namespace sorvane {
namespace {

const std::vector<std::u16string> kTagNames = {
    u"HL", u"PN", u"BOLD", u"RM",    u"LINK", u"SLINK", u"NOTE", u"IMAGE",   u"TREE",   u"TABLE",
    u"TR", u"TD", u"FONT", u"COLOR", u"SIZE", u"SUP",   u"SUB",  u"INDENT",  u"CENTER", u"RIGHT",
    u"亮", u"頁", u"粗",   u"註",    u"聯",   u"連",    u"維",   u"PICTURE", u"AUDIO",  u"VIDEO"};

void BM_DispatchTagName(benchmark::State& state) {
  TMiniVM vm;
  std::int64_t calls = 0;
  auto handler = [&calls](TAtom&) { ++calls; };
  for (const auto& name : kTagNames) {
    vm.definecommand(name, handler);
    vm.definecommand(u"/" + name, handler);
  }
  // Tags as a book writes them, in lower case now and then; a few have no handler.
  std::vector<std::u16string> met = kTagNames;
  met.push_back(u"/picture");
  met.push_back(u"hl");
  met.push_back(u"UNKNOWN");
  std::size_t i = 0;
  for (auto _ : state) {
    const std::u16string& name = met[i++ % met.size()];
    if (vm.iscommand(name)) vm.execute(name);
  }
  benchmark::DoNotOptimize(calls);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DispatchTagName);

}  // namespace
}  // namespace sorvane
