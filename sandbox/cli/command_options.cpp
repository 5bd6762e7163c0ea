#include "sandbox/cli/command_options.h"

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "sandbox/core/console_value_text.h"
#include "sandbox/core/shown_text.h"

namespace sandbox {
namespace {

constexpr unsigned kTrace = unsigned(Command::Trace);
constexpr unsigned kRender = unsigned(Command::Render);
constexpr unsigned kPanel = unsigned(Command::Panel);
constexpr unsigned kLive = unsigned(Command::Live);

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
    {kTrace | kRender | kPanel | kLive, "--plugin-memory-limit", "MIB", ValueKind::Count, 64, 1048576,
     "the plugin host's resident memory at which it is ended, default 4096"},
};

// The plugin host options, handed to every plugin host this command starts through the environment
// variables that also set them.
constexpr std::pair<std::string_view, const char*> kHostEnvironment[] = {
    {"--plugin-host-wrapper", "SPINDREL_PLUGIN_HOST_WRAPPER"},
    {"--plugin-memory-limit", "SPINDREL_PLUGIN_MEMORY_LIMIT_MIB"},
};

struct CommandRow {
  Command command;
  const char* summary;
  const char* interrupted;  // what a stop by a signal leaves behind
};

constexpr CommandRow kCommands[] = {
    {Command::Render, "render the overlay over a simple scene to PNG frames, an overview sheet and the settings page",
     "the output folder is left as it was"},
    {Command::Trace, "print every host call the plugin makes as JSON Lines", "the output so far stays"},
    {Command::Panel, "render the plugin's settings page to a PNG", "nothing replaced"},
    {Command::Live, "fly the car in a window with keyboard or gamepad; F2 opens the plugin's settings page, F5 reloads",
     "the window closes"},
};

const CommandRow& commandRow(Command command) {
  for (const CommandRow& row : kCommands)
    if (row.command == command) return row;
  return kCommands[0];
}

bool takes(const OptionRow& row, Command command) { return (row.commands & unsigned(command)) != 0; }

std::string placeholder(const OptionRow& row) {
  return *row.valueName ? fmt::format("{} {}", row.name, row.valueName) : std::string(row.name);
}

// What a missing or empty value should have been.
const char* neededValue(ValueKind kind) {
  switch (kind) {
    case ValueKind::Folder:
      return "a folder";
    case ValueKind::InputFile:
      return "a file";
    case ValueKind::OutputFile:
      return "a file name";
    case ValueKind::Module:
      return "a path";
    case ValueKind::Assignment:
      return "NAME=VALUE";
    case ValueKind::Count:
      return "a number";
    case ValueKind::Size:
      return "WxH";
    case ValueKind::Words:
      return "a command";
    case ValueKind::Flag:
    case ValueKind::Scenario:
      break;
  }
  return "a value";
}

using Value = std::variant<std::string, int, Vector2>;

// What the command line gave, checked against the table; typed per kind.
struct Arguments {
  bool help = false;
  std::string scenario;
  std::map<std::string_view, Value> values;  // the last value of each option given
  std::map<std::string_view, bool> flags;
  CvarAssignments sets;

  void take(std::string_view name, std::string& into) const { takeValue(name, into); }
  void take(std::string_view name, int& into) const { takeValue(name, into); }
  void take(std::string_view name, Vector2& into) const { takeValue(name, into); }
  void take(std::string_view name, std::optional<Vector2>& into) const {
    Vector2 size{};
    if (takeValue(name, size)) into = size;
  }
  void take(std::string_view name, bool& into) const { into = flags.count(name) != 0; }

