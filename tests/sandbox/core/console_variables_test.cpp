// The sandbox host's console variables: limits, console lines and their errors.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "sandbox/core/console_variables.h"

namespace {

using sandbox::ConsoleVariables;
using sandbox::CvarRegistration;

// Fixture: each test gets a fresh table with three variables. "num" is clamped to 0..10 and starts
// at 4, "free" has no limits and starts at 2.5, and "col" holds the colour text #FF6601.
class ConsoleVariablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The bounded variable. The cases below show every write landing between 0 and 10, and it
    // starts from 4.
    vars.registerCvar({"num", "4", "num", true, true, 0, true, 10, true});
    // No limits here, so a write such as -1000 is stored as it is given.
    vars.registerCvar({"free", "2.5", "free", true, false, 0, false, 0, true});
    // The default's colour pairs read as R 255 and G 102 (hex 66). The colour tests check those
    // values.
    vars.registerCvar({"col", "#FF6601", "col", true, false, 0, false, 0, true});
  }
  // gtest builds a new fixture for each test, so no write made in one test is seen by another.
  ConsoleVariables vars;
};

// Every case is a number, so every line is taken and only its value is clamped. "num 9.9" reads
// back as 9 through intValue, "num 1e1" is exactly the maximum 10, 2^64 clamps to 10, and the huge
// negative text clamps to 0.
TEST_F(ConsoleVariablesTest, NumberWritesAreClampedToTheLimits) {
  struct Case {
    const char* line;
    int expected;
  };
  // Numbers beyond float range (or 64 bits) are still numbers: they clamp like any other.
  const Case cases[] = {{"num 7", 7},
                        {"num 11", 10},
                        {"num -3", 0},
                        {"num \"5\"", 5},
                        {"num 9.9", 9},
                        {"num 1e1", 10},
                        {"num 18446744073709551616", 10},
                        {"num 1e999", 10},
                        {"num -99999999999999999999999999999999999999999", 0}};
  for (const Case& c : cases) {
    // Names the failing line in the output, since all cases share one EXPECT.
    SCOPED_TRACE(c.line);
    EXPECT_TRUE(vars.runConsoleLine(c.line));
    EXPECT_EQ(ConsoleVariables::intValue(*vars.find("num")), c.expected);
  }
  // find returns a pointer into the table, so this reference sees later writes made by name.
  auto& num = *vars.find("num");
  // Typed writes obey the limits too: 42 is stored as the maximum 10.
  vars.setInt(num, 42);
  EXPECT_EQ(ConsoleVariables::intValue(num), 10);
  EXPECT_TRUE(vars.runConsoleLine("free -1000"));
  EXPECT_EQ(vars.find("free")->number, -1000.0f);
  EXPECT_TRUE(vars.runConsoleLine("free 1e999"));  // no limits: the int read saturates
  EXPECT_EQ(ConsoleVariables::intValue(*vars.find("free")), INT_MAX);
}

// Colour components keep fractions, so a typed 127.5 is not rounded to a whole byte value.
TEST_F(ConsoleVariablesTest, ColourWritesKeepTheExactValue) {
  auto& col = *vars.find("col");
  // G of the default #FF6601 is hex 66, which is 102.
  EXPECT_EQ(ConsoleVariables::colorValue(col).G, 102.0f);
  vars.setColor(col, LinearColor{127.5f, 102, 0, 255});
  EXPECT_EQ(ConsoleVariables::colorValue(col).R, 127.5f);
  // A six-digit colour text leaves alpha at 255, as the last check shows.
  EXPECT_TRUE(vars.runConsoleLine("col #00ff00"));
  EXPECT_EQ(ConsoleVariables::colorValue(col).G, 255.0f);
  EXPECT_EQ(ConsoleVariables::colorValue(col).A, 255.0f);
}

