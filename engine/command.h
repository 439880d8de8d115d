#pragma once
// The command machine: runs a text of blank-separated commands over a stack of integers and texts. It is the
// dispatcher of tag handlers: the formatter, the text viewer and the exporters each own one machine, register
// one handler per tag name, and for each tag they meet ask `iscommand` and run the name with `execute`.
//
// A field of a command text is, in this order: a registered command (names compare ignoring case), a 32-bit
// integer (decimal with an optional sign, or hexadecimal after "$" or "0x"), a quoted text (pushed without
// its quotes), or else an invalid command, which goes to `error` and is skipped.
//
// Built-in commands, registered first, in this order:
//   "."      pop a value and write it through `output` (an integer in decimal)
//   "+"      pop a, pop b: b + a when both are integers, else the text of b followed by the text of a
//   "-"      pop a, pop b: a - b      (the top of the stack is the left operand: "5 3 -" leaves -2)
//   "*"      pop a, pop b: a * b
//   "/"      pop a, pop b: a div b, truncated toward zero ("2 6 /" leaves 3)
//   "TONUM"  pop a value: a text read as an integer (0 when it is none); any other value gives 0
//   "TOSTR"  pop a value: an integer in decimal; any other value gives the empty text
// "-", "*" and "/" take integers only; a text operand, a zero divisor or a result outside 32 bits raises
// EEngineError and ends the run.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/widestrings.h"

namespace sorvane {

// One registered command, owned by its machine and valid as long as the machine.
struct TAtom {
  using THandler = std::function<void(TAtom& atom)>;

  // The command field exactly as written in the text that last called it (set just before each call);
  // empty before the first call.
  std::u16string name;
  THandler handler;
};

class TMiniVM {
 public:
  using TValue = std::variant<std::int32_t, std::u16string>;
  using TNotifyEvent = std::function<void(TMiniVM& sender)>;
  using TTextEvent = std::function<void(std::u16string_view text)>;

  // The stack has 256 slots of which at most 255 hold values.
  static constexpr std::size_t kMaxDepth = 255;

  // An empty stack and the built-in commands.
  TMiniVM();
  virtual ~TMiniVM() = default;
  // The built-in commands are bound to the machine itself, so it stays where it was made.
  TMiniVM(const TMiniVM&) = delete;
  TMiniVM& operator=(const TMiniVM&) = delete;

  TNotifyEvent OnBeforeExecute;  // at the start of every run
  TNotifyEvent OnAfterExecute;   // at the end of a run that raised nothing
  TTextEvent OnOutput;
  TTextEvent OnError;

  // Registers a command. Throws EEngineError "command already been defined " + name when a command of that
  // name (ignoring case) is registered; the first registration then stays.
  void definecommand(std::u16string_view name, TAtom::THandler handler);
  // True iff a command of that name (ignoring case) is registered.
  bool iscommand(std::u16string_view name) const;

  // Runs the text field by field. A handler may run another text on this machine; the run that called it
  // goes on afterwards with its own next field. An error raised by a command (a failing push or pop, a
  // handler's error) ends the run and reaches the caller. The stack persists from one run to the next.
  void execute(std::u16string_view text);

  // Throws EEngineError "stack overflow!" when kMaxDepth values are held.
  void push(TValue value);
  // The top value. Throws EEngineError "stack underflow!" when the stack is empty.
  TValue pop();
  std::size_t depth() const { return stack_.size(); }
  // The values held, the bottom first and the top last. Valid until the stack changes.
  std::span<const TValue> stack() const { return stack_; }

  // Hands the text to OnOutput when it is set.
  virtual void output(std::u16string_view text);
  // Hands "Err:" + the text to OnError when it is set.
  virtual void error(std::u16string_view text);

 private:
  TAtom* findcommand(std::u16string_view name) const;
  void runfield(std::u16string_view field);

  void print();
  void add();
  void subtract();
  void multiply();
  void divide();
  void tonum();
  void tostr();
  std::int32_t popinteger();

  std::vector<TValue> stack_;
  TWideStringList commands_;  // sorted, ignoring case; each object is the address of an atom in atoms_
  std::vector<std::unique_ptr<TAtom>> atoms_;
};

}  // namespace sorvane
