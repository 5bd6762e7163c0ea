// A plugin whose module can be swapped for a rebuilt one while the host runs, as the host's "plugin
// reload" does: every load goes through a private copy of the module file, so that a build can
// rewrite the file at any time, and the values someone set survive the swap.
//
// A swap first copies the file, checks the copy as the loader does, opens it and checks its
// descriptor; only then is the running plugin unloaded as the host unloads one (its onUnload, its
// drawable, deleteMe, the module closed, its console variables forgotten) and the new one loaded.
// A variable someone set keeps its value; one nobody set takes the new module's default.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sandbox/host/module_loader.h"
#include "sandbox/host/result.h"
#include "sandbox/host/sandbox_host.h"

namespace sandbox {

// A file as it is now, to tell a rewritten file from one left alone.
struct FileStamp {
  bool exists = false;
  std::uintmax_t size = 0;                        // bytes
  std::filesystem::file_time_type modified = {};  // last write
  bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const std::string& path);

// A folder of this process's own under the system's temporary folder, holding the private copies of
// module files; it goes, with whatever is left in it, when the object does. Making one removes those
// of processes that no longer run (killed before they could remove theirs).
class ModuleCopies {
 public:
  // Makes the folder ("spindrel-modules-<process id>"); an environment failure when it cannot, or
  // when the temporary folder is on a noexec mount (the line says so and names TMPDIR).
  static Result<std::unique_ptr<ModuleCopies>> create();
  ~ModuleCopies();
  ModuleCopies(const ModuleCopies&) = delete;
  ModuleCopies& operator=(const ModuleCopies&) = delete;

  // Copies the file at `path` under a name not used before in this folder; the path of the copy and
  // the file's stamp as it was copied. A file that changed while it was copied is not taken; a full
  // temporary folder is told as "no space left", naming it.
  Result<std::pair<std::string, FileStamp>> copy(const std::string& path);
  const std::filesystem::path& folder() const { return folder_; }

 private:
  explicit ModuleCopies(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::filesystem::path folder_;
  int copies_ = 0;
};

class ReloadablePlugin {
 public:
  // Loads the plugin from a private copy of the module file at `path` (see LoadedPlugin::load for
  // the failures; they name `path`, never the copy).
  static Result<std::unique_ptr<ReloadablePlugin>> load(const std::string& path, SandboxHost& host);
  ~ReloadablePlugin();
  ReloadablePlugin(const ReloadablePlugin&) = delete;
  ReloadablePlugin& operator=(const ReloadablePlugin&) = delete;

  // Swaps in the module file as it is now, or loads it when no plugin runs. A file that fails its
  // checks leaves the running plugin as it was. After the unload, a failing load leaves no plugin
  // running; the values someone set wait for the next load. An onUnload that throws is reported, but
  // the plugin is unloaded and the new one loaded all the same.
  Result<void> reload();
  // Unloads the running plugin, keeping the values someone set for the next load; nothing when none
  // runs. An onUnload that throws is reported; the plugin is unloaded all the same.
  Result<void> unload();

  // The running plugin, or null.
  LoadedPlugin* plugin() const { return plugin_.get(); }
  const std::string& path() const { return path_; }
  // The module file as it was when the running (or last) plugin was copied from it.
  const FileStamp& loadedStamp() const { return loadedStamp_; }
  // Kept values the last load's plugin refused (a variable that changed from number to colour, ...),
  // one line each; they take that plugin's default.
  const std::vector<std::string>& refusedValues() const { return refused_; }
  // The private copy the running plugin was loaded from; empty when none runs.
  const std::string& copyPath() const { return copyPath_; }

 private:
  ReloadablePlugin(std::string path, SandboxHost& host, std::unique_ptr<ModuleCopies> copies)
      : path_(std::move(path)), host_(host), copies_(std::move(copies)) {}

  // A module copied, checked and open, with its descriptor checked: nothing of it has run yet
  // beyond its static initialisation.
  struct Staged {
    std::string copyPath;
    FileStamp stamp;
    std::unique_ptr<ModuleLibrary> library;
  };
  Result<Staged> stage();
  Result<void> start(Staged staged);
  // A failure about the copy, told about the module file.
  Failure aboutFile(Failure failure, const std::string& copyPath) const;

  std::string path_;
  SandboxHost& host_;
  std::unique_ptr<ModuleCopies> copies_;
  std::unique_ptr<LoadedPlugin> plugin_;
  std::string copyPath_;
  FileStamp loadedStamp_;
  std::size_t hostVariables_ = 0;  // variables the host had before the plugin registered its own
  std::vector<std::pair<std::string, std::string>> kept_;  // name, value text: set by someone
  std::vector<std::string> refused_;
};

}  // namespace sandbox
