// The sandbox host's console variables: registrations, typed values clamped to their limits (a colour
// variable is one whose default is a colour text), and console lines. A write taken marks the value
// as set, so that it outlives a reload of the plugin where an unset one takes the new default.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bakkesmod/wrappers/wrapperstructs.h"
#include "sandbox/core/result.h"

namespace sandbox {

// The nine arguments of one registration, kept as the plugin passed them.
struct CvarRegistration {
  std::string name;
  std::string defaultValue;
  std::string description;
  bool searchable = false;
  bool hasMin = false;
  float min = 0.0f;
  bool hasMax = false;
  float max = 0.0f;
  bool saveToCfg = false;
};

struct ConsoleVariable {
  CvarRegistration registration;
  bool isColor = false;
  std::string text;               // the value as the console shows it
  float number = 0.0f;            // number variables
  LinearColor color{0, 0, 0, 0};  // colour variables
  bool set = false;               // written since its registration
};

class ConsoleVariables {
 public:
  // Registers a variable and sets its default; registering a known name again keeps the variable
  // and its value. Returns the variable (stable address for the host's lifetime).
  ConsoleVariable& registerCvar(const CvarRegistration& registration);

  // Found by name in constant time, so that registering n variables takes linear time.
  ConsoleVariable* find(std::string_view name);
  const ConsoleVariable* find(std::string_view name) const;
  // Variables in registration order.
  std::vector<const ConsoleVariable*> all() const;
  std::size_t size() const { return vars_.size(); }
  // Forgets every variable registered after the first `count`, as the host does with an unloaded
  // plugin's variables; the first `count` keep their addresses.
  void keepFirst(std::size_t count);

  // Sets a variable from a value text as a player types it. A failure says why and changes nothing.
  Result<void> setFromText(std::string_view name, std::string_view value);
  // A console line "name value" (value optionally in double quotes); blank lines and lines
  // starting with '#' or "//" do nothing.
  Result<void> runConsoleLine(std::string_view line);

  // Typed writes as the host surface offers them, to a variable of this table. A number written to
  // a colour variable, or a colour to a number variable, is not taken.
  void setInt(ConsoleVariable& var, int value);
  void setNumber(ConsoleVariable& var, float value);
  void setColor(ConsoleVariable& var, LinearColor value);

  // Moves on every change made through this table: a write taken, a new registration, a variable
  // forgotten. Equal counts mean an equal table (writes through find()'s pointer are not counted).
  std::uint64_t changes() const { return changes_; }

  static bool boolValue(const ConsoleVariable& var) { return intValue(var) != 0; }
  static int intValue(const ConsoleVariable& var);
  static LinearColor colorValue(const ConsoleVariable& var) { return var.color; }

 private:
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  std::deque<ConsoleVariable> vars_;  // registration order
  // Positions in vars_ rather than addresses, so that a copied table indexes its own variables.
  std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> byName_;
  std::uint64_t changes_ = 0;
};

}  // namespace sandbox
