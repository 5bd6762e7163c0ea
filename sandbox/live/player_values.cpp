/*
 * Keeps the player's console values in `values_`, in first-set order, with `index_` giving each
 * name's slot. `withKept` adds the kept values that a table lacks.
 */
#include "sandbox/live/player_values.h"

namespace sandbox {

void PlayerValues::takeSet(const ConsoleVariables& cvars) {
  for (const ConsoleVariable* var : cvars.all())
    if (var->set) keep(var->registration.name, var->text);
}

void PlayerValues::keep(const std::string& name, std::string text) {
  // Only a new name gets the next slot; a repeated name overwrites in place, so the order stays
  // first-set.
  const auto [at, added] = index_.try_emplace(name, values_.size());
  if (added)
    values_.emplace_back(name, std::move(text));
  else
    values_[at->second].second = std::move(text);
}

const std::string* PlayerValues::find(const std::string& name) const {
  const auto at = index_.find(name);
  return at != index_.end() ? &values_[at->second].second : nullptr;
}

ConsoleVariables PlayerValues::withKept(const ConsoleVariables& inForce) const {
  ConsoleVariables out = inForce;
  for (const auto& [name, text] : values_) {
    // A variable the table already has wins over the kept text.
    if (out.find(name) != nullptr) continue;
    CvarRegistration kept;
    kept.name = name;
    kept.defaultValue = text;
    out.registerCvar(kept).set = true;
  }
  return out;
}

}  // namespace sandbox
