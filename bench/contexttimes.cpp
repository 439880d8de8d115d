// Our side of the context search comparison (bench/contextcompare).
//
//   contexttimes BOOK REPEATS CHARACTER EXPRESSION [PARTIALBOOK COMPONENT TABLE]
//     runs an Infix search (one character before and after each hit of CHARACTER) and a RegEx search of
//     EXPRESSION over the whole of BOOK, and a Partial search of COMPONENT over PARTIALBOOK with the
//     component table TABLE (single.gvx), each once to warm up and then REPEATS times, the book open, and
//     prints per search a tab-separated line: kind, distinct words, words in all, median and fastest time in
//     milliseconds, the time of the first run (the warm-up: the first read of each block of the plain copy
//     checks it), and how the text was read ("plain": from the plain copy in the cache folder, attached as
//     the reader's context runs attach it; "blocks": decompressed). The Partial time includes looking up the
//     containers of the component, which the reader does before it starts the run.

#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>

#include "app/search/contextsearch.h"
#include "engine/errors.h"
#include "engine/plaintext.h"
#include "engine/textcodec.h"
#include "engine/vdb.h"
#include "render/componenttable.h"

namespace {

using namespace sorvane;
using Clock = std::chrono::steady_clock;

class TNoProgress final : public TContextProgress {
 public:
  void progress(std::int64_t, std::int64_t) override {}
  bool goOn() override { return true; }
};

void timeRun(const char* kind, int repeats, const char* reading,
             const std::function<void(TWideStringList&)>& run) {
  std::vector<double> ms;
  double first = 0;
  TWideStringList results;
  for (int r = 0; r <= repeats; ++r) {
    results.Clear();
    const auto started = Clock::now();
    run(results);
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    if (r == 0)
      first = took;
    else
      ms.push_back(took);
  }
  std::sort(ms.begin(), ms.end());
  std::int64_t total = 0;
  for (int i = 0; i < results.GetCount(); ++i) total += results.GetObject(i);
  std::cout << kind << '\t' << results.GetCount() << '\t' << total << '\t' << ms[ms.size() / 2] << '\t'
            << ms.front() << '\t' << first << '\t' << reading << '\n';
}

std::unique_ptr<TSorvaneDB> openBook(const char* file) {
  auto book = TSorvaneDB::Create(file);
  if (book->failed()) throw EEngineError(std::string("no book ") + file);
  return book;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 8) {
    std::cerr << "usage: contexttimes BOOK REPEATS CHARACTER EXPRESSION [PARTIALBOOK COMPONENT TABLE]\n";
    return 2;
  }
  try {
    const auto book = openBook(argv[1]);
    const char* reading = AttachPlainText(*book) ? "plain" : "blocks";
    const int repeats = std::max(1, std::atoi(argv[2]));
    const std::u16string character = utf8ToUtf16(std::string(argv[3]));
    const QRegularExpression expression(QString::fromUtf8(argv[4]));
    if (!expression.isValid()) throw EEngineError("not an expression: " + std::string(argv[4]));
    TNoProgress progress;
    timeRun("infix", repeats, reading,
            [&](TWideStringList& results) { RunInfixSearch(*book, 1, 1, results, character, progress); });
    timeRun("regex", repeats, reading,
            [&](TWideStringList& results) { RunRegexSearch(*book, expression, results, progress); });
    if (argc == 8) {
      const auto partialBook = openBook(argv[5]);
      const std::u16string component = utf8ToUtf16(std::string(argv[6]));
      const TComponentTable table{std::filesystem::path(argv[7])};
      timeRun("partial", repeats, "postings", [&](TWideStringList& results) {
        RunPartialSearch(*partialBook, PartialItems(component, &table), results, false, progress);
      });
    }
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "contexttimes: " << error.what() << '\n';
    return 1;
  }
}
