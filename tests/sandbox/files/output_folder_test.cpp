// Output folders: files replaced only once complete, nothing but our own files touched, temporary
// files gone after a failure and left by a process ended at once to the next run, old files kept
// when an undo fails, streamed files kept when the process dies or another changes them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sandbox/files/output_folder.h"
#include "tests/support/command_run.h"

namespace {

namespace fs = std::filesystem;
using sandbox::Failure;
using sandbox::OutputFolder;

using spindrel_test::readFile;

class OutputFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("spindrel-out-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  std::vector<std::string> names(const fs::path& folder) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path dir_;
};

TEST_F(OutputFolderTest, FilesAppearOnlyWhenPublished) {
  auto out = OutputFolder::open((dir_ / "new" / "deep").string(), {"a.png", "b.png"}, (dir_ / "new" / "deep").string());
  ASSERT_TRUE(out) << out.error();
  write(dir_ / "new" / "deep" / "a.png", "old a");
  ASSERT_TRUE(out->stage("a.png", "new a"));
  ASSERT_TRUE(out->stage("b.png", "new b"));
  EXPECT_EQ(readFile(dir_ / "new" / "deep" / "a.png"), "old a");  // not yet
  EXPECT_EQ(names(dir_ / "new" / "deep").size(), 3u);             // a.png and two temporary files
  ASSERT_TRUE(out->publish());
  EXPECT_EQ(names(dir_ / "new" / "deep"), (std::vector<std::string>{"a.png", "b.png"}));
  EXPECT_EQ(readFile(dir_ / "new" / "deep" / "a.png"), "new a");
}

// A rename refused part way (here a folder that took one of the names after the check): the files
// already moved are taken back, so that the folder is as it was, and the line names the file.
TEST_F(OutputFolderTest, APublishRefusedPartWayLeavesTheFolderAsItWas) {
  write(dir_ / "a.png", "old a");
  write(dir_ / "d.png", "old d");
  {
    auto out = OutputFolder::open(dir_.string(), {"a.png", "b.png", "c.png", "d.png"}, "out");
    ASSERT_TRUE(out) << out.error();
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) ASSERT_TRUE(out->stage(name, "new"));
    fs::create_directory(dir_ / "c.png");
    const auto published = out->publish();
    ASSERT_FALSE(published);
    EXPECT_EQ(published.failure().kind, Failure::Kind::Environment);
    EXPECT_EQ(published.error(), "out/c.png: cannot move into place: Is a directory; the folder is as it was");
    EXPECT_EQ(readFile(dir_ / "a.png"), "old a");
    EXPECT_FALSE(fs::exists(dir_ / "b.png"));
    EXPECT_EQ(readFile(dir_ / "d.png"), "old d");
  }
  EXPECT_EQ(names(dir_), (std::vector<std::string>{"a.png", "c.png", "d.png"}));
  EXPECT_TRUE(fs::is_directory(dir_ / "c.png"));

  // Once the name is free again, the same files go in whole, and no old copy is left behind.
  fs::remove(dir_ / "c.png");
  auto again = OutputFolder::open(dir_.string(), {"a.png", "b.png", "c.png", "d.png"}, "out");
  ASSERT_TRUE(again);
  for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) ASSERT_TRUE(again->stage(name, "new"));
  ASSERT_TRUE(again->publish());
  EXPECT_EQ(names(dir_), (std::vector<std::string>{"a.png", "b.png", "c.png", "d.png"}));
  for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) EXPECT_EQ(readFile(dir_ / name), "new") << name;
}

