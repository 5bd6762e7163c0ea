/*
 * Defines every command's options in one table and derives the parser, the synopsis and the help
 * text from it. parseArguments reads the words left to right into an Arguments record of typed
 * values, keeping the last value of each option and every --set in order. standardStreamClash then
 * checks the uses of "-", and the plugin host options are exported to the environment.
 * parseOptions copies help, scenario and sets into the command's options struct, and each
 * parse*Options binds the rest by option name through Arguments::take.
 */
#include "sandbox/cli/command_options.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "sandbox/core/console_value_text.h"
#include "sandbox/core/shown_text.h"
#include "sandbox/process/plugin_process.h"

namespace sandbox {
namespace {

// Each row's `commands` ORs these together and takes() tests it with AND, so the Command values
// must be distinct bits.
constexpr unsigned kTrace = unsigned(Command::Trace);
constexpr unsigned kRender = unsigned(Command::Render);
constexpr unsigned kPanel = unsigned(Command::Panel);
constexpr unsigned kLive = unsigned(Command::Live);

// Row order is the order of synopsis and help lines. One name may have several rows for different
// commands, as --out and --size do, and the parser picks the row whose mask holds the command. min
// and max are read only for Count and Size rows, and only trace's scenario row is required.
constexpr OptionRow kTable[] = {
    {kTrace, "SCENARIO.json", "", ValueKind::Scenario, 0, 0,
     "frames or a flight, flown at 30 fps (\"-\": standard input)", true},
    {kRender, "SCENARIO.json", "", ValueKind::Scenario, 0, 0,
     "frames or a flight (\"-\": standard input); none: the built-in flight"},
    {kLive, "SCENARIO.json", "", ValueKind::Scenario, 0, 0,
     "frames or a flight played first (\"-\": standard input); none: free flight"},
    {kRender, "--out", "DIR", ValueKind::Folder, 0, 0, "output folder, default out/preview"},
    {kPanel, "--out", "FILE.png", ValueKind::OutputFile, 0, 0, "the image to write, default out/panel.png"},
    {kRender | kPanel | kLive, "--config", "FILE", ValueKind::InputFile, 0, 0,
     "a player's config (\"-\": standard input); other variables and commands are passed over"},
    {kRender | kPanel | kLive, "--set", "NAME=VALUE", ValueKind::Assignment, 0, 0,
     "a console value, after the config file; repeatable"},
    {kRender, "--fps", "N", ValueKind::Count, 1, kMaxFps, "frames per second, default 30"},
    {kRender, "--size", "WxH", ValueKind::Size, kMinCanvasSide, kMaxCanvasSide,
     "canvas in pixels, instead of the scenario's"},
    {kLive, "--size", "WxH", ValueKind::Size, kMinWindowSide, kMaxWindowSide,
     "the window's first size in pixels, default 1280x720"},
    {kLive, "--input", "FILE", ValueKind::InputFile, 0, 0, "scripted events, JSON Lines"},
    {kLive, "--frames", "N", ValueKind::Count, 1, kMaxLiveFrames, "quit after N frames, each counted as 1/60 s"},
    {kLive, "--screenshot", "FILE", ValueKind::OutputFile, 0, 0, "the last frame as a PNG"},
    {kLive, "--screenshots-dir", "DIR", ValueKind::Folder, 0, 0,
     "where F12 saves screenshots, default out/screenshots (made at the first F12)"},
    {kLive, "--fixed-clock", "", ValueKind::Flag, 0, 0,
     "the overlay shows 60 fps and the module written at 00:00:00: the same run draws the same picture"},
    {kLive, "--stats", "", ValueKind::Flag, 0, 0, "frame times at exit"},
    {kLive, "--save", "FILE", ValueKind::OutputFile, 0, 0, "the qdr_ values in force at exit, into a player's config"},
    {kLive, "--record", "FILE", ValueKind::OutputFile, 0, 0, "every input of the session, as an --input script"},
    {kLive, "--build-status", "FILE", ValueKind::InputFile, 0, 0,
     "what a build loop says of the module (building, built, failed: ...); a reload waits while building"},
    {kTrace | kRender | kPanel | kLive, "--module", "PATH", ValueKind::Module, 0, 0,
     "the module to load (a bare name is a file in the current folder)"},
    {kTrace | kRender | kPanel | kLive, "--plugin-host-wrapper", "COMMAND", ValueKind::Words, 0, 0,
     "put in front of the plugin host, e.g. \"gdb -q --args\" or valgrind; hooks then never count as hung"},
    {kTrace | kRender | kPanel | kLive, "--plugin-memory-limit", "MIB", ValueKind::Count, kMinMemoryLimitMiB,
     kMaxMemoryLimitMiB, "the plugin host's resident memory at which it is ended, default 4096"},
};

// The plugin host options, handed to every plugin host this command starts through the environment
// variables that also set them.
constexpr std::pair<std::string_view, const char*> kHostEnvironment[] = {
    {"--plugin-host-wrapper", "SPINDREL_PLUGIN_HOST_WRAPPER"},
    {"--plugin-memory-limit", "SPINDREL_PLUGIN_MEMORY_LIMIT_MIB"},
};

struct CommandRow {
  Command command;
  const char* name;
  const char* summary;
  const char* interrupted;  // what a stop by a signal leaves behind
};

// The order here is the order of overallUsage's listing.
constexpr CommandRow kCommands[] = {
    {Command::Render, "render",
     "render the overlay over a simple scene to PNG frames, an overview sheet and the settings page",
     "the output folder is left as it was"},
    {Command::Trace, "trace", "print every host call the plugin makes as JSON Lines", "the output so far stays"},
    {Command::Panel, "panel", "render the plugin's settings page to a PNG", "nothing replaced"},
    {Command::Live, "live",
     "fly the car in a window with keyboard or gamepad; F2 opens the plugin's settings page, F5 reloads",
     "the window closes"},
};

// The result is dereferenced unchecked, so every Command needs a row here.
const CommandRow& commandRow(Command command) {
  return *std::find_if(std::begin(kCommands), std::end(kCommands),
                       [&](const auto& row) { return row.command == command; });
}

bool takes(const OptionRow& row, Command command) { return (row.commands & unsigned(command)) != 0; }

// Gives "--size WxH", or the name alone when valueName is empty: "--stats", "SCENARIO.json".
std::string placeholder(const OptionRow& row) {
  return *row.valueName ? fmt::format("{} {}", row.name, row.valueName) : std::string(row.name);
}

// What a missing or empty value should have been, by ValueKind.
constexpr const char* kNeeded[] = {"",       "",           "a file",   "a file name", "a folder",
                                   "a path", "NAME=VALUE", "a number", "WxH",         "a command"};

using Value = std::variant<std::string, int, Vector2, bool>;

// What the command line gave: the last value of each option, checked and typed by its kind.
struct Arguments {
  bool help = false;
  std::string scenario;
  // Keyed by the option's table name; the views point at the table's static strings.
  std::map<std::string_view, Value> values;
  // Every --set in command-line order; a repeated name stays repeated.
  CvarAssignments sets;

