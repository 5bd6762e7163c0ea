// Input files: regular files of bounded size, with the system's reason when they cannot be read,
// and a byte-order mark dropped from text.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "sandbox/core/input_file.h"

namespace {

namespace fs = std::filesystem;
using sandbox::Failure;
using sandbox::InputText;
using sandbox::readInputFile;

// Fixture: a temporary folder named after the process id, emptied before each test and removed
// after it.
class InputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("spindrel-input-" + std::to_string(::getpid()));
    // Clears anything left behind by an earlier run with the same process id.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Writes in binary mode so the bytes arrive unchanged. The temporary stream closes at the end of
  // the statement, so the file is complete before its path is returned.
  std::string write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }
  fs::path dir_;
};

TEST_F(InputFileTest, RefusesWhatIsNotARegularFileOfBoundedSize) {
  const std::string d = dir_.string() + "/";
  // A FIFO, a folder and a character device must all be refused by their type.
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir_ / "folder");
  write("huge", "");
  fs::resize_file(dir_ / "huge", sandbox::kMaxInputBytes + 1);  // sparse: costs no disk
  write("just-fits", "");
  // Exactly the limit is accepted, as the end of the test shows. One byte more is refused.
  fs::resize_file(dir_ / "just-fits", sandbox::kMaxInputBytes);
  struct Case {
    std::string path;
    Failure::Kind kind;
    std::string message;
  };
  // A missing parent folder gives the same message as a missing file. A newline in the path is
  // shown escaped as \n.
  const Case cases[] = {
      {d + "nope", Failure::Kind::BadInput, d + "nope: cannot open scenario file: No such file or directory"},
      {d + "nope/x", Failure::Kind::BadInput, d + "nope/x: cannot open scenario file: No such file or directory"},
      {d + "folder", Failure::Kind::BadInput, d + "folder: is a folder, not a scenario file"},
      {d + "fifo", Failure::Kind::BadInput, d + "fifo: is a FIFO, not a regular file; give a scenario file"},
      {"/dev/zero", Failure::Kind::BadInput,
       "/dev/zero: is a character device, not a regular file; give a scenario file"},
      {d + "huge", Failure::Kind::BadInput, d + "huge: larger than 64 MiB, the most a scenario file may hold"},
      {d + "a\nb", Failure::Kind::BadInput, d + "a\\nb: cannot open scenario file: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const auto file = readInputFile(c.path, "scenario file", InputText::Text);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.failure().kind, c.kind);
    EXPECT_EQ(file.error(), c.message);
  }
  // The thing asked for with its article: "an input file", "a module".
  EXPECT_EQ(readInputFile(d + "folder", "input file", InputText::Text).error(),
            d + "folder: is a folder, not an input file");
  EXPECT_EQ(readInputFile(d + "fifo", "input file", InputText::Text).error(),
            d + "fifo: is a FIFO, not a regular file; give an input file");
  EXPECT_EQ(readInputFile(d + "fifo", "module", InputText::Binary).error(),
            d + "fifo: is a FIFO, not a regular file; give a module");
  // A binary read of exactly kMaxInputBytes succeeds and returns every byte.
  const auto fits = readInputFile(d + "just-fits", "scenario file", InputText::Binary);
  ASSERT_TRUE(fits) << fits.error();
  EXPECT_EQ(fits->bytes.size(), sandbox::kMaxInputBytes);
}

TEST_F(InputFileTest, PermissionIsTheEnvironments) {
  // The skip is needed because a root process opens the file anyway.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file: a refused permission cannot be shown";
  const std::string path = write("locked", "x");
  // With no permissions the open fails for the environment, so the kind is Environment, not
  // BadInput.
  fs::permissions(path, fs::perms::none);
  const auto file = readInputFile(path, "config file", InputText::Text);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.failure().kind, Failure::Kind::Environment);
  EXPECT_EQ(file.error(), path + ": cannot open config file: Permission denied");
}

TEST_F(InputFileTest, TextDropsAByteOrderMarkAndBinaryKeepsIt) {
  // Three mark bytes plus the 8 bytes of "qdr_x 1\n" make 11.
  const std::string path = write("bom.cfg", "\xEF\xBB\xBFqdr_x 1\n");
  const auto text = readInputFile(path, "config file", InputText::Text);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(text->bytes, "qdr_x 1\n");
  // Binary keeps the mark, so all 11 bytes come back.
  const auto binary = readInputFile(path, "module", InputText::Binary);
  ASSERT_TRUE(binary);
  EXPECT_EQ(binary->bytes.size(), 11u);
  EXPECT_EQ(binary->size, 11u);
  // Only the head, of a file of any size.
  const auto head = readInputFile((dir_ / "bom.cfg").string(), "module", InputText::Binary, false, 4);
  ASSERT_TRUE(head);
  // The head keeps the 3 mark bytes plus "q", while size still reports the whole file's 11.
  EXPECT_EQ(head->bytes, "\xEF\xBB\xBFq");
  EXPECT_EQ(head->size, 11u);
}

// "-" is shown as standard input, and a tab in a name is shown escaped.
TEST(ShownPath, StandardInputAndEscapes) {
  EXPECT_EQ(sandbox::shownPath("-"), "standard input");
  EXPECT_EQ(sandbox::shownPath("a\tb.json"), "a\\tb.json");
}

}  // namespace
