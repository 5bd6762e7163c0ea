#include "config_file.h"

#include <fmt/format.h>

#include <string_view>

#include "input_file.h"

namespace sandbox {

Result<void> runConfigFile(ConsoleVariables& cvars, const std::string& path) {
  auto file = readInputFile(path, "config file", InputText::Text);
  if (!file) return file.failure();
  std::string_view rest = file->bytes;
  for (int number = 1; !rest.empty(); ++number) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // a config saved on Windows
    if (auto done = cvars.runConsoleLine(line); !done)
      return Failure::badInput(fmt::format("{}:{}: {}", file->name, number, done.error()));
  }
  return {};
}

}  // namespace sandbox
