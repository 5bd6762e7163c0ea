// What this process has published belongs to the process: set inside publish, seen from every other
// folder object, kept after the folder that published is gone, and never cleared. A program of its
// own, since no other test may publish before it looks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "sandbox/files/output_folder.h"

namespace {

namespace fs = std::filesystem;
using sandbox::OutputFolder;

int refuseSecondFile(std::string_view step, const std::string& name) {
  return step == "place" && name == "b.png" ? EACCES : 0;
}

TEST(PublishRecordTest, BelongsToTheProcessNotToAFolder) {
  const fs::path dir = fs::temp_directory_path() / ("spindrel-record-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  ASSERT_FALSE(OutputFolder::published());
  {
    auto staged = OutputFolder::open(dir.string(), {"a.png"}, "out");
    ASSERT_TRUE(staged) << staged.error();
    ASSERT_TRUE(staged->stage("a.png", "a"));
  }  // staged, never published
  EXPECT_FALSE(OutputFolder::published());
  {
    // Refused part way and taken back whole: nothing of it is in place.
    OutputFolder::setFaultSeamForTests(refuseSecondFile);
    auto refused = OutputFolder::open(dir.string(), {"a.png", "b.png"}, "out");
    ASSERT_TRUE(refused);
    ASSERT_TRUE(refused->stage("a.png", "a"));
    ASSERT_TRUE(refused->stage("b.png", "b"));
    const auto published = refused->publish();
    OutputFolder::setFaultSeamForTests(nullptr);
    ASSERT_FALSE(published);
    EXPECT_EQ(published.error(), "out/b.png: cannot move into place: Permission denied; the folder is as it was");
    EXPECT_FALSE(fs::exists(dir / "a.png"));
  }
  EXPECT_FALSE(OutputFolder::published());
  {
    auto first = OutputFolder::open(dir.string(), {"a.png"}, "out");
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->stage("a.png", "a"));
    EXPECT_FALSE(OutputFolder::published());  // staged is not published
    ASSERT_TRUE(first->publish());
    EXPECT_TRUE(OutputFolder::published());
  }
  // The folder that published is gone; another, which has not published, sees the record all the same.
  auto second = OutputFolder::open(dir.string(), {"b.png"}, "out");
  ASSERT_TRUE(second);
  ASSERT_TRUE(second->stage("b.png", "b"));
  EXPECT_TRUE(OutputFolder::published());
  fs::remove_all(dir);
}

}  // namespace
