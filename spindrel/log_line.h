// logLine: one host console line from a {fmt} format text, checked at compile time.
#pragma once

#include <fmt/format.h>
#include <utility>

#include "shared_references.h"

// Formats `format` with `args` ("{}" fields, "{{" and "}}" for braces) and writes exactly that text
// as one console line through sharedCvarManager: no prefix, time stamp, level or line end.
// Usable once onLoad has filled sharedCvarManager.
template <typename... Args>
void logLine(fmt::format_string<Args...> format, Args&&... args) {
  sharedCvarManager->log(fmt::format(format, std::forward<Args>(args)...));
}
