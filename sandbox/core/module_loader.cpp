/*
 * Opens a module file with the platform loader, checks its exported descriptor and runs a plugin's
 * life in it. ModuleLibrary::open resolves the path, checks the file's headers unless the source
 * says they were already checked, and then loads it. pluginExports validates the "exports"
 * descriptor, and LoadedPlugin::load calls the factory, fills the references and calls onLoad.
 * unload reverses this: onUnload, drawables, deleteMe, then closing the module. A failure before
 * the loader accepts the file is bad input, a loader refusal is an environment failure, and
 * anything after that is bad input again.
 */
#include "sandbox/core/module_loader.h"

#include <fmt/format.h>
#include <cstdlib>
#include <exception>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "sandbox/core/module_file.h"
#include "sandbox/core/plugin_call.h"
#include "sandbox/core/shown_text.h"

namespace sandbox {

// A plain path becomes a source with no shown name and checked false, so its headers are always
// checked and messages name the resolved path.
Result<std::unique_ptr<ModuleLibrary>> ModuleLibrary::open(const std::string& given) {
  return open(ModuleSource{given, {}, false});
}

Result<std::unique_ptr<ModuleLibrary>> ModuleLibrary::open(const ModuleSource& source) {
  // Always the file named, never a search of the loader's library path; and only once its headers
  // show the loader will not read past its end.
  const std::string path = modulePathArgument(source.path);
  // With an empty shownPath, messages name the resolved path, e.g. "./spindrel.so" for a given
  // "spindrel.so".
  const std::string shown = source.shownPath.empty() ? path : source.shownPath;
  if (!source.checked)
    if (auto checked = checkModuleFile(path); !checked) return checked.failure();
      // From here on a refusal is the environment's: a checked file the loader still refuses (a missing
      // library, memory).
#if defined(_WIN32)
  HMODULE handle = LoadLibraryA(path.c_str());
  if (handle == nullptr) {
    return Failure::environment(
        fmt::format("{}: cannot load module (Windows error {})", printableText(shown), GetLastError()));
  }
  return std::unique_ptr<ModuleLibrary>(new ModuleLibrary(reinterpret_cast<void*>(handle), shown));
#else
  // RTLD_NOW resolves every symbol now, so a missing library symbol fails here rather than at a
  // later call; RTLD_LOCAL keeps the module's symbols out of the global namespace.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // The loader's own line starts with the file it opened, which may be a copy: the shown name leads.
    const char* error = dlerror();
    std::string why = error != nullptr ? error : "unknown reason";
    // Strips the leading "<path>: ", e.g. "./1-x.so: undefined symbol: f" becomes "undefined
    // symbol: f", so only the shown name leads the line.
    if (why.rfind(path + ": ", 0) == 0) why.erase(0, path.size() + 2);
    return Failure::environment(fmt::format("{}: cannot load module ({})", printableText(shown), printableText(why)));
  }
  return std::unique_ptr<ModuleLibrary>(new ModuleLibrary(handle, shown));
#endif
}

// close is a no-op on a null handle, so an explicit close followed by destruction frees the module
// once.
ModuleLibrary::~ModuleLibrary() { close(); }

void* ModuleLibrary::symbol(const char* name) const {
  // After close, lookups give null instead of querying a freed handle.
  if (handle_ == nullptr) return nullptr;
#if defined(_WIN32)
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
#else
  return dlsym(handle_, name);
#endif
}

void ModuleLibrary::close() {
  if (handle_ == nullptr) return;
#if defined(_WIN32)
  FreeLibrary(reinterpret_cast<HMODULE>(handle_));
#else
  dlclose(handle_);
#endif
  // Nulling the handle makes later close calls and symbol lookups harmless.
  handle_ = nullptr;
}

