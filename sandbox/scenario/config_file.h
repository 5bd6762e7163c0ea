// Console config files: the lines a player's config holds ("name value", '#' or "//" comments).
#pragma once

#include <optional>
#include <string>

#include "console_variables.h"
#include "result.h"

namespace sandbox {

// Runs every line of the file at `path` ("-": standard input) as a console line, in order. A byte-order
// mark at its start is skipped. Stops at the first bad line with "<path>:<line>: <problem>" (lines
// counted from 1), or fails as input_file.h says when the file cannot be read. Lines before a bad
// one have taken effect; callers that must not half-apply use a copy.
Result<void> runConfigFile(ConsoleVariables& cvars, const std::string& path);

}  // namespace sandbox
