#include "config_file.h"

#include <fmt/format.h>
#include <fstream>

namespace sandbox {

std::optional<std::string> runConfigFile(ConsoleVariables& cvars, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fmt::format("{}: cannot open config file", path);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // a config saved on Windows
    if (auto problem = cvars.runConsoleLine(line)) return fmt::format("{}:{}: {}", path, number, *problem);
  }
  if (in.bad()) return fmt::format("{}: cannot read config file", path);
  return std::nullopt;
}

}  // namespace sandbox
