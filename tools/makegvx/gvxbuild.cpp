#include "tools/makegvx/gvxbuild.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

namespace sorvane::gvx {
namespace {

constexpr std::size_t kHeaderSize = 264;
constexpr std::size_t kCountOffset = 80;
constexpr std::size_t kRecordSize = 8;
constexpr std::string_view kModuleStart = "module.exports";

// A part as a line names it: a character, or the number of an unnamed part.
struct TPart {
  char32_t character = 0;
  std::uint32_t number = 0;
};

struct TLine {
  std::string kind;  // without its "/..." modifier
  std::vector<TPart> parts;
};

// The code points of UTF-8 text; nullopt for a sequence that is not UTF-8.
std::optional<std::u32string> decodeUtf8(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = std::uint8_t(text[i]);
    const int more = lead < 0x80   ? 0
                     : lead < 0xC2 ? -1
                     : lead < 0xE0 ? 1
                     : lead < 0xF0 ? 2
                     : lead < 0xF5 ? 3
                                   : -1;
    if (more < 0 || more >= int(text.size() - i)) return std::nullopt;
    char32_t cp = more == 0 ? lead : lead & (0x3F >> more);
    for (int k = 1; k <= more; ++k) {
      const auto next = std::uint8_t(text[i + std::size_t(k)]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      cp = cp << 6 | (next & 0x3F);
    }
    out.push_back(cp);
    i += std::size_t(more) + 1;
  }
  return out;
}

bool allDigits(std::string_view text) {
  return !text.empty() && text.size() <= 9 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A part, or a line's own name: one character, or a number.
std::optional<TPart> readPart(std::string_view text) {
  if (allDigits(text)) return TPart{0, std::uint32_t(std::stoul(std::string(text)))};
  const auto cps = decodeUtf8(text);
  if (!cps || cps->size() != 1) return std::nullopt;
  return TPart{(*cps)[0], 0};
}

std::optional<std::pair<TPart, TLine>> readLine(std::string_view line) {
  if (line.starts_with(kModuleStart)) {
    const std::size_t tick = line.find('`');
    if (tick == std::string_view::npos) return std::nullopt;
    line.remove_prefix(tick + 1);
  }
  const std::size_t colon = line.find(':');
  const std::size_t open = line.find('(', colon == std::string_view::npos ? 0 : colon);
  const std::size_t close = line.find(')', open == std::string_view::npos ? 0 : open);
  if (colon == std::string_view::npos || open == std::string_view::npos || close == std::string_view::npos)
    return std::nullopt;
  const auto name = readPart(line.substr(0, colon));
  if (!name) return std::nullopt;
  TLine out;
  out.kind = std::string(line.substr(colon + 1, open - colon - 1));
  out.kind = out.kind.substr(0, out.kind.find('/'));
  std::string_view list = line.substr(open + 1, close - open - 1);
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const auto part = readPart(list.substr(0, comma));
    if (!part) return std::nullopt;
    out.parts.push_back(*part);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  return std::pair{*name, std::move(out)};
}

// How many times a line's one part stands in the character: "r" and a digit, that many; any other "r..."
// kind but the reflections "ref...", twice.
std::size_t repeats(const TLine& line) {
  const std::string& kind = line.kind;
  if (line.parts.size() != 1 || kind.size() < 2 || kind[0] != 'r' || kind.starts_with("ref")) return 1;
  if (kind[1] >= '2' && kind[1] <= '9') return std::size_t(kind[1] - '0');
  return 2;
}

// Kinds that name another form of one character, not its parts.
bool isSameCharacter(const TLine& line) {
  return line.kind == "c" || (line.kind.starts_with("m") && line.parts.size() == 1);
}

class TResolver {
 public:
  void add(TPart name, TLine line) {
    if (name.number != 0 || name.character == 0)
      numbers_[name.number].push_back(std::move(line));
    else
      characters_[name.character].push_back(std::move(line));
  }

  TDecompositions resolve() const {
    TDecompositions out;
    for (const auto& [character, lines] : characters_) {
      std::vector<std::uint32_t> open;
      out[character] = partsOf(lines, open);
    }
    // Parts without a line of their own are basic characters.
    std::set<char32_t> basic;
    for (const auto& [character, parts] : out)
      for (char32_t part : parts)
        if (!out.contains(part)) basic.insert(part);
    for (char32_t part : basic) out[part] = {};
    return out;
  }

 private:
  // open: the unnamed parts being resolved, outermost first.
  std::vector<char32_t> partsOf(const std::vector<TLine>& lines, std::vector<std::uint32_t>& open) const {
    for (const TLine& line : lines) {
      if (isSameCharacter(line)) continue;
      std::vector<char32_t> parts;
      for (std::size_t r = repeats(line); r > 0; --r)
        for (const TPart& part : line.parts) append(parts, part, open);
      if (parts.size() > kMaxParts) parts.resize(kMaxParts);
      if (!parts.empty()) return parts;
    }
    return {};
  }

  // A character as it stands; an unnamed part as its own parts, or as the one character it is a form of. A
  // part that is already being resolved (a loop in the data) adds nothing.
  void append(std::vector<char32_t>& parts, const TPart& part, std::vector<std::uint32_t>& open) const {
    if (part.number == 0) {
      parts.push_back(part.character);
      return;
    }
    const auto it = numbers_.find(part.number);
    if (it == numbers_.end() || open.size() >= std::size_t(kMaxNesting) ||
        std::find(open.begin(), open.end(), part.number) != open.end())
      return;
    open.push_back(part.number);
    std::vector<char32_t> inner = partsOf(it->second, open);
    open.pop_back();
    if (inner.empty()) {
      for (const TLine& line : it->second)
        if (isSameCharacter(line) && !line.parts.empty() && line.parts[0].number == 0) {
          inner.push_back(line.parts[0].character);
          break;
        }
    }
    parts.insert(parts.end(), inner.begin(), inner.end());
  }

  std::map<char32_t, std::vector<TLine>> characters_;
  std::unordered_map<std::uint32_t, std::vector<TLine>> numbers_;
};

void putLE(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(std::uint8_t(v >> (8 * k)));
}

std::uint32_t keyOf(char32_t cp) {
  return std::uint32_t(cp) << 8;
}

// A record's second byte is the key's second most significant byte.
bool looksBasic(char32_t part) {
  return ((keyOf(part) >> 16) & 0xFF) == 0;
}

void putRecord(std::vector<std::uint8_t>& out, char32_t part) {
  const std::uint32_t key = keyOf(part);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(key >> shift));
  out.insert(out.end(), 4, 0);
}

// Second byte 0 (basic), sixth byte not: one zero mark.
void putBasicRecord(std::vector<std::uint8_t>& out) {
  out.insert(out.end(), {0, 0, 0, 0, 0, 1, 0, 0});
}

std::vector<std::uint8_t> recordsOf(std::vector<char32_t> parts) {
  const auto first = std::find_if_not(parts.begin(), parts.end(), looksBasic);
  std::vector<std::uint8_t> out;
  if (first == parts.end()) {
    putBasicRecord(out);
    return out;
  }
  std::rotate(parts.begin(), first, first + 1);
  for (char32_t part : parts) putRecord(out, part);
  return out;
}

}  // namespace

TDecompositions parseDecompositions(std::string_view text) {
  TResolver resolver;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (auto read = readLine(line)) resolver.add(read->first, std::move(read->second));
  }
  return resolver.resolve();
}

std::vector<std::uint8_t> componentTableImage(const TDecompositions& characters) {
  std::vector<std::uint8_t> records;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;  // key, end offset
  // The filler: its range is the 8 bytes of the table's last entry, just before the records.
  entries.emplace_back(0, std::uint32_t(kRecordSize));
  for (const auto& [character, parts] : characters) {
    const std::vector<std::uint8_t> own = recordsOf(parts);
    records.insert(records.end(), own.begin(), own.end());
    entries.emplace_back(keyOf(character), std::uint32_t(kRecordSize + records.size()));
  }
  std::vector<std::uint8_t> out(kHeaderSize, 0);
  // The whole image at once; it also spares GCC 12 a false -Warray-bounds on the insert of the records.
  out.reserve(kHeaderSize + 2 * sizeof(std::uint32_t) * entries.size() + records.size());
  const auto count = std::uint32_t(entries.size());
  for (int k = 0; k < 4; ++k) out[kCountOffset + std::size_t(k)] = std::uint8_t(count >> (8 * k));
  for (const auto& [key, end] : entries) {
    putLE(out, key);
    putLE(out, end);
  }
  out.insert(out.end(), records.begin(), records.end());
  return out;
}

}  // namespace sorvane::gvx
