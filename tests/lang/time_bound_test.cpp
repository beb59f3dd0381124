// The step limit as a bound on time: native work counts by its size, so no
// template gets much more CPU per step than the plainest loop. With the
// default limit of 100 million steps that loop takes a few seconds (see the
// README's limits), so any render ends within about ten.

#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lang/program_builder.h"

namespace spinwatch::lang::testing {
namespace {

double thread_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

constexpr std::int64_t STEPS = 2'000'000;

// How much more CPU a step may take than a step of the plain loop. The
// sanitizers slow memory work far more than the loop's own steps (the nested
// generators cost 6 times the loop there, 5 times in an optimised build).
#if defined(__SANITIZE_ADDRESS__)
constexpr double PER_STEP_FACTOR = 10;
#else
constexpr double PER_STEP_FACTOR = 4;
#endif

// Runs the lines to the step limit; the CPU seconds it took.
double seconds_to_the_limit(const std::vector<std::string>& lines) {
  Limits limits;
  limits.max_steps = STEPS;
  const double start = thread_seconds();
  const std::string result = render(lines, {}, limits);
  const double spent = thread_seconds() - start;
  EXPECT_NE(result.find("StepLimitError"), std::string::npos) << result;
  return spent;
}

TEST(TimeBound, NoTemplateOutrunsThePlainLoopPerStep) {
  const double plain = seconds_to_the_limit({"0:% while True:", "1:% pass"});
  // Each escaped the limit before: one step took seconds, or thousands of
  // steps' time.
  const struct {
    const char* what;
    std::vector<std::string> lines;
  } cases[] = {
      {"search for a needle that almost matches everywhere",
       {"0:% hay = 'a' * 10 ** 7", "0:% needle = 'a' * 10 ** 5 + 'b'",
        "0:% while True:", "1:% hay.find(needle)", "1:% hay.rfind(needle)", "1:% needle in hay",
        "1:% hay.count(needle)", "1:% hay.split(needle)", "1:% hay.replace(needle, '')",
        "1:% hay.partition(needle)", "1:% hay.rsplit(needle, 1)"}},
      {"a caught RecursionError, again and again",
       {"0:% def f():", "1:% f()", "0:% while True:", "1:% try:", "2:% f()",
        "1:% except RecursionError:", "2:% pass"}},
      {"a structure too deep to show, again and again",
       {"0:% x = []", "0:% for i in range(100000):", "1:% x = [x]",
        "0:% while True:", "1:% try:", "2:% str(x)", "1:% except RecursionError:", "2:% pass"}},
      {"long texts and lists compared",
       {"0:% a = 'a' * 10 ** 7", "0:% b = 'a' * (10 ** 7 - 1) + 'b'",
        "0:% while True:", "1:% a < b", "1:% a == b", "1:% [a] == [b]", "1:% (a,) < (b,)",
        "1:% b.startswith((a,) * 100)", "1:% b.removeprefix(a)"}},
      {"generators nested until the stack runs out, again and again",
       {"0:% g = []", "0:% for i in range(200000):", "1:% g = (y for y in g)",
        "0:% while True:", "1:% try:", "2:% list(g)", "1:% except RecursionError:", "2:% pass"}},
      {"long list searched", {"0:% xs = [0] * 10 ** 6", "0:% while True:", "1:% 1 in xs"}},
      {"large texts and lists made and dropped",
       {"0:% s = 'x' * 20000", "0:% xs = [s] * 1000", "0:% while True:", "1:% t = 'x' * 10 ** 7",
        "1:% ys = [0] * 10 ** 6", "1:% u = ','.join(xs)"}},
      {"long lists sorted",
       {"0:% xs = list(range(10 ** 6))", "0:% a = 'a' * 10 ** 6", "0:% b = 'a' * 10 ** 6",
        "0:% ys = [a, b] * 1000", "0:% while True:", "1:% sorted(xs)", "1:% sorted(ys)"}},
      {"long texts read as numbers",
       {"0:% s = '1' * 10 ** 7", "0:% while True:", "1:% try:", "2:% int(s)", "2:% float(s + 'x')",
        "1:% except (ValueError, OverflowError):", "2:% pass"}},
      {"lines output by a call inside a long line that fails, again and again",
       {"0:% def f():", "1:% for i in range(1000):", "2:r", "1:% return ''",
        "0:% while True:", "1:% try:", "2:{{ 'x' * 10 ** 6 }}{{ f() }}{{ 1 / 0 }}",
        "1:% except ZeroDivisionError:", "2:% pass"}},
      {"long bytes hashed",
       {"0:% b = b'x' * 10 ** 7", "0:% d = {b: 1}", "0:% while True:", "1:% b in d"}},
  };
  for (const auto& c : cases) {
    // The faults this guards against cost seconds per step or thousands of
    // steps' time. A loaded machine can slow one measurement: a case over the
    // bound is measured again, beside the plain loop, and judged by its best.
    double spent = seconds_to_the_limit(c.lines);
    double base = plain;
    for (int again = 0; again < 2 && spent >= PER_STEP_FACTOR * base + 0.2; ++again) {
      spent = std::min(spent, seconds_to_the_limit(c.lines));
      base = std::min(base, seconds_to_the_limit({"0:% while True:", "1:% pass"}));
    }
    EXPECT_LT(spent, PER_STEP_FACTOR * base + 0.2)
        << c.what << ": " << spent << " s against " << base << " s for the plain loop";
  }
}

}  // namespace
}  // namespace spinwatch::lang::testing
