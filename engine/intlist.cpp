/*
 * Saves and loads a TIntList as a little-endian int32 count followed by that many little-endian
 * int32 values, built byte by byte with shifts so the layout does not depend on the host's byte
 * order.
 */
#include "engine/intlist.h"

#include <istream>
#include <ostream>

namespace sorvane {
namespace {

void writeI32(std::ostream& out, std::int32_t v) {
  const std::uint32_t u = std::uint32_t(v);
  const char b[4] = {char(u), char(u >> 8), char(u >> 16), char(u >> 24)};
  out.write(b, 4);
}

bool readI32(std::istream& in, std::int32_t& v) {
  unsigned char b[4];
  if (!in.read(reinterpret_cast<char*>(b), 4)) return false;
  v = std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                   std::uint32_t(b[3]) << 24);
  return true;
}

}  // namespace

void TIntList::SaveToStream(std::ostream& out) const {
  writeI32(out, getcount());
  for (std::int32_t i = 0; i < getcount(); ++i) writeI32(out, get(i));
}

void TIntList::LoadFromStream(std::istream& in) {
  clear();
  std::int32_t count = 0;
  if (!readI32(in, count)) throw EEngineError("Stream read error");
  std::int32_t value;
  // A negative count adds nothing, and add applies a sorted list's duplicates policy, which may
  // skip a repeated value or throw.
  for (std::int32_t i = 0; i < count && readI32(in, value); ++i) add(value);
}

}  // namespace sorvane
