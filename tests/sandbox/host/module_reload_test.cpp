// Swapping a plugin's module while the host runs, without a window: the private copies, the checks
// that come before any unload, the unload as the host does it, and the values carried over.
#include "sandbox/host/module_reload.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sandbox/host/module_loader.h"
#include "sandbox/host/sandbox_host.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> filesIn(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
  return out;
}

class ModuleReloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) /
           ("module_reload_test_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    module_ = (dir_ / "spindrel.so").string();
    fs::copy_file(sandbox::defaultModulePath(), module_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string text(const char* name) const {
    const auto* var = host_.cvars().find(name);
    return var != nullptr ? var->text : "(none)";
  }

  fs::path dir_;
  std::string module_;
  sandbox::SandboxHost host_;
};

TEST_F(ModuleReloadTest, SwapUnloadsAsTheHostDoesAndKeepsTheValuesSomeoneSet) {
  auto loaded = sandbox::ReloadablePlugin::load(module_, host_);
  ASSERT_TRUE(loaded) << loaded.error();
  sandbox::ReloadablePlugin& plugin = **loaded;
  const fs::path copies = fs::path(plugin.copyPath()).parent_path();
  EXPECT_EQ(copies.filename().string().rfind("spindrel-modules-", 0), 0u);
  EXPECT_EQ(filesIn(copies), std::vector<std::string>{"1-spindrel.so"});
  EXPECT_EQ(readFile(plugin.copyPath()), readFile(module_));
  EXPECT_EQ(host_.cvars().all().size(), 25u);
  EXPECT_EQ(host_.drawableCount(), 1u);
  ASSERT_TRUE(host_.cvars().runConsoleLine("qdr_segmentnum 6"));
  ASSERT_TRUE(host_.cvars().runConsoleLine("qdr_segmentoffset 60"));

  fs::copy_file(RELOAD_TEST_PLUGIN, module_, fs::copy_options::overwrite_existing);
  ASSERT_TRUE(plugin.reload());
  EXPECT_EQ(host_.consoleLog().back(), ">>>>>>>>>>>>>>>> QDR Plugin 2.0 unloaded!");
  EXPECT_EQ(plugin.plugin()->descriptor().className, "reload_test_plugin");
  EXPECT_EQ(filesIn(copies), std::vector<std::string>{"2-spindrel.so"});  // the old copy went with its module
  // Only the new plugin's variables, in its order: kept where someone set them, else its defaults.
  std::vector<std::pair<std::string, std::string>> values;
  for (const auto* var : host_.cvars().all()) values.emplace_back(var->registration.name, var->text);
  EXPECT_EQ(values, (std::vector<std::pair<std::string, std::string>>{{"qdr_segmentnum", "6"},
                                                                      {"qdr_segmentsize", "33"},
                                                                      {"qdr_ar2_l", "#0A0B0C"},
                                                                      {"qdr_segmentoffset", "#010203"},
                                                                      {"qdr_test_throw", "0"}}));
  EXPECT_EQ(plugin.refusedValues(),
            std::vector<std::string>{"qdr_segmentoffset: kept value not taken, the default stays: '60' is not a "
                                     "colour for qdr_segmentoffset (use #RRGGBB, #RRGGBBAA or (R, G, B, A))"});
  EXPECT_TRUE(host_.cvars().find("qdr_segmentnum")->set);
  EXPECT_FALSE(host_.cvars().find("qdr_segmentsize")->set);
  EXPECT_EQ(host_.drawableCount(), 1u);

  loaded->reset();
  EXPECT_FALSE(fs::exists(copies));
  EXPECT_TRUE(host_.cvars().all().empty());
  EXPECT_EQ(host_.drawableCount(), 0u);
}

// Whatever is wrong with the file is found before anything is unloaded: one line naming the module
// file (never the copy), the running plugin untouched, no copy left behind.
TEST_F(ModuleReloadTest, FileThatFailsItsChecksLeavesTheRunningPlugin) {
  auto loaded = sandbox::ReloadablePlugin::load(module_, host_);
  ASSERT_TRUE(loaded) << loaded.error();
  sandbox::ReloadablePlugin& plugin = **loaded;
  ASSERT_TRUE(host_.cvars().runConsoleLine("qdr_segmentnum 6"));
  const std::string real = readFile(module_);
  const std::string copy = plugin.copyPath();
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
    const auto done = plugin.reload();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().rfind(c.error, 0), 0u) << done.error();
    EXPECT_EQ(done.error().find(copies.string()), std::string::npos) << done.error();
    EXPECT_EQ(plugin.copyPath(), copy);
    EXPECT_EQ(filesIn(copies), std::vector<std::string>{fs::path(copy).filename().string()});
    EXPECT_EQ(text("qdr_segmentnum"), "6");
    EXPECT_EQ(host_.cvars().all().size(), 25u);
    EXPECT_EQ(host_.drawableCount(), 1u);
  }
  // A module that is no plugin: found by its descriptor, before the unload too.
  fs::copy_file(SANDBOX_CORE_LIBRARY, module_, fs::copy_options::overwrite_existing);
  const auto done = plugin.reload();
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), module_ + ": not a plugin module (no 'exports' descriptor)");
  EXPECT_EQ(plugin.copyPath(), copy);
  EXPECT_EQ(host_.drawableCount(), 1u);
}

