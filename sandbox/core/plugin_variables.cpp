#include "sandbox/core/plugin_variables.h"

namespace sandbox {

// Linear scan: the first row whose name matches, or null when none does.
const PluginVariable* findPluginVariable(std::string_view name) {
  for (const PluginVariable& row : kPluginVariables)
    if (name == row.name) return &row;
  return nullptr;
}

}  // namespace sandbox