// Every name a folder can hold has a temporary name of its own that the folder can hold too.
TEST_F(OutputFolderTest, TemporaryNamesFitEveryLegalName) {
  const long pid = 4194304;  // the largest process id Linux gives out
  for (const std::size_t length : {1u, 200u, 233u, 234u, 254u, 255u}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 1, 'n') + "a";
    const std::string other = std::string(length - 1, 'n') + "b";
    const std::string temporary = OutputFolder::temporaryName(name, pid);
    EXPECT_LE(temporary.size(), 255u);
    EXPECT_LE(OutputFolder::partialName(name, pid).size(), 255u);
    EXPECT_NE(temporary, OutputFolder::temporaryName(other, pid));
    long found = 0;
    EXPECT_TRUE(OutputFolder::isTemporaryName(temporary, found));
    EXPECT_EQ(found, pid);
    // A plain form of up to 255 bytes is kept (233 bytes of name make exactly 255); longer is hashed.
    const std::string plain = "." + name + ".spindrel-4194304.tmp";
    if (length <= 233u) {
      EXPECT_EQ(temporary, plain);
    } else {
      EXPECT_EQ(temporary.size(), 255u);
      EXPECT_EQ(temporary.rfind(".spindrel-4194304.tmp"), 255u - 21u);
      EXPECT_NE(temporary.find('~'), std::string::npos);
    }
  }
  for (const std::size_t length : {254u, 255u}) {
    SCOPED_TRACE(length);
    const std::string name(length, 'x');
    ASSERT_TRUE(sandbox::writeOutputFile((dir_ / name).string(), "long"));
    EXPECT_EQ(readFile(dir_ / name), "long");
    // Streamed, as --record is.
    auto out = OutputFolder::open(dir_.string(), {name}, "");
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->startStream(name));
    ASSERT_TRUE(out->append(name, "streamed "));
    ASSERT_TRUE(out->stage(name, "long"));
    ASSERT_TRUE(out->publish());
    EXPECT_EQ(readFile(dir_ / name), "streamed long");
  }
  EXPECT_EQ(names(dir_).size(), 2u);
}

// On the file system itself: a temporary name of exactly 255 bytes is the plain one; one byte more
// of name gives the hashed one, which the folder takes too.
TEST_F(OutputFolderTest, ATemporaryNameAtTheFileSystemsLimitKeepsItsPlainForm) {
  const std::string end = ".spindrel-" + std::to_string(::getpid()) + ".tmp";
  for (const std::size_t extra : {0u, 1u}) {
    SCOPED_TRACE(extra);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const std::string name(255 - 1 - end.size() + extra, 'n');
    auto out = OutputFolder::open(dir_.string(), {name}, "");
    ASSERT_TRUE(out) << out.error();
    ASSERT_TRUE(out->stage(name, "staged"));
    const std::vector<std::string> staged = names(dir_);
    ASSERT_EQ(staged.size(), 1u);
    EXPECT_EQ(staged[0].size(), 255u);
    EXPECT_EQ(staged[0] == "." + name + end, extra == 0) << staged[0];
    EXPECT_EQ(readFile(dir_ / staged[0]), "staged");
    ASSERT_TRUE(out->publish());
    EXPECT_EQ(names(dir_), (std::vector<std::string>{name}));
  }
}

// A symlink that leads nowhere is refused and stays: whoever made it meant something there.
TEST_F(OutputFolderTest, ASymlinkToNothingIsRefusedAndStays) {
  fs::create_symlink("missing/settings.cfg", dir_ / "s.cfg");
  const auto written = sandbox::writeOutputFile((dir_ / "s.cfg").string(), "new");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.failure().kind, Failure::Kind::BadInput);
  EXPECT_EQ(written.error(), (dir_ / "s.cfg").string() +
                                 ": is a symlink to 'missing/settings.cfg', which does not exist; left as it is");
  EXPECT_TRUE(fs::is_symlink(dir_ / "s.cfg"));
  EXPECT_EQ(fs::read_symlink(dir_ / "s.cfg"), "missing/settings.cfg");
  EXPECT_EQ(names(dir_), (std::vector<std::string>{"s.cfg"}));
  // A loop of links is no file either.
  fs::create_symlink("loop-b", dir_ / "loop-a");
  fs::create_symlink("loop-a", dir_ / "loop-b");
  const auto looped = sandbox::writeOutputFile((dir_ / "loop-a").string(), "new");
  ASSERT_FALSE(looped);
  EXPECT_EQ(looped.failure().kind, Failure::Kind::BadInput);
  EXPECT_EQ(looped.error(),
            (dir_ / "loop-a").string() + ": cannot follow the symlink: Too many levels of symbolic links");
}