  // The field's type must match the stored alternative, or std::get throws
  // std::bad_variant_access; an option not given leaves the field at its default.
  template <typename Into>
  void take(std::string_view name, Into& into) const {
    const auto found = values.find(name);
    if (found == values.end()) return;
    // An optional field takes its value_type, so render's --size fills an optional Vector2.
    if constexpr (requires { into.value(); })  // an optional setting: --size of render
      into = std::get<typename Into::value_type>(found->second);
    else
      into = std::get<Into>(found->second);
  }
};

// The value text given to `row`, checked; the failure names the option, the value and the problem.
Result<Value> checkValue(const OptionRow& row, const std::string& text) {
  // Also reached when an option is last or followed by another "--" word, since its text then
  // stays empty. kNeeded is indexed by the kind's number, so it must follow the enum's order.
  if (text.empty()) return Failure::badInput(fmt::format("{} needs {}", row.name, kNeeded[int(row.kind)]));
  const std::string shown = printableText(text);
  if (row.kind == ValueKind::Count) {
    // The row's own range is used: --fps checks 1 to kMaxFps, and that range appears in the
    // message.
    if (const auto n = wholeNumber(text, row.min, row.max)) return Value{*n};
    return Failure::badInput(
        fmt::format("{} '{}': expected a whole number from {} to {}", row.name, shown, row.min, row.max));
  }
  if (row.kind == ValueKind::Size) {
    const std::string_view all(text);
    // Splits at the first 'x': "960x540" gives 960 and 540, each side checked against the row's
    // range; a text without 'x', such as "960", fails.
    const std::size_t x = all.find('x');
    const auto w = x == all.npos ? std::nullopt : wholeNumber(all.substr(0, x), row.min, row.max);
    const auto h = x == all.npos ? std::nullopt : wholeNumber(all.substr(x + 1), row.min, row.max);
    if (w && h) return Value{Vector2{*w, *h}};
    return Failure::badInput(fmt::format("{} '{}': expected WxH, each from {} to {} pixels (e.g. 960x540)", row.name,
                                         shown, row.min, row.max));
  }
  // A name is required before '=', but the value may be empty: "a=" passes and "=1" does not.
  if (row.kind == ValueKind::Assignment && (text.find('=') == std::string::npos || text[0] == '='))
    return Failure::badInput(fmt::format("{} '{}': expected NAME=VALUE", row.name, shown));
  return Value{text};
}

// Standard input holds one file: the second input to ask for it would read it empty. An output is
// never standard output ("-" would otherwise be a file of that name); "./-" names such a file.
std::optional<std::string> standardStreamClash(Command command, const Arguments& args) {
  // The scenario is the first possible reader of standard input; after it, the table's order
  // decides which option is named as the second reader.
  const char* firstReader = args.scenario == "-" ? "the scenario" : nullptr;
  for (const OptionRow& row : optionTable()) {
    const bool output = row.kind == ValueKind::OutputFile || row.kind == ValueKind::Folder;
    const auto given = args.values.find(row.name);
    // Only file and folder options of this command whose value is exactly "-" go on; flags and
    // numbers are skipped.
    if (!takes(row, command) || (!output && row.kind != ValueKind::InputFile) || given == args.values.end() ||
        std::get<std::string>(given->second) != "-")
      continue;
    if (output)
      return fmt::format("{} '-': an output cannot go to standard output; name a file ('./-' for a file named '-')",
                         row.name);
    if (firstReader)
      return fmt::format(
          "{} and {} both read standard input ('-'), which can be read only once: give one of them a file", firstReader,
          row.name);
    firstReader = row.name;
  }
  return std::nullopt;
}

// Reads the arguments left to right: "--name value" or "--name=value" (a value never starts with
// "--"), flags, and the scenario; the first problem is the failure.
Result<Arguments> parseArguments(Command command, int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  auto fail = [&](const std::string& message) {
    return Failure::badInput(fmt::format("spindrel-sandbox {}: {}", commandName(command), message));
  };
  Arguments out;
  // Help anywhere wins over every other check, even an unknown option or a missing scenario.
  if (std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "-h" || a == "--help"; })) {
    out.help = true;
    return out;
  }
  const OptionRow* scenario = nullptr;
  // Trace, render and live have one scenario row each and panel has none, so a positional word is
  // refused for panel.
  for (const OptionRow& row : optionTable())
    if (takes(row, command) && row.kind == ValueKind::Scenario) scenario = &row;
  bool scenarioGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty word or a lone "-" counts as positional, but "-x" is looked up as an option and
    // fails as unknown.
    if (arg.size() < 2 || arg[0] != '-') {  // the scenario; "-" is standard input
      if (!scenario)
        return fail(
            fmt::format("unexpected argument '{}' ({} takes no scenario)", printableText(arg), commandName(command)));
      if (scenarioGiven) return fail(fmt::format("more than one scenario given ('{}')", printableText(arg)));
      if (arg.empty()) return fail("empty scenario path");
      out.scenario = arg;
      scenarioGiven = true;
      continue;
    }
    // For "--fps=30" the name is "--fps"; without '=' the whole word is the name.
    const std::size_t equals = arg.find('=');
    const std::string_view name = std::string_view(arg).substr(0, equals);
    // Only this command's rows match, so --out resolves to render's folder or to panel's file.
    const auto row = std::find_if(optionTable().begin(), optionTable().end(), [&](const OptionRow& r) {
      return takes(r, command) && r.kind != ValueKind::Scenario && name == r.name;
    });
    if (row == optionTable().end()) return fail(fmt::format("unknown option '{}'", printableText(arg)));
    if (row->kind == ValueKind::Flag) {
      // "--stats=1" is refused rather than read as true.
      if (equals != std::string::npos) return fail(fmt::format("{} takes no value", row->name));
      out.values[row->name] = true;
      continue;
    }
    std::string text;
    // The next word becomes the value only when it does not begin with "--": "--out --fps 30"
    // leaves --out empty and fails, while "--out -" keeps "-".
    if (equals != std::string::npos)
      text = arg.substr(equals + 1);
    else if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0)
      text = args[++i];
    auto value = checkValue(*row, text);
    if (!value) return fail(value.error());
    // A repeated option overwrites its earlier value.
    if (row->kind != ValueKind::Assignment) {
      out.values[row->name] = std::move(*value);
      continue;
    }
    // checkValue has ensured that '=' exists and is not first; "--set a=b=c" splits at the first
    // one, giving name "a" and value "b=c".
    const std::size_t split = text.find('=');
    out.sets.emplace_back(text.substr(0, split), text.substr(split + 1));
  }
  // Only trace's row is required; render and live run without a scenario.
  if (scenario && scenario->required && !scenarioGiven)
    return fail(fmt::format("no scenario given (usage: {})", commandSynopsis(command)));
  // Checked after all words are read, so the order of options on the line does not matter.
  if (const auto clash = standardStreamClash(command, out)) return fail(*clash);
  // A given option overwrites its variable through setenv, so every plugin host started later
  // inherits it.
  for (const auto& [option, variable] : kHostEnvironment) {
    const std::string_view wanted = option;
    const auto row = std::find_if(optionTable().begin(), optionTable().end(),
                                  [&](const OptionRow& r) { return takes(r, command) && wanted == r.name; });
    if (row == optionTable().end()) continue;
    if (const auto given = out.values.find(row->name); given != out.values.end()) {
      const Value& value = given->second;
      // --plugin-memory-limit holds an int and is written back as decimal text;
      // --plugin-host-wrapper keeps its words as given.
      const std::string text =
          std::holds_alternative<int>(value) ? std::to_string(std::get<int>(value)) : std::get<std::string>(value);
      ::setenv(variable, text.c_str(), 1);
      continue;
    }
    // The variable alone is checked as the option would be, under its own name.
    if (const char* text = std::getenv(variable); text != nullptr && *text != '\0') {
      OptionRow asVariable = *row;
      asVariable.name = variable;
      if (auto value = checkValue(asVariable, text); !value) return fail(value.error());
    }
  }
  return out;
}

