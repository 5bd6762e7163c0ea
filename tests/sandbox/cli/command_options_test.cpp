// The option table: every command parses, checks and describes its arguments from it, and the
// README's option tables list exactly its rows.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sandbox/cli/command_options.h"
#include "tests/support/command_run.h"

namespace {

using sandbox::Command;
using sandbox::OptionRow;
using sandbox::ValueKind;

// The four commands every test here loops over; each table row is checked against each of them in
// this order.
constexpr Command kAllCommands[] = {Command::Trace, Command::Render, Command::Panel, Command::Live};

// Each row carries a mask of the commands that take it, and each Command value is tested against
// that mask as a bit, so one row can serve several commands at once.
bool takes(const OptionRow& row, Command command) { return (row.commands & unsigned(command)) != 0; }

// The row's name followed by its value name, or the bare name when the value name is empty (its
// first character is the terminator). The same form is searched for in the usage text and matched
// against the README's code spans, so all three must spell it identically.
std::string placeholder(const OptionRow& row) {
  return *row.valueName ? fmt::format("{} {}", row.name, row.valueName) : std::string(row.name);
}

// Parses with the command's parser; the failure's line, or "" when it parsed.
struct Parsed {
  // True when the command's parser returned options rather than an error.
  bool ok = false;
  // Copied from the parsed options, so it is only ever true when parsing succeeded.
  bool help = false;
  // Empty whenever parsing succeeded.
  std::string error;
};

// The strings are taken by value so argv can point at their writable buffers and stay valid until
// return. No program name is put first: the parsers receive only the arguments, and argc counts
// just those.
Parsed parse(Command command, std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  const int argc = static_cast<int>(argv.size());
  // Generic so it fits every parser's result type; each one converts to bool, gives its options
  // through -> and its message through error().
  auto outcome = [](const auto& result) {
    return result ? Parsed{true, result->help, ""} : Parsed{false, false, result.error()};
  };
  switch (command) {
    case Command::Trace:
      return outcome(sandbox::parseTraceOptions(argc, argv.data()));
    case Command::Render:
      return outcome(sandbox::parseRenderOptions(argc, argv.data()));
    case Command::Panel:
      return outcome(sandbox::parsePanelOptions(argc, argv.data()));
    case Command::Live:
      return outcome(sandbox::parseLiveOptions(argc, argv.data()));
  }
  // Reached only for a value outside the four commands: not ok, with an empty error.
  return {};
}

// The arguments a command needs besides the one under test.
std::vector<std::string> needed(Command command) {
  // Trace refuses to parse without a scenario, so it gets one here; otherwise every value check
  // would fail with "no scenario given" instead of the error under test. The other commands parse
  // with no arguments at all.
  return command == Command::Trace ? std::vector<std::string>{"s.json"} : std::vector<std::string>{};
}

TEST(CommandOptions, HelpAndShortHelpEverywhere) {
  for (const Command command : kAllCommands) {
    for (const char* flag : {"--help", "-h"}) {
      SCOPED_TRACE(fmt::format("{} {}", sandbox::commandName(command), flag));
      // Help wins over a missing scenario and over bad values given with it.
      for (const std::vector<std::string>& args :
           {std::vector<std::string>{flag}, {"--module", "", flag}, {flag, "--bogus"}}) {
        // Each list must parse with help set: the flag alone, after an empty --module value that
        // would otherwise fail on its own, and before an unknown option that would otherwise be
        // rejected.
        const Parsed p = parse(command, args);
        EXPECT_TRUE(p.ok) << p.error;
        EXPECT_TRUE(p.help);
      }
    }
    const std::string usage = sandbox::commandUsage(command);
    // Comparing rfind at position 0 with 0 is a starts-with test: the usage must open with the
    // command's synopsis.
    EXPECT_EQ(usage.rfind(fmt::format("usage: spindrel-sandbox {}", sandbox::commandSynopsis(command)), 0), 0u);
    for (const OptionRow& row : sandbox::optionTable())
      if (takes(row, command)) {
        // The trailing space stops a name from matching only as the prefix of a longer option name
        // in the usage text.
        EXPECT_NE(usage.find(placeholder(row) + " "), std::string::npos) << row.name;
      }
    EXPECT_NE(usage.find("exit codes: 0 done, 1 environment"), std::string::npos);
  }
}

// Every value check of the table, at and past its limits, in every command that takes the option.
TEST(CommandOptions, EveryValueIsCheckedAtItsLimits) {
  for (const Command command : kAllCommands) {
    // Every error line from a parser begins with this prefix naming the command.
    const std::string prefix = fmt::format("spindrel-sandbox {}: ", sandbox::commandName(command));
    for (const OptionRow& row : sandbox::optionTable()) {
      // Scenario rows are positional and carry no value to check, so they are left to
      // ScenarioArguments.
      if (!takes(row, command) || row.kind == ValueKind::Scenario) continue;
      SCOPED_TRACE(fmt::format("{} {}", sandbox::commandName(command), row.name));
      // Prepends what the command needs (a scenario for trace) so that only the option under test
      // can fail.
      auto with = [&](std::vector<std::string> args) {
        std::vector<std::string> all = needed(command);
        all.insert(all.end(), args.begin(), args.end());
        return parse(command, all);
      };
      if (row.kind == ValueKind::Flag) {
        EXPECT_TRUE(with({row.name}).ok);
        // The NAME=VALUE spelling is accepted in general, so a flag written that way must be
        // refused explicitly rather than ignored.
        EXPECT_EQ(with({std::string(row.name) + "=1"}).error, prefix + row.name + " takes no value");
        continue;
      }
      // No value at the end, before another option, or an empty one.
      const std::string needs = with({row.name}).error;
      EXPECT_EQ(needs.rfind(prefix + row.name + " needs ", 0), 0u) << needs;
      // A following argument that starts with "--" is not swallowed as the value.
      EXPECT_EQ(with({row.name, "--module", "m.so"}).error, needs);
      EXPECT_EQ(with({row.name, ""}).error, needs);
      EXPECT_EQ(with({std::string(row.name) + "="}).error, needs);
      if (row.kind == ValueKind::Count) {
        const std::string problem = fmt::format("expected a whole number from {} to {}", row.min, row.max);
        // Both limits are inclusive, and the limit written as name=value parses the same as with a
        // separate argument.
        for (const int n : {row.min, row.max}) EXPECT_TRUE(with({row.name, std::to_string(n)}).ok) << n;
        EXPECT_TRUE(with({fmt::format("{}={}", row.name, row.max)}).ok);
        // One below the minimum, one above the maximum, a fraction, trailing text and a negative
        // number all get the same message. "-3" has to be read as a bad value here, not as an
        // unknown option.
        for (const std::string& bad : {std::to_string(row.min - 1), std::to_string(row.max + 1), std::string("2.5"),
                                       std::string("12abc"), std::string("-3")})
          EXPECT_EQ(with({row.name, bad}).error, fmt::format("{}{} '{}': {}", prefix, row.name, bad, problem));
      }
      if (row.kind == ValueKind::Size) {
        const std::string problem =
            fmt::format("expected WxH, each from {} to {} pixels (e.g. 960x540)", row.min, row.max);
        // The smallest width with the largest height in one value, so both limits are checked in a
        // single call; render's 16x8192, for example.
        EXPECT_TRUE(with({row.name, fmt::format("{}x{}", row.min, row.max)}).ok);
        for (const std::string& bad :
             {fmt::format("{}x{}", row.min - 1, row.max), fmt::format("{}x{}", row.min, row.max + 1),
              std::string("100"), std::string("100x"), std::string("x100")})
          EXPECT_EQ(with({row.name, bad}).error, fmt::format("{}{} '{}': {}", prefix, row.name, bad, problem));
      }
      if (row.kind == ValueKind::Assignment) {
        // The value is split at its first '=' only, so "a=b=c" sets a to "b=c" (checked in the
        // render test below).
        EXPECT_TRUE(with({row.name, "a=b=c"}).ok);
        // No '=' at all, or an empty name before it.
        for (const char* bad : {"qdr_x", "=1"})
          EXPECT_EQ(with({row.name, bad}).error, fmt::format("{}{} '{}': expected NAME=VALUE", prefix, row.name, bad));
      }
    }
    // Names no row gives this command, and arguments after the scenario.
    EXPECT_EQ(parse(command, {"--bogus"}).error, prefix + "unknown option '--bogus'");
    // A single-dash name is unknown too; -h is the only short option these tests accept.
    EXPECT_EQ(parse(command, {"-x"}).error, prefix + "unknown option '-x'");
  }
}

// An option that means the same thing has one value kind, value name and check in every command;
// only the documented limits of --size and what --out writes differ.
TEST(CommandOptions, OneSpellingForOneMeaning) {
  std::map<std::string, const OptionRow*> first;
  for (const OptionRow& row : sandbox::optionTable()) {
    // emplace keeps the first row seen for each name and reports fresh for it. Later rows with the
    // same name, such as one name with different rows per command, are compared against that first
    // row.
    const auto [it, fresh] = first.emplace(row.name, &row);
    // --out writes a file for panel but a folder for render, so its rows may differ; scenario rows
    // are skipped as well.
    if (fresh || row.name == std::string("--out") || row.kind == ValueKind::Scenario) continue;
    SCOPED_TRACE(row.name);
    EXPECT_EQ(std::string(it->second->valueName), row.valueName);
    EXPECT_EQ(it->second->kind, row.kind);
    // Size rows may differ in help text, because their limits differ: 16 to 8192 for render
    // against 64 to 8192 for live.
    if (row.kind != ValueKind::Size) {
      EXPECT_EQ(std::string(it->second->help), row.help);
    }
  }
  // Each command takes each name once.
  for (const Command command : kAllCommands) {
    std::set<std::string> names;
    for (const OptionRow& row : sandbox::optionTable())
      if (takes(row, command)) {
        // insert reports false for a name already taken, which would mean two rows of one command
        // share a name.
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
      }
  }
}

TEST(CommandOptions, ScenarioArguments) {
  EXPECT_EQ(parse(Command::Trace, {}).error,
            "spindrel-sandbox trace: no scenario given (usage: trace SCENARIO.json [--module PATH] "
            "[--plugin-host-wrapper COMMAND] [--plugin-memory-limit MIB])");
  // "-" is accepted as a scenario path: it means standard input.
  EXPECT_TRUE(parse(Command::Trace, {"-"}).ok);
  EXPECT_TRUE(parse(Command::Live, {"-"}).ok);
  EXPECT_TRUE(parse(Command::Render, {"-", "--config", "c.cfg"}).ok);
  EXPECT_EQ(parse(Command::Trace, {"a.json", "b.json"}).error,
            "spindrel-sandbox trace: more than one scenario given ('b.json')");
  EXPECT_EQ(parse(Command::Live, {"a.json", "b.json"}).error,
            "spindrel-sandbox live: more than one scenario given ('b.json')");
  EXPECT_EQ(parse(Command::Render, {""}).error, "spindrel-sandbox render: empty scenario path");
  EXPECT_EQ(parse(Command::Panel, {"s.json"}).error,
            "spindrel-sandbox panel: unexpected argument 's.json' (panel takes no scenario)");
  // The error names the second scenario, escaping its non-printable byte, so 0xff is shown as
  // \xff.
  EXPECT_EQ(parse(Command::Render, {"a\nb", "c\xff"}).error,
            "spindrel-sandbox render: more than one scenario given ('c\\xff')");
}

// Standard input holds one file, so only one input may read it; no output goes to standard output
// (a file named "-" is "./-").
TEST(CommandOptions, StandardInputOnceAndNoOutputToStandardOutput) {
  const struct {
    Command command;
    std::vector<std::string> args;
    // Empty means the arguments must parse; otherwise the expected error without the command
    // prefix.
    std::string error;  // empty: parses
  } cases[] = {
      {Command::Live,
       {"-", "--config", "-"},
       "the scenario and --config both read standard input ('-'), which can be read only once: give one of them a "
       "file"},
      {Command::Live,
       {"--config", "-", "--input", "-"},
       "--config and --input both read standard input ('-'), which can be read only once: give one of them a file"},
      {Command::Live,
       {"-", "--input", "-"},
       "the scenario and --input both read standard input ('-'), which can be read only once: give one of them a "
       "file"},
      {Command::Render,
       {"-", "--config", "-"},
       "the scenario and --config both read standard input ('-'), which can be read only once: give one of them a "
       "file"},
      {Command::Live, {"-", "--config", "c.cfg", "--input", "in.jsonl"}, ""},
      {Command::Live, {"s.json", "--config", "-"}, ""},
      {Command::Panel, {"--config", "-"}, ""},
      {Command::Live,
       {"--save", "-"},
       "--save '-': an output cannot go to standard output; name a file ('./-' for a file named '-')"},
      {Command::Live,
       {"--record", "-"},
       "--record '-': an output cannot go to standard output; name a file ('./-' for a file named '-')"},
      {Command::Live,
       {"--screenshot", "-"},
       "--screenshot '-': an output cannot go to standard output; name a file ('./-' for a file named '-')"},
      {Command::Panel,
       {"--out", "-"},
       "--out '-': an output cannot go to standard output; name a file ('./-' for a file named '-')"},
      {Command::Render,
       {"--out", "-"},
       "--out '-': an output cannot go to standard output; name a file ('./-' for a file named '-')"},
      {Command::Live, {"--save", "./-"}, ""},
      {Command::Trace, {"-", "--module", "-"}, ""},  // a module is always a path: this one is ./-
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", sandbox::commandName(c.command), fmt::join(c.args, " ")));
    const Parsed p = parse(c.command, c.args);
    if (c.error.empty()) {
      EXPECT_TRUE(p.ok) << p.error;
    } else {
      // The command prefix is added here, so each case lists only the text after it.
      EXPECT_EQ(p.error, fmt::format("spindrel-sandbox {}: {}", sandbox::commandName(c.command), c.error));
    }
  }
}

TEST(RenderOptions, ArgumentsAndTheirErrors) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  const Case cases[] = {
      {{"--out"}, "--out needs a folder"},
      {{"--config"}, "--config needs a file"},
      {{"--set"}, "--set needs NAME=VALUE"},
      {{"--set", "qdr_x"}, "--set 'qdr_x': expected NAME=VALUE"},
      {{"--set", "=1"}, "--set '=1': expected NAME=VALUE"},
      {{"--fps"}, "--fps needs a number"},
      {{"--fps", "0"}, "--fps '0': expected a whole number from 1 to 240"},
      {{"--fps", "241"}, "--fps '241': expected a whole number from 1 to 240"},
      {{"--fps", "2.5"}, "--fps '2.5': expected a whole number from 1 to 240"},
      {{"--size", "100"}, "--size '100': expected WxH, each from 16 to 8192 pixels (e.g. 960x540)"},
      {{"--size", "15x100"}, "--size '15x100': expected WxH, each from 16 to 8192 pixels (e.g. 960x540)"},
      {{"--size", "100x8193"}, "--size '100x8193': expected WxH, each from 16 to 8192 pixels (e.g. 960x540)"},
      {{"--size", "100x"}, "--size '100x': expected WxH, each from 16 to 8192 pixels (e.g. 960x540)"},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"a.json", "b.json"}, "more than one scenario given ('b.json')"},
  };
  for (const Case& c : cases) {
    // Every case has at least one argument, so args[0] always exists and labels the failure.
    SCOPED_TRACE(c.args[0]);
    std::vector<char*> argv;
    for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    const auto o = sandbox::parseRenderOptions(static_cast<int>(argv.size()), argv.data());
    ASSERT_FALSE(o);
    EXPECT_EQ(o.error(), std::string("spindrel-sandbox render: ") + c.error);
  }

  // A full valid set: --set may repeat and keeps its order, and 16x8192 sits exactly on both size
  // limits.
  std::vector<std::string> args = {"s.json", "--out",   "d",        "--set", "a=b=c", "--fps", "60",
                                   "--size", "16x8192", "--config", "c.cfg", "--set", "x=1"};
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  const auto o = sandbox::parseRenderOptions(static_cast<int>(argv.size()), argv.data());
  ASSERT_TRUE(o) << o.error();
  EXPECT_FALSE(o->help);
  EXPECT_EQ(o->scenarioPath, "s.json");
  EXPECT_EQ(o->outDir, "d");
  EXPECT_EQ(o->configPath, "c.cfg");
  EXPECT_EQ(o->fps, 60);
  ASSERT_TRUE(o->size);
  EXPECT_EQ(o->size->X, 16);
  EXPECT_EQ(o->size->Y, 8192);
  ASSERT_EQ(o->sets.size(), 2u);
  EXPECT_EQ(o->sets[0], (std::pair<std::string, std::string>{"a", "b=c"}));
  EXPECT_EQ(o->sets[1], (std::pair<std::string, std::string>{"x", "1"}));
  // With no arguments at all render still parses, unlike trace, and leaves the scenario path
  // empty.
  const auto defaults = sandbox::parseRenderOptions(0, nullptr);
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->outDir, "out/preview");
  EXPECT_EQ(defaults->fps, 30);
  EXPECT_FALSE(defaults->size);
  EXPECT_TRUE(defaults->scenarioPath.empty());
}

