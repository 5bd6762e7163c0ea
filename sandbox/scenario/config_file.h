// A player's host config file (`name value` lines, '#' or "//" comments, and the host's and other
// plugins' lines too): running this plugin's lines on a host, and saving the values in force into it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sandbox/core/console_variables.h"
#include "sandbox/core/game_session.h"
#include "sandbox/core/result.h"

namespace sandbox {

// The first word of a config line (blanks and a byte-order mark skipped); empty for a blank or comment.
std::string_view configLineName(std::string_view line);
// Every variable of this plugin's is named with this prefix; the host's and other plugins' are not.
inline constexpr std::string_view kPluginVariablePrefix = "qdr_";
// Whether a config line with this first word is one of this plugin's (the others are passed over).
bool isPluginLine(std::string_view name);

// `existing` config text with the plugin's lines set to `values` as `name "value"`: rewritten in place
// (later lines for the name dropped) or added at the end, ending like the first line (CRLF or LF);
// every other line stays byte for byte.
std::string mergeConfigText(std::string_view existing, const std::vector<std::pair<std::string, std::string>>& values);

struct ConfigFileRun {
  std::string name;    // the file as messages show it ("standard input" for "-")
  int passedOver = 0;  // lines for other variables and commands, not the plugin's
};

// Runs the plugin's lines of the config at `path` ("-": standard input) on `game` in order, passing
// over the others; stops at the first bad one with "<path>:<line>: <problem>" (a byte-order mark that
// starts a later line included), the lines before it applied.
Result<ConfigFileRun> runConfigFile(GameSession& game, const std::string& path);

// What `--save` writes at `path`: the regular file there with the plugin's lines set to the values in
// force, or those lines alone.
Result<std::string> savedConfigText(const ConsoleVariables& cvars, const std::string& path);

}  // namespace sandbox