// A command's options: help, the scenario and the --set values where it takes them, then `bind` takes
// each of its own options by name.
template <typename Options, typename Bind>
Result<Options> parseOptions(Command command, int argc, char** argv, Bind bind) {
  // With help set, parsing stopped early, so values is empty and bind fills nothing.
  auto args = parseArguments(command, argc, argv);
  if (!args) return args.failure();
  Options options;
  options.help = args->help;
  // Only option types that have these fields receive them.
  if constexpr (requires { options.scenarioPath; }) options.scenarioPath = args->scenario;
  if constexpr (requires { options.sets; }) options.sets = args->sets;
  // bind runs last and sets only the fields whose option was given.
  bind(*args, options);
  return options;
}

}  // namespace

const char* commandName(Command command) { return commandRow(command).name; }

std::span<const OptionRow> optionTable() { return kTable; }

// For example "trace SCENARIO.json [--module PATH] [--plugin-host-wrapper COMMAND]
// [--plugin-memory-limit MIB]": rows come in table order, and only required ones go without
// brackets.
std::string commandSynopsis(Command command) {
  std::string out = commandName(command);
  for (const OptionRow& row : optionTable()) {
    if (!takes(row, command)) continue;
    if (row.required)
      out += " " + placeholder(row);
    else
      out += fmt::format(" [{}{}]", placeholder(row), row.kind == ValueKind::Assignment ? " ..." : "");
  }
  return out;
}

