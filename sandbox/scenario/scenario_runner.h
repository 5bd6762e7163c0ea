// Runs input files on a host that has a plugin loaded: a scenario's console values and frames, and
// a console config file's lines ("name value", '#' or "//" comments), as a player's config holds them.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "sandbox/host/console_variables.h"
#include "sandbox/host/result.h"
#include "sandbox/host/sandbox_host.h"
#include "sandbox/scenario/scenario.h"

namespace sandbox {

// Applies console values; the first bad one fails with a message naming `where` (a field path).
Result<void> applyCvars(SandboxHost& host, const CvarAssignments& cvars, const std::string& where);

// Sets the canvas and top-level console values, then for each frame its console values, its game
// state and one host frame. `afterFrame(i)` runs after frame i; when it returns false, the run ends
// there (done, with the frames so far) and the plugin sees no further frame. A bad console value
// stops the run with "<source>: <field>: <problem>", an exception out of a drawable with the host's
// line for it (SandboxHost::pluginFault).
Result<void> runScenario(SandboxHost& host, const Scenario& scenario, const std::string& source,
                         const std::function<bool(int)>& afterFrame = {});

// Runs every line of the file at `path` ("-": standard input) as a console line, in order. A byte-order
// mark at its start is skipped. Stops at the first bad line with "<path>:<line>: <problem>" (lines
// counted from 1), or fails as input_file.h says when the file cannot be read. Lines before a bad
// one have taken effect; callers that must not half-apply use a copy.
Result<void> runConfigFile(ConsoleVariables& cvars, const std::string& path);

}  // namespace sandbox