 private:
  template <class T>
  bool takeValue(std::string_view name, T& into) const {
    const auto found = values.find(name);
    if (found == values.end()) return false;
    into = std::get<T>(found->second);
    return true;
  }
};

// The value text of one option, converted by its kind; the failure names option, value and problem.
Result<Value> convert(const OptionRow& row, const std::string& text) {
  const std::string shown = printableText(text);
  switch (row.kind) {
    case ValueKind::Count:
      if (const auto n = wholeNumber(text, row.min, row.max)) return Value{*n};
      return Failure::badInput(
          fmt::format("{} '{}': expected a whole number from {} to {}", row.name, shown, row.min, row.max));
    case ValueKind::Size: {
      const std::size_t x = text.find('x');
      const std::string_view all(text);
      const auto w = x == std::string::npos ? std::nullopt : wholeNumber(all.substr(0, x), row.min, row.max);
      const auto h = x == std::string::npos ? std::nullopt : wholeNumber(all.substr(x + 1), row.min, row.max);
      if (w && h) return Value{Vector2{*w, *h}};
      return Failure::badInput(fmt::format("{} '{}': expected WxH, each from {} to {} pixels (e.g. 960x540)", row.name,
                                           shown, row.min, row.max));
    }
    default:
      return Value{text};
  }
}

Failure usageFailure(Command command, const std::string& message) {
  return Failure::badInput(fmt::format("spindrel-sandbox {}: {}", commandName(command), message));
}

// Standard input holds one file: the second input to ask for it would read it empty. An output is
// never standard output ("-" would otherwise be a file of that name); "./-" names such a file.
Result<void> checkStandardStreams(Command command, const Arguments& args) {
  const char* firstReader = args.scenario == "-" ? "the scenario" : nullptr;
  for (const OptionRow& row : optionTable()) {
    const bool output = row.kind == ValueKind::OutputFile || row.kind == ValueKind::Folder;
    if (!takes(row, command) || (!output && row.kind != ValueKind::InputFile)) continue;
    const auto given = args.values.find(row.name);
    if (given == args.values.end() || std::get<std::string>(given->second) != "-") continue;
    if (output)
      return usageFailure(command,
                          fmt::format("{} '-': an output cannot go to standard output; name a file ('./-' for a file "
                                      "named '-')",
                                      row.name));
    if (firstReader)
      return usageFailure(command, fmt::format("{} and {} both read standard input ('-'), which can be read only "
                                               "once: give one of them a file",
                                               firstReader, row.name));
    firstReader = row.name;
  }
  return {};
}

// The values given to each option of the command's table, checked and converted, into `args`.
Result<void> readOptionValues(Command command, const std::vector<std::pair<const OptionRow*, CLI::Option*>>& options,
                              Arguments& args) {
  for (const auto& [row, option] : options) {
    if (option->count() == 0) continue;
    const auto& results = option->results();
    if (row->kind == ValueKind::Flag) {
      for (const std::string& given : results)
        if (given != "true") return usageFailure(command, fmt::format("{} takes no value", row->name));
      args.flags[row->name] = true;
      continue;
    }
    if (results.size() < option->count())
      return usageFailure(command, fmt::format("{} needs {}", row->name, neededValue(row->kind)));
    for (const std::string& text : results) {
      if (text.empty()) return usageFailure(command, fmt::format("{} needs {}", row->name, neededValue(row->kind)));
      if (row->kind == ValueKind::Assignment) {
        const std::size_t equals = text.find('=');
        if (equals == std::string::npos || equals == 0)
          return usageFailure(command, fmt::format("{} '{}': expected NAME=VALUE", row->name, printableText(text)));
        args.sets.emplace_back(text.substr(0, equals), text.substr(equals + 1));
        continue;
      }
      auto value = convert(*row, text);
      if (!value) return usageFailure(command, value.error());
      args.values[row->name] = std::move(*value);
    }
  }
  return {};
}

Result<Arguments> parseArguments(Command command, int argc, char** argv) {
  CLI::App app(commandRow(command).summary, fmt::format("spindrel-sandbox {}", commandName(command)));
  app.set_help_flag();  // ours, below: the usage comes from the table
  app.allow_extras();   // unknown options and extra arguments get our own line
  Arguments args;
  app.add_flag("-h,--help", args.help);
  std::string scenario;
  CLI::Option* scenarioOption = nullptr;
  std::vector<std::pair<const OptionRow*, CLI::Option*>> options;
  for (const OptionRow& row : optionTable()) {
    if (!takes(row, command)) continue;
    if (row.kind == ValueKind::Scenario) {
      scenarioOption = app.add_option("scenario", scenario);
    } else if (row.kind == ValueKind::Flag) {
      options.emplace_back(&row, app.add_flag(row.name));
    } else {
      // No value (the next argument is an option, or none is left) reaches the checks below.
      options.emplace_back(
          &row, app.add_option(row.name)->expected(0, 1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll));
    }
  }
  // CLI11 reads its argument vector from the back.
  std::vector<std::string> reversed;
  for (int i = argc - 1; i >= 0; --i) reversed.emplace_back(argv[i]);
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    return usageFailure(command, printableText(error.what()));
  }
  if (args.help) {
    Arguments helpOnly;
    helpOnly.help = true;
    return helpOnly;
  }

  for (const std::string& extra : app.remaining()) {
    const bool named = extra.size() > 1 && extra[0] == '-';
    if (named || !scenarioOption) {
      return usageFailure(command, named ? fmt::format("unknown option '{}'", printableText(extra))
                                         : fmt::format("unexpected argument '{}' ({} takes no scenario)",
                                                       printableText(extra), commandName(command)));
    }
    return usageFailure(command, fmt::format("more than one scenario given ('{}')", printableText(extra)));
  }
  if (auto read = readOptionValues(command, options, args); !read) return read.failure();
  if (scenarioOption && scenarioOption->count() > 0) {
    if (scenario.empty()) return usageFailure(command, "empty scenario path");
    if (scenario.size() > 1 && scenario[0] == '-')
      return usageFailure(command, fmt::format("unknown option '{}'", printableText(scenario)));
    args.scenario = scenario;
  } else {
    for (const OptionRow& row : optionTable())
      if (takes(row, command) && row.required)
        return usageFailure(command, fmt::format("no scenario given (usage: {})", commandSynopsis(command)));
  }
  if (auto checked = checkStandardStreams(command, args); !checked) return checked.failure();
  for (const auto& [name, variable] : kHostEnvironment) {
    if (const auto given = args.values.find(name); given != args.values.end()) {
      ::setenv(variable,
               std::holds_alternative<int>(given->second) ? std::to_string(std::get<int>(given->second)).c_str()
                                                          : std::get<std::string>(given->second).c_str(),
               1);
      continue;
    }
    // The variable alone is checked as the option would be, under its own name.
    const char* text = std::getenv(variable);
    for (const OptionRow& row : optionTable())
      if (text != nullptr && *text != '\0' && row.name == name && takes(row, command)) {
        OptionRow asVariable = row;
        asVariable.name = variable;
        if (auto value = convert(asVariable, text); !value) return usageFailure(command, value.error());
      }
  }
  return args;
}

}  // namespace