std::string commandUsage(Command command) {
  // One column for the help texts of every command: the longest placeholder and two spaces.
  std::size_t column = 0;
  // The rows of every command are measured: "--plugin-host-wrapper COMMAND" has 29 characters, so
  // the column is 31.
  for (const OptionRow& row : optionTable()) column = std::max(column, placeholder(row).size() + 2);
  std::string out =
      fmt::format("usage: spindrel-sandbox {}\n  {}\n", commandSynopsis(command), commandRow(command).summary);
  for (const OptionRow& row : optionTable()) {
    if (!takes(row, command)) continue;
    std::string help = row.help;
    // The range is appended from the row, so "--fps" gets "; 1-" followed by kMaxFps.
    if (row.kind == ValueKind::Count) help += fmt::format("; {}-{}", row.min, row.max);
    if (row.kind == ValueKind::Size) help += fmt::format("; {}-{} each", row.min, row.max);
    // The inner {} gives the width, so the placeholder is padded on the right to the column.
    out += fmt::format("  {:<{}}{}\n", placeholder(row), column, help);
  }
  out += fmt::format(
      "exit codes: 0 done, 1 environment (write, space, permission), 2 bad input or arguments,\n"
      "            128+n stopped by signal n: 129 SIGHUP, 130 SIGINT, 141 closed pipe, 143 SIGTERM ({})\n",
      commandRow(command).interrupted);
  return out;
}

