// Our side of the context search comparison (bench/contextcompare).
//
//   contexttimes BOOK REPEATS CHARACTER EXPRESSION
//     runs an Infix search (one character before and after each hit of CHARACTER) and a RegEx search of
//     EXPRESSION over the whole book, each once to warm up and then REPEATS times, the book open, and prints
//     per search a tab-separated line: kind, distinct words, words in all, median and fastest time in
//     milliseconds.

#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>

#include "app/search/contextsearch.h"
#include "engine/errors.h"
#include "engine/textcodec.h"
#include "engine/vdb.h"

namespace {

using namespace sorvane;
using Clock = std::chrono::steady_clock;

class TNoProgress final : public TContextProgress {
 public:
  void progress(std::int64_t, std::int64_t) override {}
  bool goOn() override { return true; }
};

void timeRun(const char* kind, int repeats, const std::function<void(TWideStringList&)>& run) {
  std::vector<double> ms;
  TWideStringList results;
  for (int r = 0; r <= repeats; ++r) {
    results.Clear();
    const auto started = Clock::now();
    run(results);
    if (r > 0) ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  }
  std::sort(ms.begin(), ms.end());
  std::int64_t total = 0;
  for (int i = 0; i < results.GetCount(); ++i) total += results.GetObject(i);
  std::cout << kind << '\t' << results.GetCount() << '\t' << total << '\t' << ms[ms.size() / 2] << '\t'
            << ms.front() << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: contexttimes BOOK REPEATS CHARACTER EXPRESSION\n";
    return 2;
  }
  try {
    const auto book = TSorvaneDB::Create(argv[1]);
    if (book->failed()) throw EEngineError(std::string("no book ") + argv[1]);
    const int repeats = std::max(1, std::atoi(argv[2]));
    const std::u16string character = utf8ToUtf16(std::string(argv[3]));
    const QRegularExpression expression(QString::fromUtf8(argv[4]));
    if (!expression.isValid()) throw EEngineError("not an expression: " + std::string(argv[4]));
    TNoProgress progress;
    timeRun("infix", repeats,
            [&](TWideStringList& results) { RunInfixSearch(*book, 1, 1, results, character, progress); });
    timeRun("regex", repeats,
            [&](TWideStringList& results) { RunRegexSearch(*book, expression, results, progress); });
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "contexttimes: " << error.what() << '\n';
    return 1;
  }
}