// Each refused line returns a failure of kind BadInput whose message names the text and the
// variable. The checks after the loop show that no case changed num or col.
TEST_F(ConsoleVariablesTest, BadLinesAreRefusedAndTheOldValueStays) {
  struct Case {
    const char* line;
    const char* message;
  };
  // "nan" is refused although a float parser could read it. A bare number is not a colour. Five
  // hex digits match neither #RRGGBB nor #RRGGBBAA.
  const Case cases[] = {
      {"nope 1", "unknown console variable 'nope'"},
      {"num abc", "'abc' is not a number for num"},
      {"num nan", "'nan' is not a number for num"},
      {"num", "'num' has no value (expected: name value)"},
      {"col 12", "'12' is not a colour for col (use #RRGGBB, #RRGGBBAA or (R, G, B, A))"},
      {"col #12345", "'#12345' is not a colour for col (use #RRGGBB, #RRGGBBAA or (R, G, B, A))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto done = vars.runConsoleLine(c.line);
    // ASSERT ends the test if a line was taken, so error() and failure() are read only from a
    // refused result.
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), c.message);
    EXPECT_EQ(done.failure().kind, sandbox::Failure::Kind::BadInput);
  }
  // These are the SetUp defaults, so none of the refused lines moved a value.
  EXPECT_EQ(ConsoleVariables::intValue(*vars.find("num")), 4);
  EXPECT_EQ(ConsoleVariables::colorValue(*vars.find("col")).R, 255.0f);
}

// Blank, space-only, "#" and "//" lines all return success. Both comment styles hold a line that
// would otherwise set num to 9.
TEST_F(ConsoleVariablesTest, CommentsAndBlankLinesDoNothing) {
  for (const char* line : {"", "   ", "# num 9", "// num 9"}) EXPECT_TRUE(vars.runConsoleLine(line));
  EXPECT_EQ(ConsoleVariables::intValue(*vars.find("num")), 4);
}

// Registering a known name again keeps the current 8 instead of going back to the default 4, and
// adds no entry, so the count stays at three.
TEST_F(ConsoleVariablesTest, RegisteringAgainKeepsTheValue) {
  ASSERT_TRUE(vars.runConsoleLine("num 8"));
  vars.registerCvar({"num", "4", "num", true, true, 0, true, 10, true});
  EXPECT_EQ(ConsoleVariables::intValue(*vars.find("num")), 8);
  EXPECT_EQ(vars.all().size(), 3u);
}

// A value someone chose is marked as set by any write that is taken, and only by one: a reload of
// the plugin keeps set values and gives the others the new defaults.
TEST_F(ConsoleVariablesTest, OnlyTakenWritesMarkAValueAsSet) {
  // Each case has a trace name, a write to apply, the variable to inspect and the set flag it
  // expects afterwards.
  struct Case {
    const char* name;
    // A plain function pointer is enough because none of the lambdas captures anything.
    void (*write)(ConsoleVariables&);
    const char* var;
    bool set;
  } const cases[] = {
      {"registration", [](ConsoleVariables&) {}, "num", false},
      {"console line", [](ConsoleVariables& v) { (void)v.runConsoleLine("num 5"); }, "num", true},
      {"same value as the default", [](ConsoleVariables& v) { (void)v.setFromText("num", "4"); }, "num", true},
      {"refused text", [](ConsoleVariables& v) { (void)v.setFromText("num", "wide"); }, "num", false},
      {"refused colour", [](ConsoleVariables& v) { (void)v.setFromText("col", "3"); }, "col", false},
      {"typed number", [](ConsoleVariables& v) { v.setNumber(*v.find("free"), 1.0f); }, "free", true},
      {"number into a colour", [](ConsoleVariables& v) { v.setInt(*v.find("col"), 1); }, "col", false},
      {"typed colour",
       [](ConsoleVariables& v) {
         v.setColor(*v.find("col"), {1, 2, 3, 4});
       },
       "col", true},
  };
  // Each case starts from a fresh table built only from registrations, so its variables start
  // unset and earlier cases leave no mark.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleVariables fresh;
    for (const auto* var : vars.all()) fresh.registerCvar(var->registration);
    c.write(fresh);
    // A write equal to the default still marks the value set. Refused text, and a number written
    // into a colour, do not.
    EXPECT_EQ(fresh.find(c.var)->set, c.set);
  }
}

