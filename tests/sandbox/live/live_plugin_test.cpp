// The live window's plugin without a window: the module in a plugin host process of its own, the
// private copies, the checks that come before any unload, the watch on the module file on a clock of
// the test's own, and the player's values carried from one child to the next, through modules that
// lack some of them or fail in their own code.
#include "sandbox/live/live_plugin.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sandbox/core/module_loader.h"
#include "sandbox/core/plugin_variables.h"
#include "tests/support/command_run.h"

namespace {

namespace fs = std::filesystem;

using spindrel_test::readFile;
using spindrel_test::writeFile;

std::vector<std::string> filesIn(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
  return out;
}

// An environment variable set for one scope: the children started meanwhile see it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
  ~ScopedEnv() { unsetenv(name_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
};

// What the system tells of the files in a folder, by name: every open, and every close of a file
// opened for reading only or for writing. It sees every process, the plugin host process included.
class FolderWatch {
 public:
  struct Counts {
    int opens = 0;
    int readCloses = 0;
    int writeCloses = 0;
    bool operator==(const Counts&) const = default;
  };
  explicit FolderWatch(const fs::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_GE(::inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CLOSE_NOWRITE | IN_CLOSE_WRITE), 0);
  }
  ~FolderWatch() { ::close(fd_); }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Everything told since the watch began.
  std::map<std::string, Counts> counts() {
    alignas(inotify_event) char buffer[1 << 16];
    for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;)
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0) {
          Counts& c = counts_[event->name];
          c.opens += (event->mask & IN_OPEN) != 0;
          c.readCloses += (event->mask & IN_CLOSE_NOWRITE) != 0;
          c.writeCloses += (event->mask & IN_CLOSE_WRITE) != 0;
        }
        at += ssize_t(sizeof(inotify_event) + event->len);
      }
    return counts_;
  }

 private:
  int fd_;
  std::map<std::string, Counts> counts_;
};

class LivePluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) / ("live_plugin_test_" + std::to_string(::getpid()) + "_" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    module_ = (dir_ / "spindrel.so").string();
    use(sandbox::defaultModulePath());
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The module file becomes a copy of `file`, as a build rewrites it.
  void use(const std::string& file) const { fs::copy_file(file, module_, fs::copy_options::overwrite_existing); }

  std::unique_ptr<sandbox::LivePlugin> load() {
    sandbox::LivePluginOptions options;
    options.path = module_;
    // The hang cases wait this long; a start on a loaded machine may take half of it.
    options.process.hookTimeout = std::chrono::milliseconds(1000);
    auto loaded = sandbox::LivePlugin::load(options, messages_, t0_);
    EXPECT_TRUE(loaded) << loaded.error();
    return loaded ? std::move(*loaded) : nullptr;
  }
  static std::string text(const sandbox::LivePlugin& plugin, const char* name) {
    const auto* var = plugin.cvars().find(name);
    return var != nullptr ? var->text : "(none)";
  }
  // Runs console lines in the running child, as the window's console line does.
  void type(sandbox::LivePlugin& plugin, std::initializer_list<const char*> lines) const {
    ASSERT_TRUE(plugin.running());
    for (const char* line : lines) ASSERT_TRUE(plugin.runLine(line, t0_)) << line;
  }
  static std::string lastLine(const sandbox::LivePlugin& plugin) {
    return plugin.lines().empty() ? "(none)" : plugin.lines().back();
  }

  fs::path dir_;
  std::string module_;
  sandbox::LiveMessages messages_;
  const sandbox::LiveClock::time_point t0_ = sandbox::LiveClock::time_point{} + std::chrono::hours(1);
};

