/*
 * Collects the bytes of one hand-over connection up to the 0 end mark, within kMaxHandOverBytes,
 * and builds the bytes a second start sends for its argument.
 */
#include "app/program/handover.h"

#include <algorithm>

namespace sorvane {

void THandOverBuffer::append(std::span<const char> bytes) {
  if (state_ != TState::Collecting) return;
  // Only the bytes before the first 0 in this piece count; any that follow it are dropped.
  const auto end = std::find(bytes.begin(), bytes.end(), '\0');
  const std::size_t count = std::size_t(end - bytes.begin());
  // The test is written as a subtraction so it cannot wrap, since text_ never holds more than the
  // limit: with 1000 bytes held and 30 new ones, 30 > 24 gives TooLong.
  if (count > kMaxHandOverBytes - text_.size()) {
    // Never cut a path short: a shortened path could name another book.
    state_ = TState::TooLong;
    text_.clear();
    return;
  }
  text_.append(bytes.data(), count);
  if (end != bytes.end()) state_ = TState::Complete;
}

std::string HandOverArgument(std::string_view argument, const std::filesystem::path& folder) {
  if (argument.empty()) return {};
  const std::size_t mark = argument.find('?');
  const std::filesystem::path file(argument.substr(0, mark));
  std::string out = file.is_absolute() ? file.native() : (folder / file).native();
  if (mark != std::string_view::npos) out.append(argument.substr(mark));
  return out;
}

}  // namespace sorvane
