/*
 * Builds, for each command, the named inputs and outputs of one run, and checks before any work
 * that no output is an input, comparing device and inode. Each commandFiles overload goes through
 * namedFiles; render adds its output folder and a name filter, and live adds the one allowed round
 * trip. The check stats the inputs that are regular files, then each output, the render folder
 * itself, and the folder's entries that the filter picks. It returns the first clash as a
 * bad-input failure.
 */
#include "sandbox/cli/command_files.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "sandbox/core/module_loader.h"
#include "sandbox/core/shown_text.h"
#include "sandbox/render/preview_render.h"

namespace sandbox {
namespace {

namespace fs = std::filesystem;

// Identity of a file as stat reports it; two paths with equal device and inode reach the same
// file.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// The identity of the regular file at `path` (symlinks followed), or of the stream `fd` for "-";
// nothing for a missing file or anything but a regular file.
std::optional<FileId> regularFileId(const std::string& path, int fd) {
  struct stat info {};
  // For "-" the already open stream is examined, so a shell redirection such as `> p.cfg` is
  // compared like a named path.
  const int got = path == "-" ? ::fstat(fd, &info) : ::stat(path.c_str(), &info);
  if (got != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileId{info.st_dev, info.st_ino};
}

NamedFile moduleFile(const std::string& modulePath) {
  // A --module left out still names the default module path, so that file is checked as an input
  // too.
  return {"--module", modulePath.empty() ? defaultModulePath() : modulePath};
}

// The files given (an empty path is an option left out); standard output is an output of every
// command, a file when redirected into one.
CommandFiles namedFiles(Command command, std::vector<NamedFile> inputs, std::vector<NamedFile> outputs) {
  std::erase_if(inputs, [](const NamedFile& f) { return f.path.empty(); });
  std::erase_if(outputs, [](const NamedFile& f) { return f.path.empty(); });
  // Put first, so a redirection of standard output onto an input is reported before any named
  // output.
  outputs.insert(outputs.begin(), {"standard output", "-"});
  CommandFiles out;
  out.command = command;
  out.inputs = std::move(inputs);
  out.outputs = std::move(outputs);
  return out;
}

// "--config", or "--config (standard input)" for "-".
std::string shownInput(const NamedFile& input) {
  return input.path == "-" ? input.what + " (standard input)" : input.what;
}

Failure clash(const CommandFiles& files, const std::string& message) {
  return Failure::badInput(
      fmt::format("spindrel-sandbox {}: {}; an output never replaces an input", commandName(files.command), message));
}

}  // namespace

CommandFiles commandFiles(const TraceOptions& o) {
  return namedFiles(Command::Trace, {{"the scenario", o.scenarioPath}, moduleFile(o.modulePath)}, {});
}

CommandFiles commandFiles(const RenderOptions& o) {
  CommandFiles out = namedFiles(
      Command::Render, {{"the scenario", o.scenarioPath}, {"--config", o.configPath}, moduleFile(o.modulePath)}, {});
  out.outputFolder = NamedFile{"--out", o.outDir};
  out.writesInFolder = isRenderFileName;
  return out;
}

CommandFiles commandFiles(const PanelOptions& o) {
  return namedFiles(Command::Panel, {{"--config", o.configPath}, moduleFile(o.modulePath)}, {{"--out", o.outPath}});
}

CommandFiles commandFiles(const LiveOptions& o) {
  CommandFiles out =
      namedFiles(Command::Live,
                 {{"the scenario", o.scenarioPath},
                  {"--config", o.configPath},
                  moduleFile(o.modulePath),
                  {"--input", o.inputPath},
                  {"--build-status", o.buildStatus}},
                 {{"--save", o.savePath}, {"--screenshot", o.screenshotPath}, {"--record", o.recordPath}});
  // Lets --save be the same file as --config without a clash; any other output onto --config is
  // still refused.
  out.roundTrip = std::pair<std::string, std::string>{"--save", "--config"};
  return out;
}

Result<void> checkOutputsAreNotInputs(const CommandFiles& files) {
  std::vector<std::pair<const NamedFile*, FileId>> inputs;
  for (const NamedFile& input : files.inputs)
    if (const auto id = regularFileId(input.path, STDIN_FILENO)) inputs.emplace_back(&input, *id);
  // With no regular-file input nothing can clash; missing inputs are skipped here and left to the
  // command.
  if (inputs.empty()) return {};
  // Finds the first input with identity `id`, skipping the round-trip pair: live --save a.cfg
  // --config a.cfg finds nothing here.
  auto inputAt = [&](const FileId& id, const NamedFile& output) -> const NamedFile* {
    for (const auto& [input, inputId] : inputs)
      if (inputId == id &&
          !(files.roundTrip && files.roundTrip->first == output.what && files.roundTrip->second == input->what))
        return input;
    return nullptr;
  };

  std::vector<NamedFile> outputs = files.outputs;
  if (files.outputFolder) outputs.push_back(*files.outputFolder);  // a file where the folder should be
  for (const NamedFile& output : outputs) {
    const auto id = regularFileId(output.path, STDOUT_FILENO);
    if (!id) continue;
    const NamedFile* input = inputAt(*id, output);
    if (input == nullptr) continue;
    // When standard output is the clashing output, the input's path names the shared file; if both
    // paths are "-", there is no name to show.
    const std::string& named = output.path != "-" ? output.path : input->path;
    if (named == "-") return clash(files, fmt::format("{} and {} are one file", output.what, shownInput(*input)));
    return clash(
        files, fmt::format("{} and {} name the same file '{}'", output.what, shownInput(*input), printableText(named)));
  }

  if (!files.outputFolder || !files.writesInFolder) return {};
  // The folder's own files that the run would replace or remove, symlinks followed as the run follows them.
  const NamedFile& folder = *files.outputFolder;
  std::error_code ec;
  // A folder that does not exist yet, or is not a directory, has nothing to replace.
  if (!fs::is_directory(folder.path, ec)) return {};
  // A listing error ends the scan without failing the command.
  for (fs::directory_iterator entry(folder.path, ec), end; !ec && entry != end; entry.increment(ec)) {
    const std::string name = entry->path().filename().string();
    if (!files.writesInFolder(name)) continue;
    const auto id = regularFileId(entry->path().string(), -1);
    if (!id) continue;
    if (const NamedFile* input = inputAt(*id, folder))
      return clash(files, fmt::format("{} '{}' would replace its '{}', the same file as {}", folder.what,
                                      printableText(folder.path), printableText(name), shownInput(*input)));
  }
  return {};
}

}  // namespace sandbox
