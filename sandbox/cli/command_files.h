// The files one run of a command reads and writes, and the check, before any work, that no output is
// one of its inputs, compared by identity (device and inode: symlinks, hard links and redirected
// standard streams included), so that `panel --config p.cfg --out p.cfg` never replaces the config.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sandbox/cli/command_options.h"
#include "sandbox/core/result.h"
#include "sandbox/live/live_options.h"
#include "sandbox/render/render_options.h"

namespace sandbox {

struct NamedFile {
  std::string what;  // "--config", "the scenario", "standard output"
  std::string path;  // as given; "-": standard input (an input) or standard output (an output)
};

struct CommandFiles {
  Command command = Command::Trace;
  std::vector<NamedFile> inputs;   // read before the outputs are written
  std::vector<NamedFile> outputs;  // each replaced whole
  // render's --out: the folder, and the files in it the run replaces or removes, picked by name.
  std::optional<NamedFile> outputFolder;
  std::function<bool(const std::string&)> writesInFolder;
  // The one output that may be an input: live's --save onto its --config, merged into it.
  std::optional<std::pair<std::string, std::string>> roundTrip;  // the output's `what`, the input's
};

CommandFiles commandFiles(const TraceOptions& options);
CommandFiles commandFiles(const RenderOptions& options);
CommandFiles commandFiles(const PanelOptions& options);
CommandFiles commandFiles(const LiveOptions& options);

// Refuses an output that is an input: "spindrel-sandbox panel: --out and --config name the same file
// 'p.cfg'; an output never replaces an input". Missing inputs are left to the command's own checks.
Result<void> checkOutputsAreNotInputs(const CommandFiles& files);

}  // namespace sandbox
