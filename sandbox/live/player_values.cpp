#include "sandbox/live/player_values.h"

namespace sandbox {

void PlayerValues::takeSet(const ConsoleVariables& cvars) {
  for (const ConsoleVariable* var : cvars.all()) {
    if (!var->set) continue;
    const std::string& name = var->registration.name;
    bool known = false;
    for (auto& [keptName, text] : values_)
      if (keptName == name) {
        text = var->text;
        known = true;
        break;
      }
    if (!known) values_.emplace_back(name, var->text);
  }
}

const std::string* PlayerValues::find(const std::string& name) const {
  for (const auto& [keptName, text] : values_)
    if (keptName == name) return &text;
  return nullptr;
}

ConsoleVariables PlayerValues::withKept(const ConsoleVariables& inForce) const {
  ConsoleVariables out = inForce;
  for (const auto& [name, text] : values_) {
    if (out.find(name) != nullptr) continue;
    CvarRegistration kept;
    kept.name = name;
    kept.defaultValue = text;
    out.registerCvar(kept).set = true;
  }
  return out;
}

}  // namespace sandbox