// keepFirst(n) drops every variable registered after the first n. The kept ones stay at the same
// address with their current values.
TEST_F(ConsoleVariablesTest, KeepFirstForgetsTheLaterOnesAndKeepsTheOthersInPlace) {
  ASSERT_TRUE(vars.runConsoleLine("num 8"));
  const sandbox::ConsoleVariable* first = vars.find("num");
  vars.keepFirst(1);
  ASSERT_EQ(vars.all().size(), 1u);
  // Pointer equality shows the kept entry was not moved or rebuilt.
  EXPECT_EQ(vars.find("num"), first);
  EXPECT_EQ(first->text, "8");
  EXPECT_EQ(vars.find("col"), nullptr);
  // Registered again, a forgotten variable starts from its default.
  vars.registerCvar({"col", "#010203", "col", true, false, 0, false, 0, true});
  EXPECT_EQ(vars.find("col")->text, "#010203");
  // The new registration starts unset, so the value set earlier is not carried over.
  EXPECT_FALSE(vars.find("col")->set);
  // A count above the table's size removes nothing: both variables stay.
  vars.keepFirst(5);
  EXPECT_EQ(vars.all().size(), 2u);
}

// The host's documented limit of variables: each is found by name, in registration order, also after
// forgetting and registering again.
TEST(ConsoleVariables, SixtyFiveThousandVariablesAreFoundByNameInRegistrationOrder) {
  // One variable for each possible 16-bit index, each with a value from 0 to 99.
  constexpr std::size_t kLimit = 65536;
  ConsoleVariables vars;
  const auto name = [](std::size_t i) { return "v" + std::to_string(i); };
  for (std::size_t i = 0; i < kLimit; ++i)
    vars.registerCvar({name(i), std::to_string(i % 100), "", true, false, 0, false, 0, true});
  ASSERT_EQ(vars.size(), kLimit);
  const auto all = vars.all();
  // A stride of 4099 samples 16 indices, from 0 up to 61485, spread over the whole range.
  for (std::size_t i = 0; i < kLimit; i += 4099) {
    SCOPED_TRACE(i);
    EXPECT_EQ(all[i]->registration.name, name(i));
    EXPECT_EQ(vars.find(name(i)), all[i]);
  }
  // One past the last registered name.
  EXPECT_EQ(vars.find("v65536"), nullptr);
  // Keeps v0 to v999, so v1000 is the first name forgotten.
  vars.keepFirst(1000);
  EXPECT_EQ(vars.find(name(1000)), nullptr);
  // The pointer in `all`, taken before the forgetting, still matches, so kept entries are not
  // moved.
  EXPECT_EQ(vars.find(name(999)), all[999]);
  // v65535 was forgotten, so registering it again appends it as the 1001st entry with its new
  // default 7.
  vars.registerCvar({name(kLimit - 1), "7", "", true, false, 0, false, 0, true});
  ASSERT_EQ(vars.size(), 1001u);
  EXPECT_EQ(vars.all().back()->registration.name, name(kLimit - 1));
  EXPECT_EQ(vars.find(name(kLimit - 1))->text, "7");
}

// A copy (a table tried before it is applied) finds its own variables, and forgetting in it leaves
// the original whole.
TEST_F(ConsoleVariablesTest, ACopyFindsItsOwnVariables) {
  // Copy construction: the copy must own its entries, not point into vars.
  ConsoleVariables copy = vars;
  ASSERT_NE(copy.find("num"), nullptr);
  // Distinct addresses show the copy's look-up finds its own entries.
  EXPECT_NE(copy.find("num"), vars.find("num"));
  ASSERT_TRUE(copy.runConsoleLine("num 9"));
  EXPECT_EQ(vars.find("num")->text, "4");
  // Forgetting in the copy leaves col, and its default text, intact in vars.
  copy.keepFirst(1);
  EXPECT_EQ(copy.find("col"), nullptr);
  ASSERT_NE(vars.find("col"), nullptr);
  EXPECT_EQ(vars.find("col")->text, "#FF6601");
}

