/*
 * Checks that a panic's details start at the function that panicked. An exception not raised by
 * Panic takes the stack of its throw, but only when it was thrown on this thread. The tests also
 * cover the trace limit and skipEnd trimming, PanicValue for each kind of thrown value, stack
 * resolution from several threads at once, and the fatal report byte for byte.
 */
#include "tolvy/base/panic.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "tolvy/base/sprintf.hpp"
#include "tolvy/base/throw_stack.hpp"

namespace tolvy::base {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Test functions are kept out of line so that each is a frame of its own in an optimised build.
[[gnu::noinline]] void panickingFunction() { Panic("boom"); }

// deepPanic(60) nests 61 frames of itself before it panics at depth 0, more than a trace may hold.
[[gnu::noinline]] void deepPanic(int depth) {
  if (depth < 0) return;
  if (depth == 0) Panic(NewError("deep"));
  deepPanic(depth - 1);
  // Keeps the recursive call from becoming a jump.
  volatile int keep = depth;
  (void)keep;
}

[[gnu::noinline]] void throwingFunction() { throw std::runtime_error("plain exception"); }

[[gnu::noinline]] PanicDetails catchingFunction() {
  try {
    throwingFunction();
  } catch (...) {
    return NewPanicDetails(std::current_exception());
  }
  return {};
}

// The exception fn threw, or null if fn returned normally.
std::exception_ptr caught(void (*fn)()) {
  try {
    fn();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out.append(p);
  return out;
}

// FormatStackTrace writes "\n\tat " once per frame, so this count is the number of frames in a
// trace.
size_t frameCount(const std::string& trace) {
  size_t n = 0;
  for (size_t pos = trace.find("\n\tat "); pos != std::string::npos; pos = trace.find("\n\tat ", pos + 1)) ++n;
  return n;
}

TEST(Panic, FirstFrameIsTheFunctionThatPanicked) {
  const auto before = std::chrono::system_clock::now();
  const PanicDetails d = NewPanicDetails(caught(panickingFunction));
  EXPECT_EQ(d.Error.Message(), "boom");
  EXPECT_GE(d.Time, before);
  // The first frame is Panic's caller, not Panic: Capture(1) in Panic drops Panic's own frame.
  EXPECT_THAT(d.StackTrace, StartsWith("tolvy::base::(anonymous namespace)::panickingFunction()\n\tat "));
  EXPECT_THAT(d.StackTrace, HasSubstr("panic_test.cpp:"));
  EXPECT_THAT(d.FullStackTrace, StartsWith("tolvy::base::(anonymous namespace)::panickingFunction()\n\t"));
}

TEST(Panic, ErrorAndStackOfThePanicError) {
  try {
    panickingFunction();
    FAIL() << "no panic";
  } catch (const PanicError& e) {
    EXPECT_STREQ(e.what(), "boom");
    const auto frames = e.Stack().Frames(1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].Function, "tolvy::base::(anonymous namespace)::panickingFunction()");
    EXPECT_THAT(frames[0].File, HasSubstr("panic_test.cpp"));
    EXPECT_GT(frames[0].Line, 0);
  }
}

TEST(Panic, OtherExceptionsGetTheStackOfTheirThrow) {
  // A std::runtime_error carries no stack of its own, so the trace comes from the throw:
  // throwingFunction comes first and catchingFunction appears below it.
  const PanicDetails d = catchingFunction();
  EXPECT_EQ(d.Error.Message(), "plain exception");
  EXPECT_THAT(d.StackTrace, StartsWith("tolvy::base::(anonymous namespace)::throwingFunction()\n\tat "));
  EXPECT_THAT(d.StackTrace, HasSubstr("catchingFunction()"));
  EXPECT_THAT(d.FullStackTrace, StartsWith("tolvy::base::(anonymous namespace)::throwingFunction()\n\t"));
}

[[gnu::noinline]] void outOfRange() {
  const std::vector<int> empty;
  (void)empty.at(1);
}

TEST(ThrownStack, FindsThrowsOfThisThreadAndOfTheStandardLibrary) {
  const std::exception_ptr mine = caught(throwingFunction);
  const std::exception_ptr library = caught(outOfRange);
  // Later throws push earlier ones out of the ring only after kThrowRing of them.
  for (size_t i = 0; i + 2 < kThrowRing; ++i) (void)caught(panickingFunction);
  // The two throws plus kThrowRing - 2 panics make kThrowRing throws in all, so mine is still in
  // the ring as its oldest entry.
  EXPECT_THAT(ThrownStack(mine).Frames(1).at(0).Function, HasSubstr("throwingFunction()"));
  // The library's own throwing helper comes first; the caller is found below it.
  std::string frames;
  // Four frames leave room for the standard library's helper frames that come before outOfRange.
  for (const Frame& f : ThrownStack(library).Frames(4)) frames += f.Function + "\n";
  EXPECT_THAT(frames, HasSubstr("outOfRange()")) << frames;

  // Thrown on another thread: this thread never saw the throw, and the recovery falls back to its own stack.
  std::exception_ptr elsewhere;
  // The throw is recorded only on the thread that made it, so this thread finds nothing for it.
  std::thread([&] { elsewhere = caught(throwingFunction); }).join();
  EXPECT_TRUE(ThrownStack(elsewhere).Empty());
  EXPECT_TRUE(ThrownStack(nullptr).Empty());
  // With no thrown stack, NewPanicDetails falls back to the stack at its own call, which does not
  // include throwingFunction.
  EXPECT_THAT(NewPanicDetails(elsewhere).StackTrace, Not(HasSubstr("throwingFunction()")));
}

TEST(Panic, TraceHasAtMost32FramesAndSkipEndTrimsTheOutermost) {
  std::exception_ptr p;
  try {
    // The stack is over 61 frames deep, so the trace is cut to kMaxTraceFrames.
    deepPanic(60);
  } catch (...) {
    p = std::current_exception();
  }
  const PanicDetails d = NewPanicDetails(p);
  EXPECT_EQ(d.Error.Message(), "deep");
  EXPECT_EQ(frameCount(d.StackTrace), kMaxTraceFrames);
  EXPECT_THAT(d.StackTrace, StartsWith("tolvy::base::(anonymous namespace)::deepPanic(int)\n"));
  // The full form writes two lines per frame, so more than 120 newlines shows that all 61
  // deepPanic frames were kept.
  EXPECT_GT(std::count(d.FullStackTrace.begin(), d.FullStackTrace.end(), '\n'), 2 * 60);
  // skipEnd 2 drops the two outermost of the kMaxTraceFrames kept frames.
  EXPECT_EQ(frameCount(NewPanicDetails(p, 0, 2).StackTrace), kMaxTraceFrames - 2);
}

TEST(Panic, ValueOfEachKindOfException) {
  const Error sentinel = NewError("sentinel");
  // One case for each branch of PanicValue. A null error in a PanicError gets its replacement
  // text, and int and Frame fall through to the catch-all, which names their demangled type.
  const std::pair<std::exception_ptr, std::string> cases[] = {
      {std::make_exception_ptr(PanicError(NewError("panicked"), Stack())), "panicked"},
      {std::make_exception_ptr(PanicError(nullptr, Stack())), "panic called with nil error"},
      {std::make_exception_ptr(std::logic_error("what text")), "what text"},
      {std::make_exception_ptr(sentinel), "sentinel"},
      {std::make_exception_ptr(std::string("thrown string")), "thrown string"},
      {std::make_exception_ptr("thrown literal"), "thrown literal"},
      {std::make_exception_ptr(42), "thrown value of type int"},
      {std::make_exception_ptr(Frame{}), "thrown value of type tolvy::base::Frame"},
  };
  for (const auto& [p, text] : cases) EXPECT_EQ(PanicValue(p).Message(), text);
  EXPECT_TRUE(PanicValue(std::make_exception_ptr(sentinel)) == sentinel);  // the error itself, not a copy
  EXPECT_FALSE(PanicValue(nullptr));
}

// Six threads each throw, capture and format a stack at the same time. Each must still find
// panickingFunction as its first frame.
TEST(PanicConcurrencyTest, StacksResolveConcurrently) {
  std::vector<std::thread> threads;
  std::atomic<int> good = 0;
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&] {
      const PanicDetails d = NewPanicDetails(caught(panickingFunction));
      if (d.StackTrace.starts_with("tolvy::base::(anonymous namespace)::panickingFunction()")) ++good;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(good, 6);
}

// Each framed line is 72 characters: a banner with the title centred between runs of asterisks,
// and a line that begins and ends with "*".
constexpr std::string_view kReportTop =
    "\n\n"
    "******************************** FATAL *********************************\n"
    "*      There has been a catastrophic failure in your application.      *\n";
constexpr std::string_view kReportDetails =
    "**************************** Error Details *****************************\n";
constexpr std::string_view kReportBottom =
    "************************************************************************\n";

TEST(FatalReport, FramedByteForByte) {
  EXPECT_EQ(FatalReport("something broke", false),
            cat({kReportTop, kReportDetails, "something broke\n", kReportBottom}));
  EXPECT_EQ(FatalReport("something broke", true),
            cat({kReportTop, "* Please report this error at the Tolvy issue tracker                  *\n",
                 kReportDetails, "something broke\n", kReportBottom}));
}

TEST(FatalReport, EveryFrameLineIs72Characters) {
  const std::string report = FatalReport("x", true);
  size_t framed = 0;
  // Starts at 2 to step over the two leading newlines. The line "x" is the error text, which is
  // not framed; the other 5 lines are the FATAL banner, the failure line, the report line, Error
  // Details and the bottom rule.
  for (size_t pos = 2; pos < report.size();) {
    const size_t end = report.find('\n', pos);
    const std::string line = report.substr(pos, end - pos);
    if (line != "x") {
      EXPECT_EQ(line.size(), 72u) << line;
      EXPECT_EQ(line.front(), '*');
      EXPECT_EQ(line.back(), '*');
      ++framed;
    }
    pos = end + 1;
  }
  EXPECT_EQ(framed, 5u);
}

TEST(FatalReport, PanicReportOfAFixedStack) {
  const std::vector<Frame> frames = {
      {"main.handler()", "/src/app/handler.cpp", 42},
      {"tolvy::application::App::InvokeAsync(...)", "/src/tolvy/application/mainthread.cpp", 88},
      {"outermost", "?", 0},
  };
  // FormatStackTrace(frames, 1) drops the frame "outermost". The empty line before kReportBottom
  // is the trace's own trailing newline followed by the one FatalReport adds after the error text.
  const Error fatal =
      NewFatalError(Errorf("panic error: %w\n%s", NewError("boom"), FormatStackTrace(frames, 1)), false);
  EXPECT_EQ(fatal.Message(), cat({kReportTop, kReportDetails,
                                  "panic error: boom\n"
                                  "main.handler()\n\tat /src/app/handler.cpp:42\n"
                                  "tolvy::application::App::InvokeAsync(...)\n"
                                  "\tat /src/tolvy/application/mainthread.cpp:88\n"
                                  "\n",
                                  kReportBottom}));
  const auto* fe = As<FatalError>(fatal);
  ASSERT_NE(fe, nullptr);
  EXPECT_FALSE(fe->Internal());
  // Unwrap gives the wrapped error, without the frame around it.
  EXPECT_EQ(fatal.Unwrap().Message(), "panic error: boom\n" + FormatStackTrace(frames, 1));
}

TEST(StackTrace, Format) {
  const std::vector<Frame> frames = {{"a()", "a.cpp", 1}, {"b()", "b.cpp", 2}};
  EXPECT_EQ(FormatStackTrace(frames), "a()\n\tat a.cpp:1\nb()\n\tat b.cpp:2\n");
  EXPECT_EQ(FormatStackTrace(frames, 1), "a()\n\tat a.cpp:1\n");
  // When skipEnd would drop every frame, none are dropped.
  EXPECT_EQ(FormatStackTrace(frames, 2), "a()\n\tat a.cpp:1\nb()\n\tat b.cpp:2\n");  // not more than skipEnd
  EXPECT_EQ(FormatStackTrace({}), "");
  // The full form has no "at" before the file.
  EXPECT_EQ(FormatFullStack(frames), "a()\n\ta.cpp:1\nb()\n\tb.cpp:2\n");
}

}  // namespace
}  // namespace tolvy::base