const char* commandName(Command command) {
  switch (command) {
    case Command::Trace:
      return "trace";
    case Command::Render:
      return "render";
    case Command::Panel:
      return "panel";
    case Command::Live:
      return "live";
  }
  return "";
}

std::span<const OptionRow> optionTable() { return kTable; }

std::string commandSynopsis(Command command) {
  std::string out = commandName(command);
  for (const OptionRow& row : optionTable()) {
    if (!takes(row, command)) continue;
    const std::string shown = placeholder(row);
    if (row.required)
      out += " " + shown;
    else
      out += fmt::format(" [{}{}]", shown, row.kind == ValueKind::Assignment ? " ..." : "");
  }
  return out;
}

std::string commandUsage(Command command) {
  // One column for the help texts of every command: the longest placeholder and two spaces.
  std::size_t column = 0;
  for (const OptionRow& row : optionTable()) column = std::max(column, placeholder(row).size() + 2);
  std::string out =
      fmt::format("usage: spindrel-sandbox {}\n  {}\n", commandSynopsis(command), commandRow(command).summary);
  for (const OptionRow& row : optionTable()) {
    if (!takes(row, command)) continue;
    std::string help = row.help;
    if (row.kind == ValueKind::Count) help += fmt::format("; {}-{}", row.min, row.max);
    if (row.kind == ValueKind::Size) help += fmt::format("; {}-{} each", row.min, row.max);
    out += fmt::format("  {:<{}}{}\n", placeholder(row), column, help);
  }
  out += fmt::format(
      "exit codes: 0 done, 1 environment (write, space, permission), 2 bad input or arguments,\n"
      "            128+n stopped by signal n: 129 SIGHUP, 130 SIGINT, 141 closed pipe, 143 SIGTERM ({})\n",
      commandRow(command).interrupted);
  return out;
}

std::string commandList(bool withLive) {
  std::string out;
  for (const CommandRow& row : kCommands)
    if (withLive || row.command != Command::Live)
      out += fmt::format("  {}\n      {}\n", commandSynopsis(row.command), row.summary);
  return out;
}

Result<TraceOptions> parseTraceOptions(int argc, char** argv) {
  auto args = parseArguments(Command::Trace, argc, argv);
  if (!args) return args.failure();
  TraceOptions options;
  options.help = args->help;
  options.scenarioPath = args->scenario;
  args->take("--module", options.modulePath);
  return options;
}

Result<RenderOptions> parseRenderOptions(int argc, char** argv) {
  auto args = parseArguments(Command::Render, argc, argv);
  if (!args) return args.failure();
  RenderOptions options;
  options.help = args->help;
  options.scenarioPath = args->scenario;
  options.sets = args->sets;
  args->take("--out", options.outDir);
  args->take("--config", options.configPath);
  args->take("--fps", options.fps);
  args->take("--size", options.size);
  args->take("--module", options.modulePath);
  return options;
}

Result<PanelOptions> parsePanelOptions(int argc, char** argv) {
  auto args = parseArguments(Command::Panel, argc, argv);
  if (!args) return args.failure();
  PanelOptions options;
  options.help = args->help;
  options.sets = args->sets;
  args->take("--config", options.configPath);
  args->take("--out", options.outPath);
  args->take("--module", options.modulePath);
  return options;
}

Result<LiveOptions> parseLiveOptions(int argc, char** argv) {
  auto args = parseArguments(Command::Live, argc, argv);
  if (!args) return args.failure();
  LiveOptions options;
  options.help = args->help;
  options.scenarioPath = args->scenario;
  options.sets = args->sets;
  args->take("--config", options.configPath);
  args->take("--size", options.size);
  args->take("--module", options.modulePath);
  args->take("--input", options.inputPath);
  args->take("--frames", options.frames);
  args->take("--screenshot", options.screenshotPath);
  args->take("--screenshots-dir", options.screenshotsDir);
  args->take("--fixed-clock", options.fixedClock);
  args->take("--stats", options.stats);
  args->take("--save", options.savePath);
  args->take("--record", options.recordPath);
  args->take("--build-status", options.buildStatus);
  return options;
}

}  // namespace sandbox
