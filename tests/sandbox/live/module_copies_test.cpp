// What swapping a module needs from the file system: the private copies of a module file, and the
// stamp that tells a rewritten file from one left alone.
#include "sandbox/live/module_copies.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "sandbox/core/module_loader.h"
#include "tests/support/command_run.h"

namespace {

namespace fs = std::filesystem;

using spindrel_test::readFile;
using spindrel_test::writeFile;

class ModuleCopiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) /
           ("module_copies_test_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    module_ = (dir_ / "spindrel.so").string();
    fs::copy_file(sandbox::defaultModulePath(), module_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  std::string module_;
};

// Each copy has a name not used before in the folder (the system loader never takes a new copy for
// one it still has open), holds the file's bytes and carries the stamp it was copied at; the folder
// goes with the object, whatever is left in it.
TEST_F(ModuleCopiesTest, CopiesAreNumberedWholeAndStamped) {
  auto made = sandbox::ModuleCopies::create();
  ASSERT_TRUE(made) << made.error();
  sandbox::ModuleCopies& copies = **made;
  const fs::path folder = copies.folder();
  EXPECT_EQ(folder.filename().string(), "spindrel-modules-" + std::to_string(::getpid()));
  auto first = copies.copy(module_);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->first, (folder / "1-spindrel.so").string());
  EXPECT_EQ(readFile(first->first), readFile(module_));
  EXPECT_EQ(first->second, sandbox::stampOf(module_));
  const std::string rebuilt = readFile(module_) + "rebuilt";  // still a module: bytes past its sections
  writeFile(module_, rebuilt);
  auto second = copies.copy(module_);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->first, (folder / "2-spindrel.so").string());
  EXPECT_EQ(readFile(second->first), rebuilt);
  EXPECT_NE(second->second, first->second);

  fs::remove(module_);
  const auto missing = copies.copy(module_);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), module_ + ": no such module file");
  EXPECT_FALSE(sandbox::stampOf(module_).exists);
  made->reset();
  EXPECT_FALSE(fs::exists(folder));
}

// What is copied is checked as the loader checks a module file: a file that is no module is refused
// with one line naming it (never the copy), and no copy is left.
TEST_F(ModuleCopiesTest, ACopyThatIsNoModuleIsRefusedNamingTheFile) {
  auto made = sandbox::ModuleCopies::create();
  ASSERT_TRUE(made) << made.error();
  const std::string real = readFile(module_);
  const struct {
    const char* label;
    std::string bytes;
    std::string error;  // its start
  } cases[] = {
      {"empty", "", module_ + ": not a module this host can load: "},
      {"text", "rewritten", module_ + ": not a module this host can load: not an ELF file (no ELF header)"},
      {"the first half", real.substr(0, real.size() / 2), module_ + ": not a module this host can load: truncated: "},
      {"the header alone", real.substr(0, 64), module_ + ": not a module this host can load: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    writeFile(module_, c.bytes);
    const auto copied = (*made)->copy(module_);
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.failure().kind, sandbox::Failure::Kind::BadInput);
    EXPECT_EQ(copied.error().rfind(c.error, 0), 0u) << copied.error();
    EXPECT_EQ(copied.error().find((*made)->folder().string()), std::string::npos) << copied.error();
    EXPECT_TRUE(fs::is_empty((*made)->folder()));
  }
  // A module file this user may not read (root reads any): named, with the system's reason.
  writeFile(module_, real);
  fs::permissions(module_, fs::perms::none);
  if (::access(module_.c_str(), R_OK) != 0) {
    const auto unreadable = (*made)->copy(module_);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error(), module_ + ": cannot read the module: Permission denied");
    EXPECT_TRUE(fs::is_empty((*made)->folder()));
  }
  fs::permissions(module_, fs::perms::owner_all);
}

// A process killed before it could remove its copies leaves their folder; the next one removes it,
// and leaves the folders of processes that still run.
TEST_F(ModuleCopiesTest, CopiesOfProcessesThatNoLongerRunAreRemoved) {
  const fs::path temporary = fs::temp_directory_path();
  const fs::path stale = temporary / "spindrel-modules-999999999";  // past any process id this system gives
  const fs::path running = temporary / "spindrel-modules-1";        // init runs as long as the system does
  const fs::path other = temporary / "spindrel-modules-x";
  for (const fs::path& folder : {stale, running, other}) {
    fs::create_directories(folder);
    writeFile((folder / "1-spindrel.so").string(), "copy");
  }
  auto copies = sandbox::ModuleCopies::create();
  ASSERT_TRUE(copies) << copies.error();
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(running / "1-spindrel.so"));
  EXPECT_TRUE(fs::exists(other / "1-spindrel.so"));
  fs::remove_all(running);
  fs::remove_all(other);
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
TEST_F(ModuleCopiesTest, ATemporaryFolderThatCannotHoldLoadableCopiesIsNamedWithTheCause) {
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
