// Runs a scenario's console values and frames on a host that has a plugin loaded.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "result.h"
#include "sandbox_host.h"
#include "scenario.h"

namespace sandbox {

// Applies console values; the first bad one fails with a message naming `where` (a field path).
Result<void> applyCvars(SandboxHost& host, const CvarAssignments& cvars, const std::string& where);

// Sets the canvas and top-level console values, then for each frame its console values, its game
// state and one host frame. `afterFrame(i)` runs after frame i. A bad console value stops the run
// with "<source>: <field>: <problem>".
Result<void> runScenario(SandboxHost& host, const Scenario& scenario, const std::string& source,
                         const std::function<void(int)>& afterFrame = {});

}  // namespace sandbox