TEST(LiveOptions, ParsesEveryOptionAndRejectsBadOnes) {
  std::vector<std::string> args = {"s.json",   "--set",   "qdr_a=1",        "--size",    "640x360",      "--frames",
                                   "12",       "--stats", "--input",        "in.jsonl",  "--save",       "out.cfg",
                                   "--config", "a.cfg",   "--module",       "m.so",      "--screenshot", "x.png",
                                   "--record", "r.jsonl", "--build-status", "status.txt"};
  args.insert(args.end(), {"--screenshots-dir", "shots", "--fixed-clock"});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  const auto o = sandbox::parseLiveOptions(int(argv.size()), argv.data());
  ASSERT_TRUE(o) << o.error();
  EXPECT_EQ(o->scenarioPath, "s.json");
  EXPECT_EQ(o->size.X, 640);
  EXPECT_EQ(o->size.Y, 360);
  EXPECT_EQ(o->frames, 12);
  EXPECT_TRUE(o->stats);
  EXPECT_EQ(o->inputPath, "in.jsonl");
  EXPECT_EQ(o->savePath, "out.cfg");
  EXPECT_EQ(o->configPath, "a.cfg");
  EXPECT_EQ(o->modulePath, "m.so");
  EXPECT_EQ(o->screenshotPath, "x.png");
  EXPECT_EQ(o->recordPath, "r.jsonl");
  EXPECT_EQ(o->buildStatus, "status.txt");
  EXPECT_EQ(o->screenshotsDir, "shots");
  EXPECT_TRUE(o->fixedClock);
  ASSERT_EQ(o->sets.size(), 1u);
  // The default of 0 frames lies outside the 1 to 10000000 that --frames accepts, so it can never
  // be given explicitly on the command line.
  const auto defaults = sandbox::parseLiveOptions(0, nullptr);
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->size.X, 1280);
  EXPECT_EQ(defaults->size.Y, 720);
  EXPECT_EQ(defaults->frames, 0);
  EXPECT_FALSE(defaults->stats);
  EXPECT_TRUE(defaults->savePath.empty());
  EXPECT_TRUE(defaults->recordPath.empty());
  EXPECT_TRUE(defaults->buildStatus.empty());
  EXPECT_EQ(defaults->screenshotsDir, "out/screenshots");
  EXPECT_FALSE(defaults->fixedClock);

  const struct {
    std::vector<std::string> args;
    const char* error;
  } bad[] = {
      {{"--size", "63x720"},
       "spindrel-sandbox live: --size '63x720': expected WxH, each from 64 to 8192 pixels (e.g. 960x540)"},
      {{"--frames", "0"}, "spindrel-sandbox live: --frames '0': expected a whole number from 1 to 10000000"},
      {{"--frames"}, "spindrel-sandbox live: --frames needs a number"},
      {{"--save"}, "spindrel-sandbox live: --save needs a file name"},
      {{"--record"}, "spindrel-sandbox live: --record needs a file name"},
      {{"--input"}, "spindrel-sandbox live: --input needs a file"},
      {{"--build-status", ""}, "spindrel-sandbox live: --build-status needs a file"},
      {{"--screenshots-dir", ""}, "spindrel-sandbox live: --screenshots-dir needs a folder"},
      {{"--screenshots-dir", "-"},
       "spindrel-sandbox live: --screenshots-dir '-': an output cannot go to standard output; name a file ('./-' for a "
       "file named '-')"},
      {{"--fixed-clock=yes"}, "spindrel-sandbox live: --fixed-clock takes no value"},
      {{"--set", "=1"}, "spindrel-sandbox live: --set '=1': expected NAME=VALUE"},
      {{"--fps", "30"}, "spindrel-sandbox live: unknown option '--fps'"},
      {{"--stats=yes"}, "spindrel-sandbox live: --stats takes no value"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.error);
    // The cases are const, so each one's strings are copied to get writable buffers for argv.
    std::vector<std::string> copy = c.args;
    std::vector<char*> v;
    for (auto& a : copy) v.push_back(a.data());
    const auto parsed = sandbox::parseLiveOptions(int(v.size()), v.data());
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), c.error);
  }
}