// The player's values survive a module that registers only one of the variables and come back with
// the real module; a value nobody set takes each module's default; one the new module refuses is
// said and waits; each swap leaves one copy, and the folder goes with the object.
TEST_F(LivePluginTest, ThePlayersValuesComeBackThroughAModuleThatLacksThem) {
  auto plugin = load();
  ASSERT_TRUE(plugin);
  const fs::path copies = fs::path(plugin->copyPath()).parent_path();
  EXPECT_EQ(copies.filename().string().rfind("spindrel-modules-", 0), 0u);
  EXPECT_EQ(filesIn(copies), std::vector<std::string>{"1-spindrel.so"});
  EXPECT_EQ(readFile(plugin->copyPath()), readFile(module_));
  EXPECT_EQ(plugin->cvars().all().size(), 25u);
  type(*plugin, {"qdr_ar2_l #00FF00", "qdr_segmentoffset 60"});

  {
    ScopedEnv only("RELOAD_TEST_PLUGIN_ONLY_SEGMENTNUM", "1");
    use(RELOAD_TEST_PLUGIN);
    plugin->reload(t0_);
  }
  ASSERT_TRUE(plugin->running());
  EXPECT_EQ(lastLine(*plugin).rfind("reloaded " + module_ + " (written ", 0), 0u) << lastLine(*plugin);
  EXPECT_EQ(plugin->pluginName(), "Reload test plugin");
  ASSERT_EQ(plugin->cvars().all().size(), 1u);
  EXPECT_EQ(text(*plugin, "qdr_segmentnum"), "9");                        // nobody set it: this module's default
  EXPECT_EQ(filesIn(copies), std::vector<std::string>{"2-spindrel.so"});  // the old copy went with its child

  use(sandbox::defaultModulePath());
  plugin->reload(t0_);
  EXPECT_EQ(text(*plugin, "qdr_ar2_l"), "#00FF00");
  EXPECT_EQ(text(*plugin, "qdr_segmentoffset"), "60");
  // The real plugin's default again.
  EXPECT_EQ(text(*plugin, "qdr_segmentnum"), sandbox::findPluginVariable(sandbox::cvar::kSegmentNum)->defaultValue);
  EXPECT_TRUE(plugin->cvars().find("qdr_ar2_l")->set);
  EXPECT_FALSE(plugin->cvars().find("qdr_segmentnum")->set);
  const std::size_t said = plugin->lines().size();

  // The full test module has qdr_segmentoffset as a colour: the kept number is refused and waits.
  use(RELOAD_TEST_PLUGIN);
  plugin->reload(t0_);
  ASSERT_EQ(plugin->lines().size(), said + 2);
  EXPECT_EQ(lastLine(*plugin),
            "qdr_segmentoffset: kept value not taken, the default stays: '60' is not a colour for qdr_segmentoffset "
            "(use #RRGGBB, #RRGGBBAA or (R, G, B, A))");
  EXPECT_EQ(text(*plugin, "qdr_segmentoffset"), "#010203");
  EXPECT_EQ(text(*plugin, "qdr_ar2_l"), "#00FF00");
  use(sandbox::defaultModulePath());
  plugin->reload(t0_);
  EXPECT_EQ(text(*plugin, "qdr_segmentoffset"), "60");

  plugin.reset();
  EXPECT_FALSE(fs::exists(copies));
}

// Whatever is wrong with the file is found before anything is unloaded: one line naming the module
// file (never the copy), the running child untouched, no copy left behind.
TEST_F(LivePluginTest, FileThatFailsItsChecksLeavesTheRunningPlugin) {
  auto plugin = load();
  ASSERT_TRUE(plugin);
  type(*plugin, {"qdr_segmentnum 6"});
  const std::string real = readFile(module_);
  const std::string copy = plugin->copyPath();
  const fs::path copies = fs::path(copy).parent_path();
  struct Case {
    const char* name;
    std::string bytes;  // empty: no file at all
    std::string error;  // its start
  };
  const Case cases[] = {
      {"missing", "", module_ + ": "},
      {"text", "not a module", module_ + ": not a module this host can load: not an ELF file (no ELF header)"},
      {"first half", real.substr(0, real.size() / 2), module_ + ": not a module this host can load: truncated: "},
      {"all but the last byte", real.substr(0, real.size() - 1),
       module_ + ": not a module this host can load: truncated: the section headers end past the file's"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.bytes.empty())
      fs::remove(module_);
    else
      writeFile(module_, c.bytes);
    plugin->reload(t0_);
    EXPECT_EQ(lastLine(*plugin).rfind(c.error, 0), 0u) << lastLine(*plugin);
    EXPECT_EQ(lastLine(*plugin).find(copies.string()), std::string::npos) << lastLine(*plugin);
    EXPECT_EQ(plugin->copyPath(), copy);  // the same child runs
    EXPECT_EQ(filesIn(copies), std::vector<std::string>{fs::path(copy).filename().string()});
    EXPECT_TRUE(plugin->running());
    EXPECT_EQ(text(*plugin, "qdr_segmentnum"), "6");
    EXPECT_FALSE(plugin->stopped());
  }
}

