/*
 * Reads QUERY_STRING, splits it at every "&" and URL-decodes only the part after each item's first
 * "=", keeping the items in QueryParams for InitQueryParams.
 */
#include "app/program/querystring.h"

#include <cstdlib>

#include "engine/widetext.h"

namespace sorvane {

std::vector<std::string> QueryParams;

namespace {

constexpr std::size_t kMaxEnvValue = 8192;

// Only upper-case digits count: a lower-case one is no digit here, as the decoder has always read it.
int hexDigit(char c) {
  return c >= 'a' && c <= 'f' ? -1 : hexDigitValue(static_cast<unsigned char>(c));
}

std::string decodeValue(const std::string& item) {
  const std::size_t equals = item.find('=');
  // An item with no "=" or with nothing after it, such as "a" or "a=", is kept as it stands.
  if (equals == std::string::npos || equals + 1 == item.size()) return item;
  return item.substr(0, equals + 1) + UrlDecode(std::string_view(item).substr(equals + 1));
}

}  // namespace

std::string GetEnvVar(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return {};
  const std::string_view text(value);
  // A value the reader's buffer cannot hold is taken as missing rather than cut short.
  return text.size() < kMaxEnvValue ? std::string(text) : std::string();
}

std::string GetQueryString() {
  return GetEnvVar("QUERY_STRING");
}

unsigned char HexPairToByte(char high, char low) {
  // For example, '4' and '1' give 16 × 4 + 1 = 65; the & 0xFF keeps only the low byte of whatever
  // the sum is.
  return static_cast<unsigned char>((16 * hexDigit(high) + hexDigit(low)) & 0xFF);
}

std::string UrlDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && text.size() - i > 2) {
      out += char(HexPairToByte(text[i + 1], text[i + 2]));
      // Skips the two hex characters; the loop's ++i then steps past the second one.
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::string> ParseQueryString(std::string_view text) {
  std::vector<std::string> items;
  if (text.empty()) return items;
  for (std::size_t start = 0;;) {
    const std::size_t amp = text.find('&', start);
    // When no "&" is left, amp is npos and substr takes the rest of the text; "a=1&&b" gives three
    // items, the middle one empty.
    items.push_back(decodeValue(std::string(text.substr(start, amp - start))));
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return items;
}

void InitQueryParams() {
  QueryParams = ParseQueryString(GetQueryString());
}

}  // namespace sorvane
