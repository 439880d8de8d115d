#pragma once
// The request parameters a web server hands a program it runs: the environment variable QUERY_STRING,
// decoded once at start into name=value items. Nothing in the reader reads them yet; they are ready for
// running the reader behind a web server.

#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

// The decoded items of QUERY_STRING, filled by InitQueryParams.
extern std::vector<std::string> QueryParams;

// The variable's value; empty when it is missing or holds 8,192 bytes or more (more than the reader takes).
std::string GetEnvVar(const char* name);
std::string GetQueryString();

// Two characters, each looked up in "0123456789ABCDEF" (upper case only; any other counts as -1):
// 16 x the first + the second, modulo 256.
unsigned char HexPairToByte(char high, char low);

// "+" becomes a blank and "%" with two characters after it the byte HexPairToByte makes of them; a "%" with
// fewer than two characters after it is kept as it stands, and so is every other character.
std::string UrlDecode(std::string_view text);

// The items of text split at every "&" (no quotes, no blanks), each value part after its first "=" decoded
// with UrlDecode; names are not decoded. An empty text gives no items.
std::vector<std::string> ParseQueryString(std::string_view text);

// QueryParams := ParseQueryString(GetQueryString()).
void InitQueryParams();

}  // namespace sorvane
