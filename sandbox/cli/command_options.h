// The arguments of every spindrel-sandbox command in one table: names, value kinds, limits and help
// texts. Parsing, each command's --help and the overall usage all come from it, so an option that
// means the same thing is spelled, checked and described the same in every command. A bad argument is
// one line: "spindrel-sandbox render: --fps '0': expected a whole number from 1 to 240".
#pragma once

#include <span>
#include <string>

#include "sandbox/core/result.h"
#include "sandbox/live/live_options.h"
#include "sandbox/render/render_options.h"
#include "sandbox/scenario/scenario.h"

namespace sandbox {

enum class Command : unsigned { Trace = 1, Render = 2, Panel = 4, Live = 8 };

const char* commandName(Command command);

enum class ValueKind {
  Flag,        // no value
  Scenario,    // the one argument without a name: a scenario file, "-" for standard input
  InputFile,   // a file to read, "-" for standard input
  OutputFile,  // a file to write, replaced only once complete
  Folder,      // an output folder
  Module,      // a module path; a bare name is a file in the current folder
  Assignment,  // NAME=VALUE, repeatable, in order
  Count,       // a whole number from min to max
  Size,        // WxH, each side from min to max pixels
  Words,       // a command line, split at spaces
};

struct OptionRow {
  unsigned commands;      // the Command bits of the commands that take it
  const char* name;       // "--fps"; the scenario's row: its placeholder, "SCENARIO.json"
  const char* valueName;  // "N", "WxH", ...; empty for flags and the scenario
  ValueKind kind;
  int min = 0;  // Count and Size: the allowed range, inclusive
  int max = 0;
  const char* help = "";
  bool required = false;  // the scenario of trace
};

// Every row, in the order --help lists them.
std::span<const OptionRow> optionTable();

// "render [SCENARIO.json] [--out DIR] ...": the command's synopsis, from the table.
std::string commandSynopsis(Command command);
// The whole --help text of a command, ending in the exit codes.
std::string commandUsage(Command command);
// The text of "spindrel-sandbox --help": each command's synopsis and summary, and the exit codes.
std::string overallUsage(bool withLive);

struct TraceOptions {
  bool help = false;         // --help or -h: print the usage, nothing else
  std::string scenarioPath;  // required
  std::string modulePath;    // empty: defaultModulePath()
};

struct PanelOptions {
  bool help = false;
  std::string configPath;  // empty: none
  CvarAssignments sets;    // --set NAME=VALUE, in order
  std::string outPath = "out/panel.png";
  std::string modulePath;  // empty: defaultModulePath()
};

// The arguments after the command's name. With --help or -h anywhere, only `help` is set.
Result<TraceOptions> parseTraceOptions(int argc, char** argv);
Result<RenderOptions> parseRenderOptions(int argc, char** argv);
Result<PanelOptions> parsePanelOptions(int argc, char** argv);
Result<LiveOptions> parseLiveOptions(int argc, char** argv);

}  // namespace sandbox
