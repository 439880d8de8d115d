/*
 * Implements the command machine. The constructor registers the built-in commands, and `execute`
 * tokenizes a private copy of the text, passing each non-empty field to `runfield`. That function
 * tries, in order, a registered command, an integer, a quoted text, and finally reports an invalid
 * command. Each registered name is stored in `commands_` with the address of an atom owned by
 * `atoms_`. Arithmetic widens its operands to 64 bits, and `checkedint32` raises an error for any
 * result outside 32 bits instead of letting it wrap.
 */
#include "engine/command.h"

#include <charconv>
#include <limits>
#include <optional>

#include "engine/errors.h"
#include "engine/textcodec.h"
#include "engine/tokenize.h"
#include "engine/widetext.h"

namespace sorvane {
namespace {

// The 32-bit limits are held as 64-bit values so `checkedint32` compares a widened result without
// narrowing it first.
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// A field as a 32-bit integer (decimal, "$hex" or "0x" hex); nothing when it is no integer.
std::optional<std::int32_t> readinteger(std::u16string_view text) {
  std::int32_t value;
  if (!TryStrToInt(text, value)) return std::nullopt;
  return value;
}

// For example, 2147483647 + 1 computed in 64 bits is 2147483648, which is above kInt32Max, so this
// throws instead of returning -2147483648.
std::int32_t checkedint32(std::int64_t value) {
  if (value < kInt32Min || value > kInt32Max) throw EEngineError("integer overflow");
  return std::int32_t(value);
}

std::u16string decimaltext(std::int32_t value) {
  // Sixteen chars hold the longest value, "-2147483648" (11 chars). The digits are ASCII, so
  // widening each char to a UTF-16 unit is exact.
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return std::u16string(digits, end);
}

std::u16string textof(const TMiniVM::TValue& value) {
  if (const auto* number = std::get_if<std::int32_t>(&value)) return decimaltext(*number);
  return std::get<std::u16string>(value);
}

// The text of a field that begins with a double quote: up to the closing quote, or all of the rest.
std::u16string_view quotedtext(std::u16string_view field) {
  // Precondition: the field starts with a double quote, which `runfield` checks. For example,
  // "\"ab" with no closing quote yields ab.
  field.remove_prefix(1);
  const std::size_t close = field.find(u'"');
  return close == std::u16string_view::npos ? field : field.substr(0, close);
}

}  // namespace

TMiniVM::TMiniVM() {
  // `push` refuses any value beyond kMaxDepth, so this reservation covers every push.
  stack_.reserve(kMaxDepth);
  commands_.setSorted(true);
  definecommand(u".", [this](TAtom&) { print(); });
  definecommand(u"+", [this](TAtom&) { add(); });
  definecommand(u"-", [this](TAtom&) { subtract(); });
  definecommand(u"*", [this](TAtom&) { multiply(); });
  definecommand(u"/", [this](TAtom&) { divide(); });
  definecommand(u"TONUM", [this](TAtom&) { tonum(); });
  definecommand(u"TOSTR", [this](TAtom&) { tostr(); });
}

void TMiniVM::definecommand(std::u16string_view name, TAtom::THandler handler) {
  if (iscommand(name)) throw EEngineError("command already been defined " + utf16ToUtf8(name));
  auto atom = std::make_unique<TAtom>();
  atom->handler = std::move(handler);
  // The atom's address is taken before the owner moves into `atoms_`. Moving a unique_ptr leaves
  // the atom where it is, so the stored address stays valid.
  commands_.AddObject(name, reinterpret_cast<std::intptr_t>(atom.get()));
  atoms_.push_back(std::move(atom));
}

bool TMiniVM::iscommand(std::u16string_view name) const {
  return findcommand(name) != nullptr;
}

TAtom* TMiniVM::findcommand(std::u16string_view name) const {
  int index = 0;
  if (!commands_.Find(name, index)) return nullptr;
  return reinterpret_cast<TAtom*>(commands_.GetObject(index));
}

void TMiniVM::execute(std::u16string_view text) {
  // Each run scans a copy of its own: a handler may run another text on this machine, or change the very
  // text its owner passed in (its current tag), and neither may pull the rest of this run from under it.
  const std::u16string own(text);
  TTokenizer scanner(own);
  if (OnBeforeExecute) OnBeforeExecute(*this);
  while (!scanner.eof()) {
    const std::u16string_view field = scanner.NextField();
    if (!field.empty()) runfield(field);
  }
  if (OnAfterExecute) OnAfterExecute(*this);
}

void TMiniVM::runfield(std::u16string_view field) {
  // A field that is both a registered name and an integer runs the command, because commands are
  // checked first.
  if (TAtom* atom = findcommand(field)) {
    // The name is set just before the call, so a handler sees the exact spelling that called it.
    atom->name.assign(field);
    atom->handler(*atom);
  } else if (const auto number = readinteger(field)) {
    push(*number);
  } else if (field.front() == u'"') {
    push(std::u16string(quotedtext(field)));
  } else {
    error(std::u16string(u"invalid command:").append(field));
  }
}

void TMiniVM::push(TValue value) {
  if (stack_.size() >= kMaxDepth) throw EEngineError("stack overflow!");
  stack_.push_back(std::move(value));
}

TMiniVM::TValue TMiniVM::pop() {
  if (stack_.empty()) throw EEngineError("stack underflow!");
  TValue top = std::move(stack_.back());
  stack_.pop_back();
  return top;
}

std::int32_t TMiniVM::popinteger() {
  // A non-integer is still removed from the stack before the error is raised.
  const TValue value = pop();
  if (const auto* number = std::get_if<std::int32_t>(&value)) return *number;
  throw EEngineError("integer expected");
}

void TMiniVM::output(std::u16string_view text) {
  if (OnOutput) OnOutput(text);
}

void TMiniVM::error(std::u16string_view text) {
  if (OnError) OnError(std::u16string(u"Err:").append(text));
}

void TMiniVM::print() {
  output(textof(pop()));
}

void TMiniVM::add() {
  const TValue a = pop();
  const TValue b = pop();
  const auto* x = std::get_if<std::int32_t>(&a);
  const auto* y = std::get_if<std::int32_t>(&b);
  if (x && y) {
    // Here b is the deeper value. "2 3 +" pops a=3 and b=2 and pushes 5; "\"x\" 1 +" pushes the
    // text x1.
    push(checkedint32(std::int64_t(*y) + *x));
  } else {
    push(textof(b) + textof(a));
  }
}

void TMiniVM::subtract() {
  // "5 3 -" pops a=3 and b=5 and pushes 3-5 = -2. The 64-bit operands also keep a product of two
  // int32 values from overflowing before the check.
  const std::int64_t a = popinteger();
  const std::int64_t b = popinteger();
  push(checkedint32(a - b));
}

void TMiniVM::multiply() {
  const std::int64_t a = popinteger();
  const std::int64_t b = popinteger();
  push(checkedint32(a * b));
}

void TMiniVM::divide() {
  const std::int64_t a = popinteger();
  const std::int64_t b = popinteger();
  if (b == 0) throw EEngineError("division by zero");
  // In 64 bits the one quotient that leaves 32 bits, INT_MIN div -1, is caught as an overflow.
  push(checkedint32(a / b));
}

void TMiniVM::tonum() {
  const TValue value = pop();
  const auto* text = std::get_if<std::u16string>(&value);
  // A text that reads as no integer gives 0, just as an integer operand does.
  push(text ? readinteger(*text).value_or(0) : 0);
}

void TMiniVM::tostr() {
  const TValue value = pop();
  const auto* number = std::get_if<std::int32_t>(&value);
  push(number ? decimaltext(*number) : std::u16string());
}

}  // namespace sorvane