TEST_F(ModuleReloadTest, FirstLoadFailsAsTheLoaderDoes) {
  writeFile(module_, "not a module");
  auto loaded = sandbox::ReloadablePlugin::load(module_, host_);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), module_ + ": not a module this host can load: not an ELF file (no ELF header)");
  EXPECT_TRUE(host_.cvars().all().empty());
}

// A process killed before it could remove its copies leaves their folder; the next one removes it,
// and leaves the folders of processes that still run.
TEST_F(ModuleReloadTest, CopiesOfProcessesThatNoLongerRunAreRemoved) {
  const fs::path temporary = fs::temp_directory_path();
  const fs::path stale = temporary / "spindrel-modules-999999999";  // past any process id this system gives
  const fs::path running = temporary / "spindrel-modules-1";        // init runs as long as the system does
  const fs::path other = temporary / "spindrel-modules-x";
  for (const fs::path& folder : {stale, running, other}) {
    fs::create_directories(folder);
    writeFile((folder / "1-spindrel.so").string(), "copy");
  }
  auto loaded = sandbox::ReloadablePlugin::load(module_, host_);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(running / "1-spindrel.so"));
  EXPECT_TRUE(fs::exists(other / "1-spindrel.so"));
  fs::remove_all(running);
  fs::remove_all(other);
}

// Hooks that throw, with the module file (not its private copy) named: an onUnload that throws still
// lets the swap go on, and a drawable that threw, after which the host calls no drawable, is
// forgotten with its plugin, so that the reloaded plugin draws again.
TEST_F(ModuleReloadTest, AReloadGoesOnPastAThrowingOnUnloadAndBringsTheDrawablesBack) {
  fs::copy_file(MISBEHAVING_PLUGIN, module_, fs::copy_options::overwrite_existing);
  auto loaded = sandbox::ReloadablePlugin::load(module_, host_);
  ASSERT_TRUE(loaded) << loaded.error();
  sandbox::ReloadablePlugin& plugin = **loaded;

  setenv("SPINDREL_TEST_FAULT", "drawable", 1);
  host_.runFrame(0);
  ASSERT_TRUE(host_.pluginFault());
  EXPECT_EQ(host_.pluginFault()->message, module_ + ": the drawable failed with an exception: drawable gave up");
  host_.recorder().clear();
  host_.runFrame(1);
  EXPECT_TRUE(host_.recorder().calls().empty());  // no drawable called after the fault

  setenv("SPINDREL_TEST_FAULT", "onUnload", 1);
  const std::string before = plugin.copyPath();
  const auto done = plugin.reload();
  unsetenv("SPINDREL_TEST_FAULT");
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), module_ + ": onUnload failed with an exception: onUnload gave up; unloaded all the same");
  ASSERT_NE(plugin.plugin(), nullptr);
  EXPECT_NE(plugin.copyPath(), before);
  EXPECT_FALSE(fs::exists(before));
  EXPECT_FALSE(host_.pluginFault());
  host_.recorder().clear();
  host_.runFrame(2);
  EXPECT_FALSE(host_.pluginFault());
  EXPECT_FALSE(host_.recorder().calls().empty());  // the new plugin's drawable drew
}

// Runs `body` in a child process with the temporary folder on a tmpfs of its own, mounted with
// `flags` and `data` in a private mount namespace that nothing outside the child sees; what `body`
// returns, or nothing when this system allows no such mount (not root, no namespaces).
std::optional<std::string> inOwnTemporaryFolder(const fs::path& at, unsigned long flags, const char* data,
                                                const std::function<std::string()>& body) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", at.c_str(), "tmpfs", flags, data) != 0)
      ::_exit(77);
    ::setenv("TMPDIR", at.c_str(), 1);
    const std::string said = body();
    const bool written = ::write(pipeEnds[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(pipeEnds[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, std::size_t(got));
  ::close(pipeEnds[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  return said;
}

// The folder of copies on a mount that maps no code, or one with no room: the line names the
// temporary folder and the cause, and how to pick another, instead of a loader's or an I/O error.
TEST_F(ModuleReloadTest, ATemporaryFolderThatCannotHoldLoadableCopiesIsNamedWithTheCause) {
  const fs::path at = dir_ / "tmp";
  fs::create_directories(at);
  const auto noexec = inOwnTemporaryFolder(at, MS_NOEXEC, "size=4m", [&] {
    auto copies = sandbox::ModuleCopies::create();
    std::string said = copies ? std::string("made") : copies.error();
    for (const auto& entry : fs::directory_iterator(at)) said += " | left " + entry.path().filename().string();
    return said;
  });
  if (!noexec) GTEST_SKIP() << "no private tmpfs mount here (needs root and mount namespaces)";
  EXPECT_EQ(*noexec, at.string() +
                         ": the temporary folder for module copies is on a noexec mount, where no module can be "
                         "loaded; set TMPDIR to a folder on another file system");

  // Room for the folder, not for the module (several hundred KiB).
  const auto full = inOwnTemporaryFolder(at, 0, "size=64k", [&] {
    auto copies = sandbox::ModuleCopies::create();
    if (!copies) return "not made: " + copies.error();
    auto copied = (*copies)->copy(module_);
    std::string said = copied ? std::string("copied") : copied.error();
    for (const auto& entry : fs::directory_iterator((*copies)->folder()))
      said += " | left " + entry.path().filename().string();
    return said;
  });
  ASSERT_TRUE(full);
  EXPECT_EQ(*full, module_ + ": cannot copy the module into the temporary folder " + at.string() +
                       ": no space left; free some or set TMPDIR to a folder with room");
}

}  // namespace