// The change count moves with every change made through the table and stays put otherwise, so that
// equal counts can stand for an equal table.
TEST_F(ConsoleVariablesTest, TheChangeCountMovesWithEveryChangeAndOnlyThen) {
  // Each case names one change and says whether the count must rise.
  struct Case {
    const char* what;
    std::function<void(ConsoleVariables&)> change;
    bool moves;
  };
  // Any taken write counts, even one that leaves the value equal. Refused writes, comments, writes
  // of the wrong type, re-registering a known name and keepFirst(3) on three variables change
  // nothing, so the count stays.
  const Case cases[] = {
      {"a console line taken", [](ConsoleVariables& v) { ASSERT_TRUE(v.runConsoleLine("num 5")); }, true},
      {"the same value again", [](ConsoleVariables& v) { ASSERT_TRUE(v.runConsoleLine("num 4")); }, true},
      {"a value clamped", [](ConsoleVariables& v) { ASSERT_TRUE(v.setFromText("num", "99")); }, true},
      {"a colour text", [](ConsoleVariables& v) { ASSERT_TRUE(v.setFromText("col", "#00FF00")); }, true},
      {"a typed int", [](ConsoleVariables& v) { v.setInt(*v.find("num"), 3); }, true},
      {"a typed float", [](ConsoleVariables& v) { v.setNumber(*v.find("free"), 0.5f); }, true},
      {"a typed colour",
       [](ConsoleVariables& v) {
         v.setColor(*v.find("col"), LinearColor{1, 2, 3, 4});
       },
       true},
      {"a new variable",
       [](ConsoleVariables& v) {
         v.registerCvar({"new", "1", "", true, false, 0, false, 0, true});
       },
       true},
      {"variables forgotten", [](ConsoleVariables& v) { v.keepFirst(1); }, true},
      {"a refused value", [](ConsoleVariables& v) { ASSERT_FALSE(v.setFromText("num", "wide")); }, false},
      {"an unknown name", [](ConsoleVariables& v) { ASSERT_FALSE(v.runConsoleLine("nope 1")); }, false},
      {"a comment", [](ConsoleVariables& v) { ASSERT_TRUE(v.runConsoleLine("# num 1")); }, false},
      {"a number to a colour", [](ConsoleVariables& v) { v.setNumber(*v.find("col"), 1.0f); }, false},
      {"a colour to a number",
       [](ConsoleVariables& v) {
         v.setColor(*v.find("num"), LinearColor{1, 2, 3, 4});
       },
       false},
      {"a known name registered again",
       [](ConsoleVariables& v) {
         v.registerCvar({"num", "9", "", true, false, 0, false, 0, true});
       },
       false},
      {"nothing to forget", [](ConsoleVariables& v) { v.keepFirst(3); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case works on a copy of the fixture's table, so earlier cases do not add to its count.
    ConsoleVariables table = vars;
    const std::uint64_t before = table.changes();
    c.change(table);
    // A rise only has to be strictly greater, not exactly one more. An ASSERT inside a lambda
    // returns only from that lambda, so this check still runs.
    if (c.moves)
      EXPECT_GT(table.changes(), before);
    else
      EXPECT_EQ(table.changes(), before);
  }
  // Registrations count as well: a fresh table with three variables is not the empty one.
  EXPECT_EQ(ConsoleVariables().changes(), 0u);
  // SetUp registered three variables, so the count is at least 3.
  EXPECT_GE(vars.changes(), 3u);
}

}  // namespace
