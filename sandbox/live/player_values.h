// The console values the player set this session, kept by the live window (the host's shell) by name,
// as the host's config keeps them: a module that lacks some leaves them waiting, and they apply again
// when a module registers them; --save writes them whatever the module running then.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sandbox/core/console_variables.h"

namespace sandbox {

class PlayerValues {
 public:
  // Takes every value `cvars` marks as set (someone chose it: a console line, the config, --set, the
  // scenario, the settings page) as the player's value of that name from now on. A value the table
  // does not mark keeps what was taken before: a module's default never replaces a player's value.
  void takeSet(const ConsoleVariables& cvars);
  // Keeps `text` as the player's value of `name` (typed while no plugin is loaded).
  void keep(const std::string& name, std::string text);

  // Name and value text, in the order each name was first set.
  const std::vector<std::pair<std::string, std::string>>& values() const { return values_; }
  // The kept text of `name`, or null.
  const std::string* find(const std::string& name) const;

  // `inForce` with every kept value it has no variable for added (marked set, its text as kept): the
  // table --save writes.
  ConsoleVariables withKept(const ConsoleVariables& inForce) const;

 private:
  std::vector<std::pair<std::string, std::string>> values_;
  std::unordered_map<std::string, std::size_t> index_;  // name -> place in values_: taken every frame
};

}  // namespace sandbox