namespace {

// Descriptor strings may be null; building a std::string from a null pointer is undefined, so they
// become empty.
std::string textOrEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

// The checks run in order and the first failure is reported; the returned pointer lies in the
// module's memory and is valid only while the library stays open.
Result<const BakkesMod::Plugin::PluginInfo*> pluginExports(const ModuleLibrary& library) {
  const std::string path = printableText(library.path());
  const auto* exports = static_cast<const BakkesMod::Plugin::PluginInfo*>(library.symbol("exports"));
  if (exports == nullptr) {
    return Failure::badInput(fmt::format("{}: not a plugin module (no 'exports' descriptor)", path));
  }
  if (exports->apiBuildVersion != BAKKESMOD_PLUGIN_API_VERSION) {
    return Failure::badInput(fmt::format("{}: plugin built for host interface version {}, this host speaks {}", path,
                                         exports->apiBuildVersion, BAKKESMOD_PLUGIN_API_VERSION));
  }
  if (exports->pluginType != static_cast<unsigned long>(PLUGINTYPE_FREEPLAY)) {
    return Failure::badInput(fmt::format("{}: unsupported plugin type {} (expected {})", path, exports->pluginType,
                                         static_cast<unsigned long>(PLUGINTYPE_FREEPLAY)));
  }
  if (exports->initializeFunc == nullptr || exports->delFunc == nullptr) {
    return Failure::badInput(fmt::format("{}: descriptor has no factory or teardown function", path));
  }
  return exports;
}

Result<std::unique_ptr<LoadedPlugin>> LoadedPlugin::load(const std::string& givenPath, SandboxHost& host) {
  return load(ModuleSource{givenPath, {}, false}, host);
}

Result<std::unique_ptr<LoadedPlugin>> LoadedPlugin::load(const ModuleSource& source, SandboxHost& host) {
  auto opened = ModuleLibrary::open(source);
  if (!opened) return opened.failure();
  std::unique_ptr<ModuleLibrary> library = std::move(*opened);
  // From here on the module itself is wrong.
  const std::string path = printableText(library->path());
  auto checked = pluginExports(*library);
  if (!checked) return checked.failure();
  const BakkesMod::Plugin::PluginInfo* exports = *checked;

  // The descriptor is copied because `exports` points into the module, which goes when the library
  // closes.
  std::unique_ptr<LoadedPlugin> loaded(new LoadedPlugin(host, std::move(library)));
  loaded->exports_ = exports;
  loaded->descriptor_ = DescriptorCopy{
      exports->apiBuildVersion,         textOrEmpty(exports->fileName),      textOrEmpty(exports->className),
      textOrEmpty(exports->pluginName), textOrEmpty(exports->pluginVersion), static_cast<int>(exports->pluginType)};

  // The factory hands out the address of the module's shared reference; the object's plugin base
  // sits at its first byte, so the reference can be read as one to the base.
  host.setModuleName(path);
  std::uintptr_t address = 0;
  // When getPlugin throws, deleteMe still runs, and its own failure is dropped so that getPlugin's
  // exception is the one reported.
  if (auto made = callPlugin(path, "getPlugin", [&] { address = exports->initializeFunc(); }); !made) {
    (void)callPlugin(path, "deleteMe", exports->delFunc);
    return made.failure();
  }
  auto* instance = reinterpret_cast<std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>*>(address);
  // This rejects both a null address and a shared reference that holds no object.
  if (instance == nullptr || !*instance) {
    (void)callPlugin(path, "deleteMe", exports->delFunc);
    return Failure::badInput(fmt::format("{}: getPlugin gave no plugin object", path));
  }
  loaded->plugin_ = instance->get();
  // Both references are set before onLoad, the first plugin code that can use them.
  loaded->plugin_->cvarManager = host.makeCvarManager();
  loaded->plugin_->gameWrapper = host.makeGameWrapper();
  if (auto done = callPlugin(path, "onLoad", [&] { loaded->plugin_->onLoad(); }); !done) {
    // On failure loaded_ stays false, so destroying `loaded` skips unload; the library's own
    // destructor still closes the module after deleteMe.
    host.clearDrawables();
    (void)callPlugin(path, "deleteMe", exports->delFunc);
    return done.failure();
  }
  loaded->loaded_ = true;
  return loaded;
}

LoadedPlugin::~LoadedPlugin() { (void)unload(); }

Result<void> LoadedPlugin::unload() {
  if (!loaded_) return {};
  // Cleared first, so a second unload or the destructor does nothing.
  loaded_ = false;
  const std::string path = printableText(library_->path());
  Result<void> unloaded = callPlugin(path, "onUnload", [this] { plugin_->onUnload(); });
  // The drawables hold code of the module: they go before the module does.
  host_.clearDrawables();
  Result<void> deleted = callPlugin(path, "deleteMe", exports_->delFunc);
  plugin_ = nullptr;
  // Closing comes last because onUnload, the drawables and deleteMe all need the module's code.
  library_->close();
  // The onUnload failure wins; deleteMe's failure is returned only when onUnload succeeded.
  return !unloaded ? unloaded : deleted;
}

BakkesMod::Plugin::PluginSettingsWindow* LoadedPlugin::settingsWindow() const {
  // This gives null when the plugin object does not derive from PluginSettingsWindow, or after
  // unload has cleared plugin_.
  return dynamic_cast<BakkesMod::Plugin::PluginSettingsWindow*>(plugin_);
}

std::string defaultModulePath() {
  // An empty SPINDREL_MODULE is ignored; after it come the build's path and then the platform
  // default.
  if (const char* fromEnvironment = std::getenv("SPINDREL_MODULE"); fromEnvironment != nullptr && *fromEnvironment)
    return fromEnvironment;
#if defined(SPINDREL_MODULE_PATH)
  return SPINDREL_MODULE_PATH;
#elif defined(_WIN32)
  return "spindrel.dll";
#else
  return "./spindrel.so";
#endif
}

}  // namespace sandbox
