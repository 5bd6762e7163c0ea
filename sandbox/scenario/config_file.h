// A player's host config file: reading its lines, running this plugin's on a host, and saving the
// values in force into it with every other line kept.
//
// One console line each, `name value` (the value optionally in double quotes), blank lines and '#'
// or "//" comments. Besides this plugin's variables it holds the host's and other plugins' variables
// and commands (`bind F2 "togglemenu settings"`, `plugin load spindrel`).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sandbox/core/console_variables.h"
#include "sandbox/core/game_session.h"
#include "sandbox/core/result.h"

namespace sandbox {

// The first word of a config line (blanks and a UTF-8 byte-order mark before it skipped); empty for
// a blank line or a comment.
std::string_view configLineName(std::string_view line);
// Every variable of this plugin's is named with this prefix; the host's and other plugins' are not.
inline constexpr std::string_view kPluginVariablePrefix = "qdr_";
// Whether a config line with this first word is one of this plugin's (the others are passed over).
bool isPluginLine(std::string_view name);

// `existing` config text with the plugin's lines set to `values` (name, value text), each written as
// `name "value"`: a line of the plugin's that names a variable in `values` is rewritten in place
// (later lines for the same name are dropped), values without a line are added at the end, and every
// other line stays byte for byte, its line end included. New lines end like the existing text's
// first line (CRLF or LF).
std::string mergeConfigText(std::string_view existing, const std::vector<std::pair<std::string, std::string>>& values);

// What running a config file did.
struct ConfigFileRun {
  std::string name;    // the file as messages show it ("standard input" for "-")
  int passedOver = 0;  // lines for other variables and commands, not the plugin's
};

// Runs the plugin's lines of the config file at `path` ("-": standard input) as console lines of
// `game`, in order, and passes over the others. A byte-order mark at its start is skipped; one at the
// start of a later line of the plugin's is refused, naming it (U+FEFF). Stops at the first bad line
// of the plugin's, a qdr_ name it does not register included, with "<path>:<line>: <problem>" (lines
// counted from 1), or fails as input_file.h says when the file cannot be read. Lines before a bad one
// have taken effect; callers that must not half-apply use a copy.
Result<ConfigFileRun> runConfigFile(GameSession& game, const std::string& path);

// The config text `--save` writes at `path`: the file already there (if it is a regular file) with
// the plugin's lines set to the values in force, or those lines alone.
Result<std::string> savedConfigText(const ConsoleVariables& cvars, const std::string& path);

}  // namespace sandbox
