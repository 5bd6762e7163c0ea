// Console config files: the lines a player's config holds ("name value", '#' or "//" comments).
#pragma once

#include <optional>
#include <string>

#include "console_variables.h"
#include "result.h"

namespace sandbox {

// Runs every line of the file at `path` as a console line, in order. Stops at the first bad line and
// fails with "<path>:<line>: <problem>" (lines counted from 1), or "<path>: cannot open config file".
// Lines before a bad one have taken effect; callers that must not half-apply use a copy.
Result<void> runConfigFile(ConsoleVariables& cvars, const std::string& path);

}  // namespace sandbox
