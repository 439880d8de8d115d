#pragma once
// The hand-over from a second start of the reader to the running one: the second start sends the bytes of
// its first argument (a book file made absolute, optionally followed by "?" and a link target) and a 0 as
// the end mark; the running reader collects them per connection and opens the book.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace sorvane {

// The most bytes one hand-over may carry before its end mark.
inline constexpr std::size_t kMaxHandOverBytes = 1024;

// The bytes of one connection up to its end mark.
class THandOverBuffer {
 public:
  enum class TState { Collecting, Complete, TooLong };

  // Takes bytes until the end mark or until more than kMaxHandOverBytes came; once the state is Complete or
  // TooLong, further bytes are ignored.
  void append(std::span<const char> bytes);
  TState state() const { return state_; }
  // The bytes before the end mark; meaningful once Complete.
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  TState state_ = TState::Collecting;
};

// The bytes a second start hands over for its argument: the file part (before the first "?") made absolute
// against folder, the "?" and the link kept as they are. An empty argument stays empty.
std::string HandOverArgument(std::string_view argument, const std::filesystem::path& folder);

}  // namespace sorvane
