// What swapping a module needs from the file system: the private copies of a module file, and the
// stamp that tells a rewritten file from one left alone.
#include "sandbox/host/module_reload.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "sandbox/host/module_loader.h"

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

  fs::path dir_;
  std::string module_;
};

// Each copy has a name not used before in the folder (the system loader never takes a new copy for
// one it still has open), holds the file's bytes and carries the stamp it was copied at; the folder
// goes with the object, whatever is left in it.
TEST_F(ModuleReloadTest, CopiesAreNumberedWholeAndStamped) {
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
  writeFile(module_, "rewritten");
  auto second = copies.copy(module_);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->first, (folder / "2-spindrel.so").string());
  EXPECT_EQ(readFile(second->first), "rewritten");
  EXPECT_NE(second->second, first->second);

  fs::remove(module_);
  const auto missing = copies.copy(module_);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), module_ + ": no such module file");
  EXPECT_FALSE(sandbox::stampOf(module_).exists);
  made->reset();
  EXPECT_FALSE(fs::exists(folder));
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
  auto copies = sandbox::ModuleCopies::create();
  ASSERT_TRUE(copies) << copies.error();
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(running / "1-spindrel.so"));
  EXPECT_TRUE(fs::exists(other / "1-spindrel.so"));
  fs::remove_all(running);
  fs::remove_all(other);
}

}  // namespace
