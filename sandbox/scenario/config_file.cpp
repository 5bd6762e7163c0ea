/*
 * Reads and writes host config text line by line, picking out the plugin's lines by the prefix of
 * their first word. runConfigFile sends each plugin line to the game's console in file order and
 * counts the others. mergeConfigText rewrites the plugin's lines in existing text and appends any
 * that are missing. savedConfigText gathers the plugin's current variable values and passes them
 * to mergeConfigText together with the file's present text.
 */
#include "sandbox/scenario/config_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <system_error>

#include "sandbox/core/console_value_text.h"
#include "sandbox/core/input_file.h"
#include "sandbox/core/shown_text.h"

namespace sandbox {

std::string_view configLineName(std::string_view line) {
  // Only a mark at the very start of the line is dropped here; a mark after blanks stays part of
  // the name, which runConfigFile reports.
  if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
  line = trim(line);
  if (line.empty() || line.front() == '#' || line.substr(0, 2) == "//") return {};
  std::size_t end = 0;
  while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
  return line.substr(0, end);
}

bool isPluginLine(std::string_view name) {
  // substr stops at the end of a short name, so such a name simply compares unequal; an empty name
  // never matches.
  return name.substr(0, kPluginVariablePrefix.size()) == kPluginVariablePrefix;
}

std::string mergeConfigText(std::string_view existing, const std::vector<std::pair<std::string, std::string>>& values) {
  const std::size_t firstEnd = existing.find('\n');
  // The line ending is taken from the first line only; text with no newline at all gets LF.
  const bool crlf = firstEnd != std::string_view::npos && firstEnd > 0 && existing[firstEnd - 1] == '\r';
  const std::string_view newline = crlf ? "\r\n" : "\n";
  auto line = [](const std::pair<std::string, std::string>& value) {
    return fmt::format("{} \"{}\"", value.first, value.second);
  };
  std::vector<bool> written(values.size(), false);
  std::string out;
  out.reserve(existing.size() + values.size() * 32);
  std::string_view rest = existing;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    // `whole` keeps its line end, so lines that are not rewritten are copied byte for byte.
    const std::string_view whole = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
    rest.remove_prefix(whole.size());
    std::string_view text = whole, ending;
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1), ending = whole.substr(text.size());
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1), ending = whole.substr(text.size());
    const std::string_view name = configLineName(text);
    const auto known = std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == name; });
    // Plugin-prefixed names that are not in `values` are kept as they are too.
    if (!isPluginLine(name) || known == values.end()) {
      out += whole;  // not ours, or a name this plugin does not register: as it was
      continue;
    }
    const auto index = static_cast<std::size_t>(known - values.begin());
    // Only the first line for a name is rewritten; any later line for it is left out.
    if (written[index]) continue;  // a later line would override the one just written
    written[index] = true;
    // A mark that began the replaced line, which can only be the file's first line, is kept ahead
    // of the new text.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") out += "\xEF\xBB\xBF";
    out += line(*known);
    out += ending.empty() ? newline : ending;
  }
  // Names that had no line in the text are appended in the order of `values`.
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (written[i]) continue;
    if (!out.empty() && out.back() != '\n') out += newline;  // the file's last line had no line end
    out += line(values[i]);
    out += newline;
  }
  return out;
}

Result<ConfigFileRun> runConfigFile(GameSession& game, const std::string& path) {
  auto file = readInputFile(path, "config file", InputText::Text);
  if (!file) return file.failure();
  ConfigFileRun run{file->name};
  std::string_view rest = file->bytes;
  // Lines are counted from 1 for the messages.
  for (int number = 1; !rest.empty(); ++number) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // a config saved on Windows
    const std::string_view name = configLineName(line);
    if (name.empty()) continue;
    // Two configs joined leave the second one's mark at a line's start, where the host reads it as
    // part of the name; shown as it is, the name would look right and still be unknown.
    const std::size_t text = line.find_first_not_of(" \t");
    if (text != std::string_view::npos && line.substr(text, 3) == "\xEF\xBB\xBF") {
      const std::string_view marked = configLineName(line.substr(text));
      if (isPluginLine(marked))
        return Failure::badInput(fmt::format(
            "{}:{}: a byte-order mark (U+FEFF) starts the line, before '{}', and the host would read it as part "
            "of the name: remove the mark (two files joined?)",
            file->name, number, printableText(marked)));
    }
    if (!isPluginLine(name)) {
      ++run.passedOver;  // the host's or another plugin's: bind, exec, plugin load, their variables
      continue;
    }
    // The first line the console rejects stops the run, and the lines already run stay applied.
    if (auto done = game.runConsoleLine(line); !done)
      return Failure::badInput(fmt::format("{}:{}: {}", file->name, number, done.error()));
  }
  return run;
}

Result<std::string> savedConfigText(const ConsoleVariables& cvars, const std::string& path) {
  std::vector<std::pair<std::string, std::string>> values;
  for (const ConsoleVariable* var : cvars.all())
    if (isPluginLine(var->registration.name)) values.emplace_back(var->registration.name, var->text);
  std::error_code ec;
  // "-" or a path that is not a regular file gets the plugin's lines alone; `ec` takes the error,
  // so an unreadable path counts as no file.
  if (path == "-" || !std::filesystem::is_regular_file(path, ec)) return mergeConfigText({}, values);
  // A binary read keeps the CR bytes, so the merge can copy lines exactly and keep CRLF endings.
  auto existing = readInputFile(path, "config file", InputText::Binary, false);
  if (!existing) return existing.failure();
  return mergeConfigText(existing->bytes, values);
}

}  // namespace sandbox
