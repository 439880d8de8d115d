// A tiny glyph library for the binding's tests: a few known glyphs and components, some deliberately
// defective data, and hooks that tell the test what the library was asked. Built without one entry point when
// STANDIN_WITHOUT_GETGLYPH is defined.

#include "tests/render/standin/ccgstandin.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "ccg/ccg.h"

namespace {

constexpr std::int32_t key(char32_t cp) {
  return std::int32_t(cp << 8);
}

std::int32_t lastGlyphCall[5] = {-1, -1, -1, -1, -1};
std::vector<std::uint8_t> lastRecords;
std::vector<std::int32_t> answer;

#ifndef STANDIN_WITHOUT_GETGLYPH
// Outline data of one contour per list of points, ended by a count of 0.
std::vector<std::int32_t> outline(std::initializer_list<std::initializer_list<std::int32_t>> contours) {
  std::vector<std::int32_t> data;
  for (auto points : contours) {
    data.push_back(std::int32_t(points.size() / 2));
    data.insert(data.end(), points);
  }
  data.push_back(0);
  return data;
}

// More contours than any outline may hold, each of one point.
std::vector<std::int32_t> tooManyContours() {
  std::vector<std::int32_t> data;
  for (int k = 0; k < CCG_MAX_CONTOURS + 10; ++k) data.insert(data.end(), {1, k % 256, 7});
  data.push_back(0);
  return data;
}

// Two contours that fit, then one whose count would pass the point limit; its points are not there.
std::vector<std::int32_t> tooManyPoints() {
  constexpr std::int32_t n = CCG_MAX_POINTS / 2 - 10;
  std::vector<std::int32_t> data;
  for (int c = 0; c < 2; ++c) {
    data.push_back(n);
    data.insert(data.end(), std::size_t(2 * n), 100);
  }
  data.insert(data.end(), {n, 0, 0, 0});
  return data;
}
#endif

const std::int32_t* answerWith(std::vector<std::int32_t> data) {
  answer = std::move(data);
  return answer.data();
}

std::string_view rawDataOf(std::int32_t code) {
  switch (code) {
    case key(U'木'):
      return "$000010200000F0E0";
    case key(U'𠀀'):
      return "$000000000000FFFF";
    default:
      return {};
  }
}

}  // namespace

extern "C" {

std::int32_t geterrorcode(void) {
  return 0;
}
const char* getfontname(std::int32_t, std::int32_t) {
  return "stand-in";
}
void setglyphchanges(std::int32_t, std::int32_t, const std::int32_t*, std::int32_t) {}

#ifndef STANDIN_WITHOUT_GETGLYPH
const std::int32_t* getglyph(std::int32_t font, std::int32_t code, std::int32_t size, std::int32_t reserved1,
                             std::int32_t reserved2) {
  const std::int32_t call[5] = {font, code, size, reserved1, reserved2};
  std::copy(std::begin(call), std::end(call), lastGlyphCall);
  switch (code) {
    case key(U'一'):
      return answerWith(outline({{20, 128, 236, 128}}));
    case key(U'丁'):
      return answerWith(outline({{32, 32, 224, 32, 224, 224}}));
    case key(kNegativeCount):
      return answerWith({2, 1, 2, 3, 4, -5, 9, 9, 0});
    case key(kHugeCount):
      return answerWith({0x7FFFFFFF, 1, 2, 0});
    case key(kTooManyContours):
      return answerWith(tooManyContours());
    case key(kTooManyPoints):
      return answerWith(tooManyPoints());
    default:
      return nullptr;
  }
}
#endif

// Records what it was given and answers with one contour per record: the record's box, closed. Nothing
// when there is no record.
const std::int32_t* getdynamicglyph(std::int32_t, const std::uint8_t* records, std::int32_t, std::int32_t,
                                    std::int32_t) {
  lastRecords.clear();
  std::vector<std::int32_t> data;
  for (const std::uint8_t* p = records; lastRecords.size() < 1023; p += 8) {
    lastRecords.insert(lastRecords.end(), p, p + 4);
    if (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0) break;
    lastRecords.insert(lastRecords.end(), p + 4, p + 8);
    const std::int32_t x1 = p[4], y1 = p[5], x2 = p[4] + p[6], y2 = p[5] + p[7];
    data.insert(data.end(), {5, x1, y1, x2, y1, x2, y2, x1, y2, x1, y1});
  }
  if (data.empty()) return nullptr;
  data.push_back(0);
  return answerWith(std::move(data));
}

std::int32_t getfirstcomp(std::int32_t) {
  return 0;
}
std::int32_t getnextcomp(std::int32_t, std::int32_t) {
  return 0;
}
std::int32_t getfirstbasic(std::int32_t) {
  return key(U'木');
}
std::int32_t getnextbasic(std::int32_t, std::int32_t) {
  return 0;
}
std::int32_t isbasic(std::int32_t, std::int32_t code) {
  return rawDataOf(code).empty() ? 0 : 1;
}
std::int32_t iscomp(std::int32_t, std::int32_t) {
  return 0;
}
std::int32_t getglyphcount(std::int32_t) {
  return 4;
}

std::int32_t getrawdata(std::int32_t, std::int32_t code, char* buffer) {
  if (code == key(kUnterminatedRaw)) {
    std::memset(buffer, 'A', kStandinDataLen);
    return 1;
  }
  const std::string_view raw = rawDataOf(code);
  if (raw.empty()) return 0;
  std::memcpy(buffer, raw.data(), raw.size());
  buffer[raw.size()] = '\0';
  return 1;
}

std::int32_t getmindatalen(void) {
  return kStandinDataLen;
}

void standin_lastglyphcall(std::int32_t* args) {
  std::copy(std::begin(lastGlyphCall), std::end(lastGlyphCall), args);
}

std::int32_t standin_lastrecords(std::uint8_t* out, std::int32_t capacity) {
  const auto n = std::min(lastRecords.size(), std::size_t(capacity));
  std::copy_n(lastRecords.begin(), n, out);
  return std::int32_t(n);
}

}  // extern "C"