// The first load fails as the loader does, in this process (the file's check) or in the plugin host
// process (the module's descriptor), each line naming the module file, never its copy.
TEST_F(LivePluginTest, FirstLoadFailsAsTheLoaderDoes) {
  Dl_info libm{};
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(static_cast<double (*)(double)>(&::cos)), &libm), 0);
  const struct {
    const char* label;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"text", "not a module", module_ + ": not a module this host can load: not an ELF file (no ELF header)"},
      {"a shared object that is no plugin", readFile(libm.dli_fname),
       module_ + ": not a plugin module (no 'exports' descriptor)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    writeFile(module_, c.bytes);
    sandbox::LivePluginOptions options;
    options.path = module_;
    auto loaded = sandbox::LivePlugin::load(options, messages_, t0_);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), c.error);
  }
}

// Plugin code that crashes, aborts, throws or hangs, in onLoad or in its drawable, takes its child
// down, never this process: one line naming the module file and the hook, the plugin stopped with the
// console values as they were, and the next reload starts a fresh child with the player's values.
TEST_F(LivePluginTest, PluginCodeThatFailsStopsItAndTheNextReloadStartsAFreshOne) {
  struct Case {
    const char* fault;  // SPINDREL_TEST_FAULT for the misbehaving module
    bool inLoad;        // the reload fails; else the first frame does
    std::string error;  // what the line holds
  };
  const Case cases[] = {
      {"onLoad:crash", true, "the plugin crashed in onLoad (SIGSEGV)"},
      {"onLoad:abort", true, "the plugin crashed in onLoad (SIGABRT)"},
      {"onLoad", true, "onLoad failed with an exception: onLoad gave up"},
      {"onLoad:hang", true, "the plugin hung in onLoad"},
      {"drawable:crash", false, "(SIGSEGV)"},
      {"drawable:abort", false, "(SIGABRT)"},
      {"drawable:hang", false, "the plugin hung in "},
  };
  auto plugin = load();
  ASSERT_TRUE(plugin);
  type(*plugin, {"qdr_segmentnum 7", "qdr_ar2_enabled 0"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    {
      ScopedEnv fault("SPINDREL_TEST_FAULT", c.fault);
      use(MISBEHAVING_PLUGIN);
      plugin->reload(t0_);
      if (c.inLoad) {
        EXPECT_EQ(lastLine(*plugin).rfind(module_ + ": ", 0), 0u) << lastLine(*plugin);
        EXPECT_NE(lastLine(*plugin).find(c.error), std::string::npos) << lastLine(*plugin);
        EXPECT_FALSE(plugin->running());
        // The values of the plugin that ran before stay in force.
        EXPECT_EQ(text(*plugin, "qdr_segmentnum"), "7");
      } else {
        ASSERT_TRUE(plugin->running()) << lastLine(*plugin);
        EXPECT_EQ(text(*plugin, "qdr_ar2_enabled"), "0");  // the player's value, in this module too
        plugin->drawFrame(sandbox::GameState{}, {}, 0);
        EXPECT_EQ(lastLine(*plugin).rfind(module_ + ": ", 0), 0u) << lastLine(*plugin);
        EXPECT_NE(lastLine(*plugin).find(c.error), std::string::npos) << lastLine(*plugin);
        EXPECT_NE(lastLine(*plugin).find("at frame 0"), std::string::npos) << lastLine(*plugin);
        EXPECT_FALSE(plugin->running());
        EXPECT_EQ(text(*plugin, "qdr_ar2_enabled"), "0");  // the dead child's table stays
        // Said once until the next load.
        const std::size_t said = plugin->lines().size();
        plugin->drawFrame(sandbox::GameState{}, {}, 1);
        EXPECT_EQ(plugin->lines().size(), said);
      }
      EXPECT_TRUE(plugin->stopped());
    }
    use(sandbox::defaultModulePath());
    plugin->reload(t0_);
    EXPECT_FALSE(plugin->stopped());
    ASSERT_TRUE(plugin->running());
    EXPECT_EQ(text(*plugin, "qdr_segmentnum"), "7");
    EXPECT_EQ(text(*plugin, "qdr_ar2_enabled"), "0");
    const std::size_t said = plugin->lines().size();
    plugin->drawFrame(sandbox::GameState{}, {}, 0);
    EXPECT_TRUE(plugin->running());
    EXPECT_EQ(plugin->lines().size(), said);
  }
}

// A reload reads the module file once (copying it, the copy's bytes checked as they are written),
// writes the copy once, and the plugin host process opens the copy once, with the system loader.
TEST_F(LivePluginTest, AReloadReadsTheFileOnceAndOpensItsCopyOnce) {
  auto plugin = load();
  ASSERT_TRUE(plugin);
  const fs::path copies = fs::path(plugin->copyPath()).parent_path();
  FolderWatch built(dir_);
  FolderWatch copied(copies);
  plugin->reload(t0_);
  ASSERT_TRUE(plugin->running());
  EXPECT_EQ(fs::path(plugin->copyPath()).filename(), "2-spindrel.so");
  const auto file = built.counts();
  const auto copy = copied.counts();
  EXPECT_EQ(file.at("spindrel.so"), (FolderWatch::Counts{1, 1, 0}));
  // Written once, and opened once more: by the loader, whose mapping keeps it open meanwhile.
  const FolderWatch::Counts& fresh = copy.at("2-spindrel.so");
  EXPECT_EQ(fresh.opens, 2);
  EXPECT_EQ(fresh.writeCloses, 1);
  EXPECT_EQ(fresh.readCloses, 0);
  // The copy before it is closed as its module is unloaded, and never opened again.
  EXPECT_EQ(copy.count("1-spindrel.so") == 0 ? 0 : copy.at("1-spindrel.so").opens, 0);
  plugin->drawFrame(sandbox::GameState{}, {}, 0);
  EXPECT_TRUE(plugin->running());
}

// An onUnload that throws is said, and the swap goes on; so is one as the plugin is unloaded for good.
TEST_F(LivePluginTest, AThrowingOnUnloadIsSaidAndTheSwapGoesOn) {
  use(MISBEHAVING_PLUGIN);
  ScopedEnv fault("SPINDREL_TEST_FAULT", "onUnload");  // the child reads it as it starts
  auto plugin = load();
  ASSERT_TRUE(plugin);
  const std::string before = plugin->copyPath();
  plugin->reload(t0_);
  const std::string said = module_ + ": onUnload failed with an exception: onUnload gave up; unloaded all the same";
  EXPECT_EQ(lastLine(*plugin), said);
  ASSERT_TRUE(plugin->running());
  EXPECT_NE(plugin->copyPath(), before);
  EXPECT_FALSE(fs::exists(before));
  const auto unloaded = plugin->unload();
  ASSERT_FALSE(unloaded);
  EXPECT_EQ(unloaded.error(), said);
  EXPECT_FALSE(plugin->running());
  EXPECT_FALSE(plugin->stopped());
}

// A rewritten module file is taken once it has stayed the same for the quiet period, on the clock the
// caller gives; a missing file is waited for; a file reloaded on demand is not taken again.
TEST_F(LivePluginTest, TheWatchTakesAChangedFileOnceItHasSettled) {
  auto plugin = load();
  ASSERT_TRUE(plugin);
  const std::string real = readFile(module_);
  const std::string half = real.substr(0, real.size() / 2);
  const struct {
    int at;             // ms after the load
    const char* write;  // "half", "whole", "remove" or "" (left alone), before the poll
    bool settled;
    const char* why;
  } steps[] = {
      {0, "", false, "the file in use"},
      {5000, "", false, "unchanged for long: still the file in use"},
      {5001, "half", false, "changed: the quiet period starts"},
      {5300, "", false, "299 ms since the change"},
      {5301, "", true, "300 ms since the change"},
      {5302, "", false, "taken already"},
      {6000, "whole", false, "changed again"},
      {6200, "remove", false, "gone, as a build that starts again may leave it"},
      {7000, "", false, "missing: waited for"},
      {7100, "whole", false, "back: the quiet period starts again"},
      {7399, "", false, "not yet"},
      {7400, "", true, "settled"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.why);
    const std::string write = step.write;
    if (write == "half") writeFile(module_, half);
    if (write == "whole") writeFile(module_, real);
    if (write == "remove") fs::remove(module_);
    EXPECT_EQ(plugin->poll(t0_ + std::chrono::milliseconds(step.at)), step.settled);
  }
  // A file reloaded on demand is not taken again once it settles.
  writeFile(module_, real + "rebuilt");
  plugin->reload(t0_ + std::chrono::milliseconds(8000));
  EXPECT_FALSE(plugin->poll(t0_ + std::chrono::milliseconds(9000)));
  EXPECT_FALSE(plugin->poll(t0_ + std::chrono::milliseconds(20000)));
}

}  // namespace
