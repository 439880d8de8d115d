/*
 * Parses a book source into options from a key=value header and body lines as UTF-16.
 * parseBookSource drops a UTF-8 byte order mark and splits on LF, removing a CR before it. It
 * reads header lines up to the first empty one, skipping lines that start with #. That empty line
 * is required and not kept, and every later line is decoded and checked. Each error throws
 * std::invalid_argument naming the 1-based line.
 */
#include "tests/support/booksource.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "engine/textcodec.h"

namespace sorvane::bookwriter {
namespace {

constexpr std::size_t kMaxTitle = 31;
constexpr std::size_t kMaxIdentifier = 31;
constexpr std::uint32_t kMinBlockSize = 4096;
constexpr std::uint32_t kMaxBlockSize = 1 << 20;

[[noreturn]] void fail(std::size_t line, const std::string& what) {
  throw std::invalid_argument("line " + std::to_string(line) + ": " + what);
}

// The text's lines without their LF or CR LF; a final line break ends the last line and starts none.
std::vector<std::string_view> splitLines(std::string_view text) {
  // "abc\r\ndef\n" gives "abc" and "def": the final break empties text, so no empty last line is
  // added. An empty text gives no lines.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::u16string decodeLine(std::string_view line, std::size_t number) {
  if (!isValidUtf8(line)) fail(number, "not UTF-8");
  // Bytes below 0x20 other than tab fail, so a CR inside a line is rejected here.
  if (std::any_of(line.begin(), line.end(), [](char c) { return std::uint8_t(c) < 0x20 && c != '\t'; }))
    fail(number, "a control character other than a tab");
  return utf8ToUtf16(line);
}

bool parseFlag(std::string_view value, std::size_t number) {
  if (value == "0") return false;
  if (value == "1") return true;
  // Anything else fails; fail never returns, so no return follows.
  fail(number, "expected 0 or 1");
}

std::uint32_t parseBlockSize(std::string_view value, std::size_t number) {
  std::uint32_t size = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), size);
  // from_chars must consume the whole value. "8192" passes, while "8192k", "4095" and the odd
  // "4097" fail.
  if (error != std::errc() || end != value.data() + value.size() || size < kMinBlockSize ||
      size > kMaxBlockSize || size % 2 != 0)
    fail(number, "the block size must be an even number of bytes from 4096 to 1048576");
  return size;
}

bool isIdentifier(std::string_view value) {
  // Only 0x21 to 0x7E is allowed, so a space is refused.
  return !value.empty() && value.size() <= kMaxIdentifier &&
         std::all_of(value.begin(), value.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

void setOption(BookOptions& options, std::string_view key, std::string_view value, std::size_t number) {
  if (key == "title") {
    // The header holds 31 UTF-16 units of title and its terminating 0.
    options.title = decodeLine(value, number);
    // The length is counted in UTF-16 units after decoding, so a character outside the BMP uses
    // two of the 31.
    if (options.title.size() > kMaxTitle) fail(number, "the title is longer than 31 characters");
  } else if (key == "identifier") {
    if (!isIdentifier(value)) fail(number, "the identifier must be 1 to 31 printable ASCII characters");
    options.identifier = std::string(value);
  } else if (key == "simplified") {
    options.simplified = parseFlag(value, number);
  } else if (key == "dictionary") {
    options.dictionary = parseFlag(value, number);
  } else if (key == "blocksize") {
    options.blockSize = parseBlockSize(value, number);
  } else {
    fail(number, "unknown header key \"" + std::string(key) + "\"");
  }
}

}  // namespace

BookSource parseBookSource(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const std::vector<std::string_view> lines = splitLines(text);
  BookSource source;
  std::size_t i = 0;
  // Header line numbers are i + 1, counted from 1.
  for (; i < lines.size() && !lines[i].empty(); ++i) {
    const std::string_view line = lines[i];
    if (line.starts_with('#')) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) fail(i + 1, "a header line must be key=value");
    setOption(source.options, line.substr(0, equals), line.substr(equals + 1), i + 1);
  }
  if (i == lines.size()) fail(i, "the header does not end with an empty line");
  // ++i skips the separating empty line.
  for (++i; i < lines.size(); ++i) source.lines.push_back(decodeLine(lines[i], i + 1));
  return source;
}

}  // namespace sorvane::bookwriter