// With withLive false, live is left out of the listing.
std::string overallUsage(bool withLive) {
  std::string out = "usage: spindrel-sandbox <command> [arguments]\ncommands:\n";
  for (const CommandRow& row : kCommands)
    if (withLive || row.command != Command::Live)
      out += fmt::format("  {}\n      {}\n", commandSynopsis(row.command), row.summary);
  return out +
         "'spindrel-sandbox <command> --help' describes a command.\n"
         "exit codes: 0 done, 1 environment (write, space, permission), 2 bad input or arguments,\n"
         "            129/130/141/143 stopped (SIGHUP/SIGINT/closed pipe/SIGTERM)\n";
}

// Trace binds only --module; its scenario comes through parseOptions.
Result<TraceOptions> parseTraceOptions(int argc, char** argv) {
  return parseOptions<TraceOptions>(Command::Trace, argc, argv,
                                    [](const Arguments& a, TraceOptions& o) { a.take("--module", o.modulePath); });
}

Result<RenderOptions> parseRenderOptions(int argc, char** argv) {
  return parseOptions<RenderOptions>(Command::Render, argc, argv, [](const Arguments& a, RenderOptions& o) {
    // The comma-joined calls run left to right and are independent of each other.
    a.take("--out", o.outDir), a.take("--config", o.configPath), a.take("--fps", o.fps);
    a.take("--size", o.size), a.take("--module", o.modulePath);
  });
}

Result<PanelOptions> parsePanelOptions(int argc, char** argv) {
  return parseOptions<PanelOptions>(Command::Panel, argc, argv, [](const Arguments& a, PanelOptions& o) {
    a.take("--config", o.configPath), a.take("--out", o.outPath), a.take("--module", o.modulePath);
  });
}

Result<LiveOptions> parseLiveOptions(int argc, char** argv) {
  return parseOptions<LiveOptions>(Command::Live, argc, argv, [](const Arguments& a, LiveOptions& o) {
    a.take("--config", o.configPath), a.take("--size", o.size), a.take("--module", o.modulePath);
    a.take("--input", o.inputPath), a.take("--frames", o.frames), a.take("--screenshot", o.screenshotPath);
    // Flags are stored as true, so fixedClock and stats must be bool fields.
    a.take("--screenshots-dir", o.screenshotsDir), a.take("--fixed-clock", o.fixedClock), a.take("--stats", o.stats);
    a.take("--save", o.savePath), a.take("--record", o.recordPath), a.take("--build-status", o.buildStatus);
  });
}

}  // namespace sandbox
