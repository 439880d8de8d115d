/*
 * Checks TMiniVM, a stack machine that reads whitespace-separated words. Numbers and quoted
 * strings push, built-in words such as + - * / . TONUM and TOSTR act on the stack, and names given
 * to definecommand call their handlers. An unknown word is reported through the error path and the
 * run goes on, while underflow, overflow, division by zero and a wrong type throw EEngineError and
 * end the run. RecordingVM and runCatching capture output, reports, the thrown message and the
 * stack left, so each case checks all four. The stack persists between execute calls.
 */
#include "engine/command.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/errors.h"

namespace sorvane {
namespace {

using TValue = TMiniVM::TValue;
using Values = std::vector<TValue>;
using Texts = std::vector<std::u16string>;

// A machine that records what it writes and what it reports.
struct RecordingVM : TMiniVM {
  Texts outputs, errors;
  RecordingVM() {
    // The events are set in the constructor so the machine records from its first word.
    OnOutput = [this](std::u16string_view text) { outputs.emplace_back(text); };
    OnError = [this](std::u16string_view text) { errors.emplace_back(text); };
  }
  // Copies the stack into a vector so that whole stacks compare with EXPECT_EQ.
  Values values() const { return Values(stack().begin(), stack().end()); }
};

// The message of the engine error the text raises; empty when it raises none.
std::string runCatching(TMiniVM& vm, std::u16string_view text) {
  // An empty string means the run threw nothing; any other message is compared exactly.
  try {
    vm.execute(text);
  } catch (const EEngineError& e) {
    return e.what();
  }
  return {};
}

TEST(MiniVM, RunsCommandTexts) {
  struct Case {
    std::u16string text;
    Texts outputs;
    Values stack;  // left after the run
    std::string raised;
    Texts errors;
  };
  // For - and / the value pushed last is the left operand: 5 3 - gives 3 - 5 = -2, 2 6 / gives 6 /
  // 2 = 3, and 2 -7 / truncates to -3. + joins strings in the order pushed. Numbers may be decimal
  // or $ or 0x hex, and $FFFFFFFF wraps to -1, but a decimal outside 32 bits is an invalid word.
  // An unclosed quote takes the rest of the text. After a throw the remaining words are not run,
  // so 1 . . 2 prints 1 and never pushes 2.
  const Case cases[] = {
      {u"1 2 + .", {u"3"}, {}, "", {}},
      {u"0 .", {u"0"}, {}, "", {}},
      {u"5 3 -", {}, {-2}, "", {}},
      {u"2 6 /", {}, {3}, "", {}},
      {u"2 -7 /", {}, {-3}, "", {}},
      {u"3 -4 *", {}, {-12}, "", {}},
      {u"\"a\" \"b\" + .", {u"ab"}, {}, "", {}},
      {u"\"a\" 1 + .", {u"a1"}, {}, "", {}},
      {u"1 \"a\" +", {}, {u"1a"}, "", {}},
      {u"7 TOSTR", {}, {u"7"}, "", {}},
      {u"7 TOSTR TOSTR .", {u""}, {}, "", {}},
      {u"\"12\" TONUM 1 + .", {u"13"}, {}, "", {}},
      {u"5 TONUM .", {u"0"}, {}, "", {}},
      {u"\"$1f\" TONUM \"0x10\" TONUM \"-8\" TONUM \"abc\" TONUM \"\" TONUM", {}, {31, 16, -8, 0, 0}, "", {}},
      {u"7 tostr 1 2 ToNum", {}, {u"7", 1, 0}, "", {}},
      {u"\"abc", {}, {u"abc"}, "", {}},
      {u"\"a b\"  \"\"", {}, {u"a b", u""}, "", {}},
      {u"\"a\"b", {}, {u"a"}, "", {u"Err:invalid command:b"}},
      {u"$10 0x10 0XfF $FFFFFFFF -12 +12", {}, {16, 16, 255, -1, -12, 12}, "", {}},
      {u"00 -0 $0 0x0", {}, {0, 0, 0, 0}, "", {}},
      {u"2147483647 -2147483648", {}, {INT32_MAX, INT32_MIN}, "", {}},
      {u"2147483648 -2147483649 $100000000 $ 0x 12a",
       {},
       {},
       "",
       {u"Err:invalid command:2147483648", u"Err:invalid command:-2147483649",
        u"Err:invalid command:$100000000", u"Err:invalid command:$", u"Err:invalid command:0x",
        u"Err:invalid command:12a"}},
      {u"foo 1", {}, {1}, "", {u"Err:invalid command:foo"}},
      {u"\t1\r\n2  ", {}, {1, 2}, "", {}},
      {u".", {}, {}, "stack underflow!", {}},
      {u"1 +", {}, {}, "stack underflow!", {}},
      {u"1 . . 2", {u"1"}, {}, "stack underflow!", {}},
      {u"0 1 / 5", {}, {}, "division by zero", {}},
      {u"-1 -2147483648 /", {}, {}, "integer overflow", {}},
      {u"2147483647 1 +", {}, {}, "integer overflow", {}},
      {u"-2147483648 1 -", {}, {}, "integer overflow", {}},
      {u"65536 65536 *", {}, {}, "integer overflow", {}},
      {u"1 \"a\" -", {}, {1}, "integer expected", {}},
      {u"\"a\" 2 *", {}, {}, "integer expected", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    RecordingVM vm;
    EXPECT_EQ(runCatching(vm, c.text), c.raised);
    EXPECT_EQ(vm.outputs, c.outputs);
    EXPECT_EQ(vm.values(), c.stack);
    EXPECT_EQ(vm.errors, c.errors);
  }
}

TEST(MiniVM, StackHoldsAtMost255ValuesAndPersistsBetweenRuns) {
  // A plain machine with no events set.
  TMiniVM vm;
  vm.execute(u"1 2");
  vm.execute(u"+");
  ASSERT_EQ(vm.depth(), 1u);
  EXPECT_EQ(vm.pop(), TValue(3));

  // Fills the stack to its limit of 255 values.
  for (int i = 0; i < 255; ++i) vm.push(i);
  try {
    vm.push(255);
    FAIL() << "the 256th push was taken";
  } catch (const EEngineError& e) {
    // The refused push leaves the stack as it was: 255 values with 254 on top.
    EXPECT_STREQ(e.what(), "stack overflow!");
  }
  EXPECT_EQ(vm.depth(), 255u);
  EXPECT_EQ(vm.stack().back(), TValue(254));
  EXPECT_EQ(runCatching(vm, u"\"x\""), "stack overflow!");
  // . makes room before 1 is pushed, so the stack stays full without a throw.
  vm.execute(u". 1");
  EXPECT_EQ(vm.depth(), 255u);
}

TEST(MiniVM, DispatchesToHandlersIgnoringCaseWithTheNameAsWritten) {
  RecordingVM vm;
  Texts calls;
  // Each handler records the name exactly as it appeared in the text, whatever case was used to
  // register it.
  auto record = [&calls](TAtom& atom) { calls.push_back(atom.name); };
  // One method serves a tag and its closing form.
  vm.definecommand(u"HL", record);
  vm.definecommand(u"/HL", record);
  // A registered name wins over a number, so -12 calls its handler while -13 is pushed.
  vm.definecommand(u"-12", record);
  vm.definecommand(u"亮", record);

  EXPECT_TRUE(vm.iscommand(u"hl"));
  EXPECT_TRUE(vm.iscommand(u"/Hl"));
  // Built-in words count as commands too.
  EXPECT_TRUE(vm.iscommand(u"tonum"));
  EXPECT_TRUE(vm.iscommand(u"."));
  EXPECT_FALSE(vm.iscommand(u"H"));
  EXPECT_FALSE(vm.iscommand(u""));

  vm.execute(u"hl");
  vm.execute(u"亮 /hL -12 -13 HL");
  EXPECT_EQ(calls, (Texts{u"hl", u"亮", u"/hL", u"-12", u"HL"}));
  EXPECT_EQ(vm.values(), (Values{-13}));
  EXPECT_TRUE(vm.errors.empty());
}

TEST(MiniVM, ANameIsRegisteredOnce) {
  TMiniVM vm;
  int first = 0, second = 0;
  vm.definecommand(u"LINK", [&first](TAtom&) { ++first; });
  struct Case {
    std::u16string name;
    std::string message;
  };
  // Any case of a taken name, a built-in included, throws with the name as given, and the first
  // handler stays.
  const Case cases[] = {
      {u"link", "command already been defined link"},
      {u"LINK", "command already been defined LINK"},
      {u"tostr", "command already been defined tostr"},
      {u"連", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.name));
    try {
      vm.definecommand(c.name, [&second](TAtom&) { ++second; });
      EXPECT_EQ(c.message, "");
    } catch (const EEngineError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
  // Link reaches the first handler; 連 is a distinct name and reaches the second.
  vm.execute(u"Link 7 tostr 連");
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(vm.pop(), TValue(u"7"));
}

TEST(MiniVM, AHandlerRunningATextDoesNotEndTheRunThatCalledIt) {
  TMiniVM vm;
  std::u16string tagName = u"OUTER 9 10 11 12";
  vm.definecommand(u"INNER", [&vm](TAtom&) { vm.push(2); });
  // The handler runs a nested text and then overwrites the string the outer run was started with.
  vm.definecommand(u"OUTER", [&](TAtom& atom) {
    vm.execute(u"1 INNER 3");
    EXPECT_EQ(atom.name, u"OUTER");
    // The owner's text changes under the run that is reading it.
    tagName.assign(200, u'x');
  });
  vm.execute(tagName);
  // The outer run still reads 9 10 11 12 after its handler returns, so its words do not depend on
  // the caller's string staying unchanged during the run.
  EXPECT_EQ(Values(vm.stack().begin(), vm.stack().end()), (Values{1, 2, 3, 9, 10, 11, 12}));
}

TEST(MiniVM, EventsFramedEachRunAndReportsGoThroughTheVirtuals) {
  struct Reporting : TMiniVM {
    Texts log;
    void output(std::u16string_view text) override { log.push_back(u"out " + std::u16string(text)); }
    void error(std::u16string_view text) override { log.push_back(u"error " + std::u16string(text)); }
  } vm;
  vm.OnBeforeExecute = [&vm](TMiniVM& sender) {
    EXPECT_EQ(&sender, &vm);
    vm.log.push_back(u"before");
  };
  vm.OnAfterExecute = [&vm](TMiniVM&) { vm.log.push_back(u"after"); };
  // Each execute is framed by before and after, even an empty text. The override of error receives
  // invalid command:bad, without the Err: prefix that the OnError texts in RecordingVM carry.
  vm.execute(u"1 . bad");
  vm.execute(u"");
  EXPECT_EQ(vm.log,
            (Texts{u"before", u"out 1", u"error invalid command:bad", u"after", u"before", u"after"}));

  // Without any event set, output and reports are dropped.
  TMiniVM quiet;
  // With no events set, the printed 1 and the report for bad go nowhere, yet the run still goes on
  // to push 2.
  quiet.execute(u"1 . bad 2");
  EXPECT_EQ(quiet.pop(), TValue(2));
}

}  // namespace
}  // namespace sorvane
