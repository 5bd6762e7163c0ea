/*
 * Turns an exception escaping a plugin hook into a bad-input failure line.
 */
#include "sandbox/core/plugin_call.h"

#include <fmt/format.h>

#include <exception>

#include "sandbox/core/shown_text.h"

namespace sandbox {

Failure hookThrew(std::string_view module, std::string_view hook) {
  std::string what = "one that is not a std::exception";
  try {
    // Rethrowing the exception being handled reveals its type; outside a catch block this calls
    // std::terminate.
    throw;
  } catch (const std::exception& e) {
    what = printableText(e.what());
  } catch (...) {
  }
  const std::string line = fmt::format("{} failed with an exception: {}", hook, what);
  // An empty module name leaves only "<hook> failed with an exception: <what>".
  return Failure::badInput(module.empty() ? line : fmt::format("{}: {}", module, line));
}

}  // namespace sandbox
