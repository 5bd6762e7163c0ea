// The boundary where the host calls into a plugin: an exception out of a hook ends there as one line
// naming the module and the hook, where the real host would crash.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "sandbox/core/result.h"

namespace sandbox {

// The failure for the exception being handled (call inside a catch block): BadInput,
// "<module>: <hook> failed with an exception: <what>" ("<hook> failed ..." without a module name).
Failure hookThrew(std::string_view module, std::string_view hook);

// Calls `call` (a call into the plugin's `hook`) and catches whatever it throws.
template <typename Call>
Result<void> callPlugin(std::string_view module, std::string_view hook, Call&& call) {
  try {
    std::forward<Call>(call)();
    return {};
  } catch (...) {
    return hookThrew(module, hook);
  }
}

}  // namespace sandbox