// A process that ends at once (from a signal handler, no destructor run) leaves its temporary files,
// and says so for its stop line; the next run into the folder removes them, but never a partial file
// or what was published.
TEST_F(OutputFolderTest, TemporaryFilesOfAProcessEndedAtOnceGoWithTheNextRun) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool ok = !OutputFolder::holdsTemporaryFiles();
    auto first = OutputFolder::open(dir_.string(), {"a.png", "b.png", "r.jsonl"}, "");
    auto second = OutputFolder::open((dir_ / "sub").string(), {"c.png"}, "");
    ok = ok && first && second && first->stage("a.png", "a") && first->publish() && !OutputFolder::publishing();
    ok = ok && OutputFolder::published() && !OutputFolder::holdsTemporaryFiles();
    ok = ok && first->startStream("r.jsonl") && first->append("r.jsonl", "frame 0\n");
    ok = ok && !OutputFolder::holdsTemporaryFiles();  // a partial file is not one
    ok = ok && first->stage("b.png", "b") && second->stage("c.png", "c") && OutputFolder::holdsTemporaryFiles();
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string partial = OutputFolder::partialName("r.jsonl", child);
  EXPECT_EQ(names(dir_),
            (std::vector<std::string>{OutputFolder::temporaryName("b.png", child), partial, "a.png", "sub"}));
  EXPECT_EQ(names(dir_ / "sub"), (std::vector<std::string>{OutputFolder::temporaryName("c.png", child)}));
  ASSERT_TRUE(OutputFolder::open(dir_.string(), {"b.png"}, ""));
  ASSERT_TRUE(OutputFolder::open((dir_ / "sub").string(), {"c.png"}, ""));
  EXPECT_EQ(names(dir_), (std::vector<std::string>{partial, "a.png", "sub"}));
  EXPECT_TRUE(names(dir_ / "sub").empty());
  EXPECT_EQ(readFile(dir_ / "a.png"), "a");
  EXPECT_EQ(readFile(dir_ / partial), "frame 0\n");
}

// A publish refused at its third file whose undo of the first fails: the first file's old content is
// never deleted, neither by the folder nor by a later run, and the line says where it is.
TEST_F(OutputFolderTest, AnUndoThatFailsKeepsTheOldFile) {
  struct Seam {
    static int fail(std::string_view step, const std::string& name) {
      if (step == "place" && name == "c.png") return ENOSPC;
      if (step == "undo" && name == "a.png") return EIO;
      return 0;
    }
  };
  write(dir_ / "a.png", "old a");
  write(dir_ / "b.png", "old b");
  const std::string kept = ".a.png.spindrel-" + std::to_string(::getpid()) + ".old";
  {
    auto out = OutputFolder::open(dir_.string(), {"a.png", "b.png", "c.png"}, "out");
    ASSERT_TRUE(out) << out.error();
    for (const char* name : {"a.png", "b.png", "c.png"}) ASSERT_TRUE(out->stage(name, std::string("new ") + name));
    OutputFolder::setFaultSeamForTests(Seam::fail);
    const auto published = out->publish();
    OutputFolder::setFaultSeamForTests(nullptr);
    ASSERT_FALSE(published);
    EXPECT_EQ(published.error(),
              "out/c.png: cannot move into place: No space left on device; 1 of the 2 files already moved could not "
              "be put back; the old out/a.png is kept as " +
                  kept);
  }  // the folder object goes, as on any failure
  EXPECT_EQ(readFile(dir_ / kept), "old a");
  EXPECT_EQ(readFile(dir_ / "a.png"), "new a.png");  // the new file stayed in place
  EXPECT_EQ(readFile(dir_ / "b.png"), "old b");      // taken back
  EXPECT_FALSE(fs::exists(dir_ / "c.png"));
  EXPECT_TRUE(OutputFolder::published());

  long pid = 0;
  EXPECT_FALSE(OutputFolder::isTemporaryName(kept, pid));  // no later run removes it
  fs::remove(dir_ / kept);
}

// A streamed file reaches its partial name with every append; if the process dies, that file stays
// (no clean-up of a later run takes it), and when it is published it is the whole file.
TEST_F(OutputFolderTest, AStreamedFileKeepsWhatWasAppendedWhenTheProcessDies) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto out = OutputFolder::open(dir_.string(), {"r.jsonl"}, "");
    const bool appended = out && out->startStream("r.jsonl") && out->append("r.jsonl", "frame 0\n") &&
                          out->append("r.jsonl", "frame 1\n");
    ::_exit(appended ? 0 : 1);  // as a crash would: no destructor runs
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string partial = OutputFolder::partialName("r.jsonl", child);
  EXPECT_EQ(partial, ".r.jsonl.spindrel-" + std::to_string(child) + ".partial");
  long pid = 0;
  EXPECT_FALSE(OutputFolder::isTemporaryName(partial, pid));
  EXPECT_EQ(names(dir_), (std::vector<std::string>{partial}));
  EXPECT_EQ(readFile(dir_ / partial), "frame 0\nframe 1\n");

  auto out = OutputFolder::open(dir_.string(), {"r.jsonl"}, "");  // removes the litter of killed runs
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->startStream("r.jsonl"));
  ASSERT_TRUE(out->append("r.jsonl", "a\n"));
  EXPECT_EQ(readFile(dir_ / OutputFolder::partialName("r.jsonl", ::getpid())), "a\n");
  EXPECT_FALSE(out->publish());  // still being written
  ASSERT_TRUE(out->stage("r.jsonl", "b\n"));
  ASSERT_TRUE(out->publish());
  EXPECT_EQ(readFile(dir_ / "r.jsonl"), "a\nb\n");
  EXPECT_EQ(names(dir_), (std::vector<std::string>{partial, "r.jsonl"}));
}

