// The files one run of a command reads and the files it writes, and the check, before any work, that
// no output is one of its inputs: `panel --config p.cfg --out p.cfg` would otherwise print "wrote"
// over the player's config.
//
// Files are compared by identity (device and inode, symlinks followed), so that "./p.cfg", a symlink
// to it and a hard link of it are all the same file. Standard output redirected into a file counts as
// an output of every command, and standard input read from a file as the input that reads "-". Only
// regular files are compared: anything else is refused or taken as a stream further on.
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

// A file given to a command, with what names it in messages.
struct NamedFile {
  std::string what;  // "--config", "the scenario", "standard output"
  std::string path;  // as given; "-": standard input (an input) or standard output (an output)
};

struct CommandFiles {
  Command command = Command::Trace;
  std::vector<NamedFile> inputs;   // read before the outputs are written
  std::vector<NamedFile> outputs;  // each replaced whole
  // render's --out: the folder itself, and the files in it that `writesInFolder` picks by name,
  // which the run replaces (or removes, as an earlier render's frames beyond the new count).
  std::optional<NamedFile> outputFolder;
  std::function<bool(const std::string&)> writesInFolder;
  // The one output that may be an input: live's --save onto its --config, merged into it.
  std::optional<std::pair<std::string, std::string>> roundTrip;  // the output's `what`, the input's
};

CommandFiles commandFiles(const TraceOptions& options);
CommandFiles commandFiles(const RenderOptions& options);
CommandFiles commandFiles(const PanelOptions& options);
CommandFiles commandFiles(const LiveOptions& options);

// Refuses (bad input) an output that is one of the inputs, naming both and the file:
// "spindrel-sandbox panel: --out and --config name the same file 'p.cfg'; an output never replaces
// an input". Inputs that do not exist yet are left to the command's own checks.
Result<void> checkOutputsAreNotInputs(const CommandFiles& files);

}  // namespace sandbox
