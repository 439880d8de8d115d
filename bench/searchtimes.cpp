// Our side of the peer comparison (bench/compare).
//
//   searchtimes --draw BOOK PER_KIND
//     prints the sample queries of every class drawn from the book's text (bench/benchbooks.h), one per
//     line: class, tab, query (UTF-8).
//   searchtimes --time BOOK QUERIES REPEATS
//     runs each query of such a file once to warm up and then REPEATS times, and prints per query a
//     tab-separated line: class, query, hits, median and fastest time in microseconds.
//   searchtimes --resident BOOK QUERIES
//     opens the book, runs 100 of the queries in turn, and prints the process's resident and peak resident
//     memory in KiB and the open time in microseconds.
//   searchtimes --cold-open BOOK REPEATS
//     the median time of a full open with the book file evicted from the page cache before each
//     (posix_fadvise POSIX_FADV_DONTNEED on the file alone), and of a warm open, in microseconds.
//   searchtimes --attach BOOK REPEATS
//     the median time of attaching the book's pair index from the cache folder to the open book, with the
//     book and index files evicted from the page cache before the book is opened (cold), and again at once
//     (warm), in microseconds.
//   searchtimes --kinds
//     the query classes, one per line.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "bench/benchbooks.h"
#include "engine/errors.h"
#include "engine/pairindex.h"
#include "engine/search.h"
#include "engine/textcodec.h"
#include "engine/vdb.h"

namespace {

using Clock = std::chrono::steady_clock;

double micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

std::unique_ptr<sorvane::TSorvaneDB> openBook(const char* path) {
  auto book = sorvane::TSorvaneDB::Create(path);
  if (book->failed()) throw sorvane::EEngineError(std::string("no book ") + path);
  // As the reader does at an open: the book's pair index, when the cache has one.
  sorvane::AttachPairIndex(*book);
  return book;
}

std::vector<sorvane::bench::TBenchQuery> readQueries(const char* file) {
  std::vector<sorvane::bench::TBenchQuery> queries;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos)
      queries.push_back({line.substr(0, tab), sorvane::utf8ToUtf16(line.substr(tab + 1))});
  }
  if (queries.empty()) throw sorvane::EEngineError(std::string("no queries in ") + file);
  return queries;
}

int drawQueries(const char* path, std::size_t perKind) {
  const auto book = openBook(path);
  for (const sorvane::bench::TBenchQuery& q : sorvane::bench::benchqueries(*book, perKind))
    std::cout << q.kind << '\t' << sorvane::utf16ToUtf8(q.text) << '\n';
  return 0;
}

int timeQueries(const char* path, const char* queryFile, int repeats) {
  const std::vector<sorvane::bench::TBenchQuery> queries = readQueries(queryFile);
  const auto book = openBook(path);
  sorvane::TSearch search;
  for (const sorvane::bench::TBenchQuery& q : queries) {
    search.execute(*book, q.text);
    std::vector<double> times;
    for (int r = 0; r < std::max(repeats, 1); ++r) {
      const auto started = Clock::now();
      search.execute(*book, q.text);
      times.push_back(micros(Clock::now() - started));
    }
    std::sort(times.begin(), times.end());
    std::cout << q.kind << '\t' << sorvane::utf16ToUtf8(q.text) << '\t' << search.count() << '\t'
              << times[times.size() / 2] << '\t' << times.front() << '\n';
  }
  return 0;
}

// "VmRSS" and "VmHWM" of /proc/self/status, in KiB.
std::pair<long, long> residentMemory() {
  std::ifstream status("/proc/self/status");
  long rss = -1, hwm = -1;
  for (std::string line; std::getline(status, line);) {
    std::istringstream fields(line);
    std::string name;
    long value = 0;
    fields >> name >> value;
    if (name == "VmRSS:") rss = value;
    if (name == "VmHWM:") hwm = value;
  }
  return {rss, hwm};
}

int measureResident(const char* path, const char* queryFile) {
  const std::vector<sorvane::bench::TBenchQuery> queries = readQueries(queryFile);
  const auto started = Clock::now();
  const auto book = openBook(path);
  const double openUs = micros(Clock::now() - started);
  sorvane::TSearch search;
  std::int64_t hits = 0;
  for (std::size_t i = 0; i < 100; ++i) {
    search.execute(*book, queries[i % queries.size()].text);
    hits += search.count();
  }
  const auto [rss, hwm] = residentMemory();
  std::cout << "resident_kib\t" << rss << "\npeak_kib\t" << hwm << "\nopen_us\t" << openUs << "\nhits\t"
            << hits << '\n';
  return 0;
}

double medianOf(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Drops the file's pages from the page cache (only pages no process maps).
void evict(const char* path) {
  const int fd = ::open(path, O_RDONLY);
  if (fd < 0) throw sorvane::EEngineError(std::string("cannot open ") + path);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

double openMicros(const char* path) {
  const auto started = Clock::now();
  const auto book = openBook(path);
  return micros(Clock::now() - started);
}

// Times one attach of the book's pair index, the book opened first with its and the index's pages evicted
// when `cold`.
double attachMicros(const char* path, bool cold) {
  auto book = sorvane::TSorvaneDB::Create(path);
  if (book->failed()) throw sorvane::EEngineError(std::string("no book ") + path);
  const std::filesystem::path index = sorvane::PairIndexFile(book->filename());
  if (cold) {
    book.reset();
    evict(path);
    evict(index.c_str());
    book = sorvane::TSorvaneDB::Create(path);
  }
  const auto started = Clock::now();
  if (!sorvane::AttachPairIndex(*book)) throw sorvane::EEngineError("no pair index for " + std::string(path));
  return micros(Clock::now() - started);
}

int measureAttach(const char* path, int repeats) {
  std::vector<double> cold, warm;
  for (int r = 0; r < std::max(repeats, 1); ++r) {
    cold.push_back(attachMicros(path, true));
    warm.push_back(attachMicros(path, false));
  }
  std::cout << "cold_attach_us\t" << medianOf(cold) << "\nwarm_attach_us\t" << medianOf(warm) << '\n';
  return 0;
}

int measureOpen(const char* path, int repeats) {
  std::vector<double> cold, warm;
  for (int r = 0; r < std::max(repeats, 1); ++r) {
    evict(path);
    cold.push_back(openMicros(path));
    warm.push_back(openMicros(path));
  }
  std::cout << "cold_open_us\t" << medianOf(cold) << "\nwarm_open_us\t" << medianOf(warm) << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc == 4 && mode == "--draw") return drawQueries(argv[2], std::stoul(argv[3]));
    if (argc == 5 && mode == "--time") return timeQueries(argv[2], argv[3], std::stoi(argv[4]));
    if (argc == 4 && mode == "--resident") return measureResident(argv[2], argv[3]);
    if (argc == 4 && mode == "--cold-open") return measureOpen(argv[2], std::stoi(argv[3]));
    if (argc == 4 && mode == "--attach") return measureAttach(argv[2], std::stoi(argv[3]));
    if (argc == 2 && mode == "--kinds") {
      for (const std::string& kind : sorvane::bench::benchkinds()) std::cout << kind << '\n';
      return 0;
    }
    std::cerr << "usage: searchtimes --draw BOOK PER_KIND | --time BOOK QUERIES REPEATS | --resident BOOK "
                 "QUERIES |\n                   --cold-open BOOK REPEATS | --attach BOOK REPEATS | --kinds\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "searchtimes: " << e.what() << '\n';
    return 1;
  }
}