// A streamed file changed under the writer (cut, added to, replaced or removed by another process)
// is not published: the old file stays, the line names the partial file, and what is at its name
// stays as it is.
TEST_F(OutputFolderTest, AStreamedFileChangedByAnotherProcessIsNotPublished) {
  const std::string partial = OutputFolder::partialName("r.jsonl", ::getpid());
  const std::string shownPartial = "out/" + partial;
  struct Case {
    const char* what;
    void (*change)(const fs::path& partial);
    std::string error;
    const char* leftAtPartial;  // nullptr: no file there
  };
  const Case cases[] = {
      {"cut to nothing", [](const fs::path& p) { fs::resize_file(p, 0); },
       "out/r.jsonl: not published: " + shownPartial +
           " was changed by another process (11 bytes where 22 were written); kept as it is",
       "later line\n"},
      {"added to", [](const fs::path& p) { std::ofstream(p, std::ios::app) << "x"; },
       "out/r.jsonl: not published: " + shownPartial +
           " was changed by another process (23 bytes where 22 were written); kept as it is",
       "first line\nxlater line\n"},
      {"replaced",
       [](const fs::path& p) {
         std::ofstream(p.string() + "~") << "someone else's";
         fs::rename(p.string() + "~", p);
       },
       "out/r.jsonl: not published: " + shownPartial + " was replaced or removed by another process", "someone else's"},
      {"removed", [](const fs::path& p) { fs::remove(p); },
       "out/r.jsonl: not published: " + shownPartial + " was replaced or removed by another process", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    write(dir_ / "r.jsonl", "old record");
    {
      auto out = OutputFolder::open(dir_.string(), {"r.jsonl"}, "out");
      ASSERT_TRUE(out) << out.error();
      ASSERT_TRUE(out->startStream("r.jsonl"));
      ASSERT_TRUE(out->append("r.jsonl", "first line\n"));
      c.change(dir_ / partial);
      ASSERT_TRUE(out->stage("r.jsonl", "later line\n"));
      const auto published = out->publish();
      ASSERT_FALSE(published);
      EXPECT_EQ(published.failure().kind, Failure::Kind::Environment);
      EXPECT_EQ(published.error(), c.error);
    }  // the folder object goes, as when the command ends
    EXPECT_EQ(readFile(dir_ / "r.jsonl"), "old record");
    if (c.leftAtPartial != nullptr) {
      EXPECT_EQ(readFile(dir_ / partial), c.leftAtPartial);
    } else {
      EXPECT_FALSE(fs::exists(dir_ / partial));
    }
  }
}

TEST_F(OutputFolderTest, AnUnpublishedRunLeavesTheFolderAsItWas) {
  write(dir_ / "a.png", "old a");
  {
    auto out = OutputFolder::open(dir_.string(), {"a.png", "b.png"}, dir_.string());
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->stage("a.png", "new a"));
    ASSERT_TRUE(out->stage("b.png", "new b"));
  }  // failed or interrupted before publishing
  EXPECT_EQ(names(dir_), (std::vector<std::string>{"a.png"}));
  EXPECT_EQ(readFile(dir_ / "a.png"), "old a");
}

TEST_F(OutputFolderTest, RefusesTargetsThatAreNotRegularFilesAndLeavesThem) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo.png").c_str(), 0600), 0);
  fs::create_directory(dir_ / "folder.png");
  const std::string d = dir_.string() + "/";
  struct Case {
    const char* name;
    std::string message;
  };
  std::vector<Case> cases = {{"fifo.png", d + "fifo.png: is a FIFO, not a regular file; left as it is"},
                             {"folder.png", d + "folder.png: is a folder, not a regular file; left as it is"}};
  if (::mknod((dir_ / "null.png").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
    cases.push_back({"null.png", d + "null.png: is a character device, not a regular file; left as it is"});
  else
    std::printf("[ SKIPPED  ] device node target: this system refuses mknod (%s)\n", std::strerror(errno));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = OutputFolder::open(dir_.string(), {"fine.png", c.name}, dir_.string());
    ASSERT_FALSE(out);
    EXPECT_EQ(out.failure().kind, Failure::Kind::BadInput);
    EXPECT_EQ(out.error(), c.message);
  }
  struct stat info {};
  ASSERT_EQ(::lstat((dir_ / "fifo.png").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_TRUE(fs::is_directory(dir_ / "folder.png"));
  EXPECT_FALSE(fs::exists(dir_ / "fine.png"));
  // Not a folder at all.
  write(dir_ / "file", "x");
  const auto file = OutputFolder::open((dir_ / "file").string(), {"a.png"}, (dir_ / "file").string());
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), d + "file: exists and is not a folder");
  const auto below = OutputFolder::open((dir_ / "file" / "sub").string(), {"a.png"}, (dir_ / "file" / "sub").string());
  ASSERT_FALSE(below);
  EXPECT_EQ(below.failure().kind, Failure::Kind::BadInput);
  EXPECT_EQ(readFile(dir_ / "file"), "x");
}