using spindrel_test::readFile;

// The README's option table of each command: for each row, the code spans of its first cell and the
// text of its second.
std::map<std::string, std::vector<std::pair<std::vector<std::string>, std::string>>> readmeOptionTables() {
  // Only these exact headings select a command. Any other heading, including a ### subsection,
  // clears the selection and ends the current table.
  const std::map<std::string, std::string> sections = {{"## The sandbox command", "trace"},
                                                       {"## Preview", "render"},
                                                       {"## Settings panel", "panel"},
                                                       {"## Try it live", "live"}};
  std::map<std::string, std::vector<std::pair<std::vector<std::string>, std::string>>> tables;
  // The README path is joined at compile time from the source directory macro and a string
  // literal.
  std::istringstream readme(readFile(SPINDREL_SOURCE_DIR "/README.md"));
  std::string line, command;
  bool inTable = false;
  while (std::getline(readme, line)) {
    if (line.rfind("## ", 0) == 0 || line.rfind("### ", 0) == 0) {
      const auto found = sections.find(line);
      command = found == sections.end() ? "" : found->second;
      inTable = false;
      continue;
    }
    if (command.empty()) continue;
    if (line.rfind("| option |", 0) == 0) {
      // Only the section's first option table is read; a later header row in the same section
      // leaves inTable false.
      inTable = !tables.count(command);  // the first option table of the section
      continue;
    }
    if (!inTable) continue;
    // A line not starting with '|' ends the table, as a blank line after it would.
    if (line.rfind("|", 0) != 0) {
      inTable = false;
      continue;
    }
    if (line.rfind("|---", 0) == 0) continue;
    // The first " | " separates the first cell from the rest; everything after it is kept as the
    // row's text.
    const std::size_t split = line.find(" | ");
    if (split == std::string::npos) {
      ADD_FAILURE() << "a table row without a second cell: " << line;
      continue;
    }
    // The first cell, without the leading '|', up to the separator.
    const std::string first = line.substr(1, split);
    std::vector<std::string> spans;
    // Collects each backquoted span of the cell, so one cell can document several spellings; each
    // span must equal a row's placeholder.
    for (std::size_t at = first.find('`'); at != std::string::npos; at = first.find('`', at)) {
      const std::size_t end = first.find('`', at + 1);
      spans.push_back(first.substr(at + 1, end - at - 1));
      at = end + 1;
    }
    tables[command].emplace_back(spans, line.substr(split + 3));
  }
  return tables;
}

