#include "app/program/querystring.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace sorvane {
namespace {

TEST(QueryString, DecodesValuesSplitOnlyAtAmpersands) {
  struct Case {
    const char* query;
    std::vector<std::string> items;
  };
  const std::vector<Case> cases = {
      {"a=1&b=x+y%41", {"a=1", "b=x yA"}},
      {"", {}},
      // Only "&" separates: blanks and quotes are part of the items.
      {"a=x y&\"b\"=\"1 2\"", {"a=x y", "\"b\"=\"1 2\""}},
      {"a=1&&b=2&", {"a=1", "", "b=2", ""}},
      // Names stay as written; only the part after the first "=" is decoded.
      {"n%41+m=%41=%42", {"n%41+m=A=B"}},
      {"flag&empty=", {"flag", "empty="}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(ParseQueryString(c.query), c.items);
  }
}

TEST(QueryString, UrlDecodeTakesUpperCaseHexOnlyAndEndsOnAShortEscape) {
  struct Case {
    const char* in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"x+y%41", "x yA"},
      // A character outside "0123456789ABCDEF" counts as -1: 16 x -1 + 4 = 244, 16 x -1 + 8 = 248.
      {"%e4%b8", "\xF4\xF8"},
      {"%4a", "?"},     // 16 x 4 - 1
      {"%ZZ", "\xEF"},  // 16 x -1 - 1, modulo 256
      {"%%41",
       "\xF4"
       "1"},  // "%4" is the pair, "1" is copied
      {"100%", "100%"},
      {"%4", "%4"},
      {"%E4%B8%AD", "\xE4\xB8\xAD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(UrlDecode(c.in), c.out);
  }
}

TEST(QueryString, ReadsTheEnvironmentOnceAndRefusesOverlongValues) {
  ::unsetenv("QUERY_STRING");
  InitQueryParams();
  EXPECT_TRUE(QueryParams.empty());

  ::setenv("QUERY_STRING", "book=a&q=%41", 1);
  InitQueryParams();
  EXPECT_EQ(QueryParams, (std::vector<std::string>{"book=a", "q=A"}));

  const std::string longest(8191, 'x'), tooLong(8192, 'x');
  ::setenv("QUERY_STRING", longest.c_str(), 1);
  EXPECT_EQ(GetQueryString(), longest);
  ::setenv("QUERY_STRING", tooLong.c_str(), 1);
  EXPECT_EQ(GetQueryString(), "");
  ::unsetenv("QUERY_STRING");
  QueryParams.clear();
}

}  // namespace
}  // namespace sorvane