TEST_F(OutputFolderTest, FollowsASymlinkToAFileAndKeepsItsMode) {
  fs::create_directory(dir_ / "elsewhere");
  write(dir_ / "elsewhere" / "real.png", "old");
  fs::permissions(dir_ / "elsewhere" / "real.png", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(dir_ / "elsewhere" / "real.png", dir_ / "link.png");
  ASSERT_TRUE(sandbox::writeOutputFile((dir_ / "link.png").string(), "new"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.png"));
  EXPECT_EQ(readFile(dir_ / "elsewhere" / "real.png"), "new");
  EXPECT_EQ(fs::status(dir_ / "elsewhere" / "real.png").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(names(dir_ / "elsewhere"), (std::vector<std::string>{"real.png"}));
  // Through a symlinked folder too.
  fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "linked-folder");
  ASSERT_TRUE(sandbox::writeOutputFile((dir_ / "linked-folder" / "more.png").string(), "more"));
  EXPECT_EQ(readFile(dir_ / "elsewhere" / "more.png"), "more");
}

TEST_F(OutputFolderTest, RemovesTheLitterOfKilledRunsOnly) {
  // A process that has surely ended: a child we waited for.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const std::string gone = OutputFolder::temporaryName("frame_0001.png", child);
  const std::string alive = OutputFolder::temporaryName("frame_0002.png", ::getppid());
  write(dir_ / gone, "half");
  write(dir_ / alive, "in progress");
  write(dir_ / ".notes.tmp", "mine");
  fs::create_directory(dir_ / OutputFolder::temporaryName("dir", child));
  ASSERT_TRUE(OutputFolder::open(dir_.string(), {"frame_0000.png"}, dir_.string()));
  EXPECT_EQ(names(dir_), (std::vector<std::string>{OutputFolder::temporaryName("dir", child), alive, ".notes.tmp"}));
  long pid = 0;
  EXPECT_TRUE(OutputFolder::isTemporaryName(gone, pid));
  EXPECT_EQ(pid, child);
  for (const char* name : {".a.spindrel-.tmp", "a.spindrel-1.tmp", ".a.spindrel-1x.tmp", ".spindrel-1.tmp"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(OutputFolder::isTemporaryName(name, pid));
  }
}

TEST_F(OutputFolderTest, RemoveOldSparesThisRunsFilesAndWhatIsNotAFile) {
  for (const char* name : {"frame_0000.png", "frame_0001.png", "frame_0002.png", "notes.txt"})
    write(dir_ / name, "old");
  fs::create_directory(dir_ / "frame_0003.png");
  auto out = OutputFolder::open(dir_.string(), {"frame_0000.png"}, dir_.string());
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->stage("frame_0000.png", "new"));
  ASSERT_TRUE(out->publish());
  ASSERT_TRUE(out->removeOld([](const std::string& name) { return name.rfind("frame_", 0) == 0; }));
  EXPECT_EQ(names(dir_), (std::vector<std::string>{"frame_0000.png", "frame_0003.png", "notes.txt"}));
  EXPECT_EQ(readFile(dir_ / "frame_0000.png"), "new");
}

TEST_F(OutputFolderTest, AFolderThatCannotBeWrittenIsFoundAtOnce) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder; the command tests use a read-only mount";
  fs::create_directory(dir_ / "locked");
  fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  const auto out = OutputFolder::open((dir_ / "locked").string(), {"a.png"}, (dir_ / "locked").string());
  ASSERT_FALSE(out);
  EXPECT_EQ(out.failure().kind, Failure::Kind::Environment);
  EXPECT_EQ(out.error(), (dir_ / "locked").string() + ": cannot write in this folder: Permission denied");
  fs::permissions(dir_ / "locked", fs::perms::owner_all);
}

}  // namespace