TEST(CommandOptions, TheReadmeListsExactlyTheTable) {
  const auto tables = readmeOptionTables();
  for (const Command command : kAllCommands) {
    const std::string name = sandbox::commandName(command);
    SCOPED_TRACE(name);
    // Every command needs its own option table in the README, not just a mention.
    ASSERT_TRUE(tables.count(name)) << "no option table in the README's section for " << name;
    std::map<std::string, std::string> documented;  // placeholder -> what
    for (const auto& [spans, what] : tables.at(name))
      for (const std::string& span : spans) EXPECT_TRUE(documented.emplace(span, what).second) << span;
    std::set<std::string> fromTable;
    for (const OptionRow& row : sandbox::optionTable()) {
      if (!takes(row, command)) continue;
      fromTable.insert(placeholder(row));
      const auto found = documented.find(placeholder(row));
      // Rows missing from the README are skipped here and reported by the set comparison at the
      // end.
      if (found == documented.end()) continue;
      if (row.kind == ValueKind::Count || row.kind == ValueKind::Size) {
        // A limited row's text must state its range as "min-max"; for render's --fps, whose errors
        // allow 1 to 240, the text must contain "1-240".
        EXPECT_NE(found->second.find(fmt::format("{}-{}", row.min, row.max)), std::string::npos)
            << placeholder(row) << " should state its limits: " << found->second;
      }
    }
    std::set<std::string> fromReadme;
    for (const auto& [span, what] : documented) fromReadme.insert(span);
    // Equal sets: no row goes undocumented, and the README lists nothing the table lacks.
    EXPECT_EQ(fromReadme, fromTable);
  }
}

}  // namespace
