/*
 * Keeps console variables in registration order in a deque, with a name map that holds each one's
 * position, and sends every write through clamping and a change count. registerCvar decides once,
 * from the default text, whether a variable holds a colour or a number. setFromText and
 * runConsoleLine parse player text and pass it to setNumber or setColor, and each of those refuses
 * the other kind, so a variable never changes kind.
 */
#include "sandbox/core/console_variables.h"

#include <fmt/format.h>
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>

#include "sandbox/core/console_value_text.h"
#include "sandbox/core/shown_text.h"

namespace sandbox {
namespace {

float clampToLimits(const CvarRegistration& reg, float value) {
  // Each limit applies only when its flag is set. With min 0 and max 10, -3 gives 0 and 12 gives
  // 10; NaN fails both comparisons and passes through unchanged.
  if (reg.hasMin && value < reg.min) value = reg.min;
  if (reg.hasMax && value > reg.max) value = reg.max;
  return value;
}

std::string numberText(float value) {
  // Whole values below a billion print without a decimal point: 3.0f gives "3" and 2.5f gives
  // "2.5".
  if (value == std::trunc(value) && std::fabs(value) < 1e9f) return fmt::format("{}", static_cast<long long>(value));
  return fmt::format("{}", value);
}

}  // namespace

ConsoleVariable& ConsoleVariables::registerCvar(const CvarRegistration& registration) {
  // The position stored is vars_.size() taken before the emplace_back below, so it indexes the
  // element about to be added. A known name leaves the map as it is and counts no change.
  const auto [at, added] = byName_.try_emplace(registration.name, vars_.size());
  if (!added) return vars_[at->second];
  ConsoleVariable& var = vars_.emplace_back();
  ++changes_;
  var.registration = registration;
  if (auto color = parseColorText(registration.defaultValue)) {
    var.isColor = true;
    var.color = *color;
    var.text = registration.defaultValue;
  } else {
    // A default that is not a number reads as 0, as an empty console value would.
    var.number = clampToLimits(registration, parseNumberText(registration.defaultValue).value_or(0.0f));
    // The text keeps the default as written, even when clamping moved the number.
    var.text = registration.defaultValue;
  }
  return var;
}

ConsoleVariable* ConsoleVariables::find(std::string_view name) {
  const auto it = byName_.find(name);
  return it != byName_.end() ? &vars_[it->second] : nullptr;
}

const ConsoleVariable* ConsoleVariables::find(std::string_view name) const {
  return const_cast<ConsoleVariables*>(this)->find(name);
}

std::vector<const ConsoleVariable*> ConsoleVariables::all() const {
  std::vector<const ConsoleVariable*> out;
  out.reserve(vars_.size());
  for (const auto& var : vars_) out.push_back(&var);
  return out;
}

void ConsoleVariables::keepFirst(std::size_t count) {
  // The whole cut counts as one change, and nothing counts when nothing goes; popping from a
  // deque's back leaves the remaining elements where they are.
  if (vars_.size() > count) ++changes_;
  while (vars_.size() > count) {
    byName_.erase(vars_.back().registration.name);
    vars_.pop_back();
  }
}

Result<void> ConsoleVariables::setFromText(std::string_view name, std::string_view value) {
  ConsoleVariable* var = find(name);
  if (var == nullptr) return Failure::badInput(fmt::format("unknown console variable '{}'", printableText(name)));
  value = trim(value);
  // One pair of enclosing double quotes is removed after trimming, so ' "#ff0000" ' becomes
  // #ff0000.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  if (var->isColor) {
    const auto color = parseColorText(value);
    if (!color)
      return Failure::badInput(fmt::format("'{}' is not a colour for {} (use #RRGGBB, #RRGGBBAA or (R, G, B, A))",
                                           printableText(value), name));
    setColor(*var, *color);
    // This replaces the formatted text that setColor stored with the text as typed, trimmed again
    // because blanks may have sat inside the quotes.
    var->text = std::string(trim(value));
    return {};
  }
  const auto number = parseNumberText(value);
  if (!number) return Failure::badInput(fmt::format("'{}' is not a number for {}", printableText(value), name));
  setNumber(*var, *number);
  return {};
}

Result<void> ConsoleVariables::runConsoleLine(std::string_view line) {
  line = trim(line);
  if (line.empty() || line.front() == '#' || line.substr(0, 2) == "//") return {};
  std::size_t split = 0;
  while (split < line.size() && !std::isspace(static_cast<unsigned char>(line[split]))) ++split;
  const std::string_view name = line.substr(0, split);
  const std::string_view value = trim(line.substr(split));
  if (value.empty())
    return Failure::badInput(fmt::format("'{}' has no value (expected: name value)", printableText(name)));
  return setFromText(name, value);
}

void ConsoleVariables::setInt(ConsoleVariable& var, int value) { setNumber(var, static_cast<float>(value)); }

void ConsoleVariables::setNumber(ConsoleVariable& var, float value) {
  if (var.isColor) return;  // a number cannot become a colour; the colour stays
  var.number = clampToLimits(var.registration, value);
  var.text = numberText(var.number);
  var.set = true;
  ++changes_;
}

void ConsoleVariables::setColor(ConsoleVariable& var, LinearColor value) {
  if (!var.isColor) return;  // a colour cannot become a number; the number stays
  var.color = value;
  var.text = formatColorText(value);
  var.set = true;
  ++changes_;
}

int ConsoleVariables::intValue(const ConsoleVariable& var) {
  const float v = var.number;
  // NaN fails both tests and gives 0; out-of-range values saturate, so 3e9 gives INT_MAX and -3e9
  // gives INT_MIN.
  if (!(v > static_cast<float>(INT_MIN) && v < static_cast<float>(INT_MAX)))
    return v > 0 ? INT_MAX : (v < 0 ? INT_MIN : 0);
  return static_cast<int>(v);
}

}  // namespace sandbox
