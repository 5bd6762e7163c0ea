#include "config_file.h"

#include <fmt/format.h>
#include <fstream>

namespace sandbox {

Result<void> runConfigFile(ConsoleVariables& cvars, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Failure::badInput(fmt::format("{}: cannot open config file", path));
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // a config saved on Windows
    if (auto done = cvars.runConsoleLine(line); !done)
      return Failure::badInput(fmt::format("{}:{}: {}", path, number, done.error()));
  }
  if (in.bad()) return Failure::environment(fmt::format("{}: cannot read config file", path));
  return {};
}

}  // namespace sandbox
