// Loads a plugin module as the host does: platform loader, descriptor check, factory, references, load hook.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bakkesmod/plugin/PluginSettingsWindow.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "sandbox/core/result.h"
#include "sandbox/core/sandbox_host.h"

namespace sandbox {

// The descriptor's fields, copied out of the module so they outlive it.
struct DescriptorCopy {
  int apiBuildVersion = 0;
  std::string fileName;
  std::string className;
  std::string pluginName;
  std::string pluginVersion;
  int pluginType = 0;
};

// A module file to open, and how messages name it.
struct ModuleSource {
  std::string path;       // the file to open; a bare name is the file in the current folder
  std::string shownPath;  // the file messages name (the one the author built, `path` being a copy); empty: `path`
  // Its bytes were checked as checkModuleFile checks them while they were written (a private copy,
  // live/module_copies.h): the file is opened by the system loader alone, not read once more before.
  bool checked = false;
};

// A module opened with the platform loader; closed on destruction (or by close()).
class ModuleLibrary {
 public:
  // Opens `path`, or fails with one line naming the file: BadInput for a file that is missing or no
  // module of this platform (see module_file.h), Environment when the system loader refuses a
  // checked file.
  static Result<std::unique_ptr<ModuleLibrary>> open(const std::string& path);
  // The same for `source`; every line names its shown path.
  static Result<std::unique_ptr<ModuleLibrary>> open(const ModuleSource& source);
  ~ModuleLibrary();
  ModuleLibrary(const ModuleLibrary&) = delete;
  ModuleLibrary& operator=(const ModuleLibrary&) = delete;

  // Address of an exported symbol, or null.
  void* symbol(const char* name) const;
  // Frees the module now (module teardown runs here).
  void close();
  // The module file as messages name it.
  const std::string& path() const { return path_; }

 private:
  ModuleLibrary(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  void* handle_;
  std::string path_;
};

// The module's descriptor, checked as LoadedPlugin::load checks it (interface version 95, plugin
// type 1, factory and teardown present); a failure is bad input, one line naming the module.
Result<const BakkesMod::Plugin::PluginInfo*> pluginExports(const ModuleLibrary& library);

// A plugin loaded into a SandboxHost: from getPlugin and onLoad to onUnload, deleteMe and module teardown.
class LoadedPlugin {
 public:
  // Opens the module, checks its descriptor (interface version 95, plugin type 1, factory and
  // teardown present), calls getPlugin, fills both references and calls onLoad. Any failure,
  // including an exception out of getPlugin or onLoad (plugin_call.h), is one line naming the
  // module, which is then closed: an environment failure when the system loader refuses a checked
  // file, bad input otherwise.
  // `path` is always a path: a bare name is the file in the current folder.
  static Result<std::unique_ptr<LoadedPlugin>> load(const std::string& path, SandboxHost& host);
  // The same for `source`; every line names its shown path.
  static Result<std::unique_ptr<LoadedPlugin>> load(const ModuleSource& source, SandboxHost& host);
  // Unloads if still loaded, whatever the hooks throw.
  ~LoadedPlugin();
  LoadedPlugin(const LoadedPlugin&) = delete;
  LoadedPlugin& operator=(const LoadedPlugin&) = delete;

  // onUnload, forget the drawables, deleteMe, free the module. Every step is taken even when a hook
  // throws; the failure is the first hook's exception.
  Result<void> unload();

  const DescriptorCopy& descriptor() const { return descriptor_; }
  BakkesMod::Plugin::BakkesModPlugin* plugin() const { return plugin_; }
  // The plugin's settings-window side, or null if it has none.
  BakkesMod::Plugin::PluginSettingsWindow* settingsWindow() const;
  ModuleLibrary& library() { return *library_; }

 private:
  LoadedPlugin(SandboxHost& host, std::unique_ptr<ModuleLibrary> library) : host_(host), library_(std::move(library)) {}
  SandboxHost& host_;
  std::unique_ptr<ModuleLibrary> library_;
  DescriptorCopy descriptor_;
  const BakkesMod::Plugin::PluginInfo* exports_ = nullptr;
  BakkesMod::Plugin::BakkesModPlugin* plugin_ = nullptr;
  bool loaded_ = false;
};

// The module path used when none is given: $SPINDREL_MODULE if set, else where the build put it.
std::string defaultModulePath();

}  // namespace sandbox
