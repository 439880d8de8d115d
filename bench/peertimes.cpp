// The in-process half of the peer comparison (bench/compare): the reader's search against SQLite FTS5, both
// called in process, both timed the same way by the same clock.
//
//   peertimes --index TEXT DB
//     indexes the plain text (one line of the book per line) into two FTS5 tables, one row per line:
//     `chars`, every character a token (the line written with a blank between its tokens, tokenizer
//     "ascii", which keeps every non-ASCII character and every run of ASCII letters and digits as a token),
//     and `tri`, tokenizer "trigram". Both are what a user of FTS5 would build for Chinese text.
//   peertimes --time BOOK DB QUERIES REPEATS
//     for each query of the file (class, tab, query): one warm-up of each side, then REPEATS rounds that time
//     our query and then FTS5's; prints class, query, our hits, our median µs, FTS5 hits, FTS5 median µs, the
//     FTS5 table and the FTS5 query, tab-separated.
//   peertimes --first ours|fts5 ready|open BOOK DB CLASS QUERY REPEATS
//     in this fresh process: the first run of one query on one side, then its median over REPEATS more;
//     prints hits, first µs, median µs, and the page faults of what was timed (minor and major: pages of the
//     files and of the program's own memory met for the first time). Both sides keep the same boundary:
//     "ready" times the query alone, after our book is opened and its pair index attached and after FTS5's
//     database is opened and its statement prepared (which opens the FTS5 table and reads its structure, as
//     the attach reads the index's header); "open" times the open, the attach or the prepare, and the query.
//
// How each class is posed to FTS5 (the reader's window and wildcard gap are both 20 positions):
//   phrase of 1-2 characters   chars  "A B"                       every instance
//   phrase of 3+ characters    tri    "ABC..."                    every instance
//   one     AB?CD              chars  NEAR("A B" "C D", 1)        instances of AB with CD 1 token after AB
//   star    AB*CD              chars  NEAR("A B" "C D", 20)       instances of AB with CD 1..20 tokens after
//   AB near    AB CD              chars  NEAR("A B" "C D", 20)       instances of either with the other 0..20
//                                                                 tokens before or after it
//   union   AB,CD              chars  "A B" OR "C D"              every instance of either
//   except  AB-CD              chars  "A B" NOT "C D"             instances of AB in lines without CD
// Instances are counted by an auxiliary function (`hitcount`) from FTS5's own instance lists, inside the
// timed query, as our count is part of ours. FTS5 gets a memory map of the whole database and a page cache
// of 256 MiB, so that neither side reads through system calls once warm.
//
// The counts mean the same for phrases, "?", "*" and the union within a line. The reader's text runs on
// across line breaks, which FTS5's rows do not; and "-" differs by design: the reader drops a hit of AB only
// when CD stands within the window of it, FTS5 the whole line (the closest form FTS5 has).

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/pairindex.h"
#include "engine/search.h"
#include "engine/textcodec.h"
#include "engine/vdb.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWindow = 20;

double micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times.empty() ? 0 : times[times.size() / 2];
}

// ---- The question as FTS5 is asked it ----

enum Mode { kPhrase = 0, kOne = 1, kStar = 2, kNear = 3, kUnion = 4 };

struct Posed {
  std::string table;  // "chars" or "tri"
  std::string match;  // the FTS5 query
  int mode = kPhrase;
};

// The characters of a UTF-8 text, each as its own UTF-8 string.
std::vector<std::string> characters(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = 1;
    while (i + n < text.size() && (std::uint8_t(text[i + n]) & 0xC0) == 0x80) ++n;
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

std::string spaced(const std::string& word) {
  std::string out;
  for (const std::string& c : characters(word)) {
    if (!out.empty()) out += ' ';
    out += c;
  }
  return out;
}

// "text" (FTS5's phrase quotes; no query holds a quote).
std::string quoted(const std::string& text) {
  std::string out(1, '"');
  out += text;
  out += '"';
  return out;
}

std::string near(const std::string& a, const std::string& b, int window) {
  std::string out("NEAR(");
  out += a;
  out += ' ';
  out += b;
  out += ", ";
  out += std::to_string(window);
  out += ')';
  return out;
}

Posed pose(const std::string& kind, const std::string& query) {
  if (kind.rfind("phrase", 0) == 0) {
    if (characters(query).size() >= 3) return {"tri", quoted(query), kPhrase};
    return {"chars", quoted(spaced(query)), kPhrase};
  }
  const std::size_t at = query.find_first_of("?*, -");
  if (at == std::string::npos) throw std::runtime_error("no operator in " + query);
  const std::string a = quoted(spaced(query.substr(0, at)));
  const std::string b = quoted(spaced(query.substr(at + 1)));
  if (kind == "one") return {"chars", near(a, b, 1), kOne};
  if (kind == "star") return {"chars", near(a, b, kWindow), kStar};
  if (kind == "near") return {"chars", near(a, b, kWindow), kNear};
  if (kind == "union") return {"chars", a + " OR " + b, kUnion};
  if (kind == "except") return {"chars", a + " NOT " + b, kPhrase};
  throw std::runtime_error("unknown class " + kind);
}

// ---- The auxiliary function that counts a row's hits ----

bool anyIn(const std::vector<int>& sorted, long lo, long hi) {
  const auto it = std::lower_bound(sorted.begin(), sorted.end(), lo);
  return it != sorted.end() && *it <= hi;
}

// hitcount(table, mode, window): the row's hits in the reader's sense, from the phrases' instances.
void hitcount(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int argc,
              sqlite3_value** argv) {
  const int mode = argc > 0 ? sqlite3_value_int(argv[0]) : kPhrase;
  const long window = argc > 1 ? sqlite3_value_int(argv[1]) : kWindow;
  thread_local std::vector<int> at[2];
  at[0].clear();
  at[1].clear();
  int count = 0;
  api->xInstCount(fts, &count);
  for (int i = 0; i < count; ++i) {
    int phrase = 0, column = 0, offset = 0;
    if (api->xInst(fts, i, &phrase, &column, &offset) == SQLITE_OK && phrase < 2)
      at[phrase].push_back(offset);
  }
  std::sort(at[0].begin(), at[0].end());
  std::sort(at[1].begin(), at[1].end());
  const long la = api->xPhraseSize(fts, 0);
  const long lb = api->xPhraseCount(fts) > 1 ? api->xPhraseSize(fts, 1) : 0;
  long hits = 0;
  switch (mode) {
    case kPhrase:
      hits = long(at[0].size());
      break;
    case kUnion:
      hits = long(at[0].size() + at[1].size());
      break;
    case kOne:
      for (int x : at[0]) hits += anyIn(at[1], x + la + 1, x + la + 1);
      break;
    case kStar:
      for (int x : at[0]) hits += anyIn(at[1], x + la + 1, x + la + window);
      break;
    case kNear:
      for (int x : at[0])
        hits += anyIn(at[1], x + la, x + la + window) || anyIn(at[1], x - lb - window, x - lb);
      for (int y : at[1])
        hits += anyIn(at[0], y + lb, y + lb + window) || anyIn(at[0], y - la - window, y - la);
      break;
  }
  sqlite3_result_int64(ctx, hits);
}

// ---- SQLite ----

class Database {
 public:
  explicit Database(const std::string& path, bool create = false) {
    const int flags = create ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) fail("open " + path);
    exec("PRAGMA mmap_size = 4294967296; PRAGMA cache_size = -262144;");
    registerHitcount();
  }
  ~Database() { sqlite3_close(db_); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void exec(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail(sql);
  }
  sqlite3* handle() const { return db_; }
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("sqlite: " + what + ": " + sqlite3_errmsg(db_));
  }

 private:
  void registerHitcount() {
    fts5_api* api = nullptr;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT fts5(?1)", -1, &stmt, nullptr) != SQLITE_OK) fail("fts5 api");
    sqlite3_bind_pointer(stmt, 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (!api || api->xCreateFunction(api, "hitcount", nullptr, hitcount, nullptr) != SQLITE_OK)
      fail("FTS5 is not available");
  }

  sqlite3* db_ = nullptr;
};

// One posed query as a prepared statement; run() counts the hits of every matching row.
class Fts5Query {
 public:
  Fts5Query(Database& db, const Posed& posed) : db_(db), posed_(posed) {
    const std::string sql = "SELECT hitcount(" + posed.table + ", ?2, ?3) FROM " + posed.table + " WHERE " +
                            posed.table + " MATCH ?1";
    if (sqlite3_prepare_v2(db.handle(), sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) db.fail(sql);
  }
  ~Fts5Query() { sqlite3_finalize(stmt_); }
  Fts5Query(const Fts5Query&) = delete;
  Fts5Query& operator=(const Fts5Query&) = delete;

  long run() {
    sqlite3_reset(stmt_);
    sqlite3_bind_text(stmt_, 1, posed_.match.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(stmt_, 2, posed_.mode);
    sqlite3_bind_int(stmt_, 3, kWindow);
    long hits = 0;
    int rc = 0;
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) hits += long(sqlite3_column_int64(stmt_, 0));
    if (rc != SQLITE_DONE) db_.fail(posed_.match);
    return hits;
  }

 private:
  Database& db_;
  Posed posed_;
  sqlite3_stmt* stmt_ = nullptr;
};

// The tokens of a line for the `chars` table: runs of ASCII letters and digits, and every other character
// but blanks, each followed by a blank.
std::string tokenLine(const std::string& line) {
  std::string out;
  bool inWord = false;
  for (const std::string& c : characters(line)) {
    const bool word = c.size() == 1 && std::isalnum(static_cast<unsigned char>(c[0]));
    if (c == " " || c == "\t" || c == "\r") {
      inWord = false;
      continue;
    }
    if (!(word && inWord) && !out.empty()) out += ' ';
    out += c;
    inWord = word;
  }
  return out;
}

int buildIndex(const char* textPath, const char* dbPath) {
  std::remove(dbPath);
  Database db(dbPath, true);
  db.exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;");
  db.exec("CREATE VIRTUAL TABLE chars USING fts5(t, tokenize = 'ascii');");
  db.exec("CREATE VIRTUAL TABLE tri USING fts5(t, tokenize = 'trigram');");
  for (const char* table : {"chars", "tri"}) {
    db.exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    const std::string sql = std::string("INSERT INTO ") + table + "(t) VALUES (?1)";
    if (sqlite3_prepare_v2(db.handle(), sql.c_str(), -1, &insert, nullptr) != SQLITE_OK) db.fail(sql);
    std::ifstream in(textPath);
    for (std::string line; std::getline(in, line);) {
      const std::string row = std::string(table) == "chars" ? tokenLine(line) : line;
      sqlite3_bind_text(insert, 1, row.c_str(), int(row.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(insert) != SQLITE_DONE) db.fail(sql);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    db.exec("COMMIT");
    db.exec(std::string("INSERT INTO ") + table + "(" + table + ") VALUES ('optimize')");
  }
  return 0;
}

// ---- Our side ----

struct Book {
  std::unique_ptr<sorvane::TSorvaneDB> book;
  explicit Book(const char* path) : book(sorvane::TSorvaneDB::Create(path)) {
    if (book->failed()) throw std::runtime_error(std::string("no book ") + path);
    // As the reader does at an open: the book's pair index, when the cache has one.
    sorvane::AttachPairIndex(*book);
  }
};

struct Query {
  std::string kind, text;
};

std::vector<Query> readQueries(const char* path) {
  std::vector<Query> queries;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) queries.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  if (queries.empty()) throw std::runtime_error(std::string("no queries in ") + path);
  return queries;
}

long pageFaults() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

template <class Fn>
double timed(Fn&& fn) {
  const auto started = Clock::now();
  fn();
  return micros(Clock::now() - started);
}

int timeQueries(const char* bookPath, const char* dbPath, const char* queryPath, int repeats) {
  const std::vector<Query> queries = readQueries(queryPath);
  Book book(bookPath);
  Database db(dbPath);
  sorvane::TSearch search;
  for (const Query& q : queries) {
    const std::u16string text = sorvane::utf8ToUtf16(q.text);
    const Posed posed = pose(q.kind, q.text);
    Fts5Query fts(db, posed);
    search.execute(*book.book, text);
    long ftsHits = fts.run();
    std::vector<double> ours, theirs;
    for (int r = 0; r < std::max(repeats, 1); ++r) {
      ours.push_back(timed([&] { search.execute(*book.book, text); }));
      theirs.push_back(timed([&] { ftsHits = fts.run(); }));
    }
    std::cout << q.kind << '\t' << q.text << '\t' << search.count() << '\t' << median(ours) << '\t' << ftsHits
              << '\t' << median(theirs) << '\t' << posed.table << '\t' << posed.match << std::endl;
  }
  return 0;
}

// The time and page faults of one call.
struct Measured {
  double us = 0;
  long faults = 0;
};

template <class Fn>
Measured measured(Fn&& fn) {
  const long faults = pageFaults();
  const double us = timed(fn);
  return {us, pageFaults() - faults};
}

int firstRun(const std::string& side, const std::string& boundary, const char* bookPath, const char* dbPath,
             const std::string& kind, const std::string& query, int repeats) {
  if (boundary != "ready" && boundary != "open") throw std::runtime_error("unknown boundary " + boundary);
  const bool open = boundary == "open";
  long hits = 0;
  Measured first;
  std::vector<double> rest;
  if (side == "ours") {
    std::optional<Book> book;
    if (!open) book.emplace(bookPath);
    const std::u16string text = sorvane::utf8ToUtf16(query);
    sorvane::TSearch search;
    first = measured([&] {
      if (open) book.emplace(bookPath);
      search.execute(*book->book, text);
    });
    for (int r = 0; r < repeats; ++r) rest.push_back(timed([&] { search.execute(*book->book, text); }));
    hits = search.count();
  } else {
    const Posed posed = pose(kind, query);
    std::optional<Database> db;
    std::optional<Fts5Query> fts;
    if (!open) {
      db.emplace(dbPath);
      fts.emplace(*db, posed);
    }
    first = measured([&] {
      if (open) {
        db.emplace(dbPath);
        fts.emplace(*db, posed);
      }
      hits = fts->run();
    });
    for (int r = 0; r < repeats; ++r) rest.push_back(timed([&] { hits = fts->run(); }));
  }
  std::cout << hits << '\t' << first.us << '\t' << median(rest) << '\t' << first.faults << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc == 2 && mode == "--version") {
      std::cout << sqlite3_libversion() << '\n';
      return 0;
    }
    if (argc == 4 && mode == "--index") return buildIndex(argv[2], argv[3]);
    if (argc == 6 && mode == "--time") return timeQueries(argv[2], argv[3], argv[4], std::stoi(argv[5]));
    if (argc == 9 && mode == "--first")
      return firstRun(argv[2], argv[3], argv[4], argv[5], argv[6], argv[7], std::stoi(argv[8]));
    std::cerr << "usage: peertimes --version | --index TEXT DB | --time BOOK DB QUERIES REPEATS |\n"
                 "                 --first ours|fts5 ready|open BOOK DB CLASS QUERY REPEATS\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "peertimes: " << e.what() << '\n';
    return 1;
  }
}
