// Every command as a careless or hostile user would run it: outputs that are not files, full disks,
// file-size limits, interrupts, killed runs, other file systems, bad modules and odd inputs. Nothing
// already written is lost, nothing else is touched, and each failure is one line and the exit code
// of its kind (0 done, 1 environment, 2 bad input, 128 + n stopped by signal n).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sandbox/core/module_loader.h"
#include "tests/support/command_run.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using spindrel_test::CommandRun;
using spindrel_test::quoted;
using spindrel_test::readFile;
using spindrel_test::runShell;
using spindrel_test::statusCode;

class CommandSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("spindrel-safety-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    write("one.json", kOneFrame);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return dir_ / name;
  }

  // Runs a shell script in the test's folder; $S is the command.
  CommandRun sh(const std::string& script) const {
    return runShell(dir_, "S=" + quoted(SPINDREL_SANDBOX_COMMAND), script);
  }

  // Starts the command in the background, its output into files in the test's folder.
  pid_t start(const std::vector<std::string>& args) const {
    const pid_t pid = spindrel_test::spawnInBackground(dir_, SPINDREL_SANDBOX_COMMAND, args, environ);
    EXPECT_NE(pid, -1);
    return pid;
  }

  // Every file of a folder with its content.
  static std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out[e.path().filename().string()] = readFile(e.path());
    return out;
  }
  static int temporaryFiles(const fs::path& folder) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(folder))
      n += e.path().filename().string().find(".spindrel-") != std::string::npos;
    return n;
  }

  static constexpr const char* kOneFrame = R"({"canvas": {"width": 64, "height": 36}, "frames": [{}]})";
  fs::path dir_;
};

void expectOneLine(const std::string& err) {
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
}

TEST_F(CommandSafetyTest, OutputsThatAreNotFilesAreRefusedAndLeftAsTheyAre) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo.png").c_str(), 0600), 0);
  CommandRun r = sh("$S panel --out fifo.png");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "fifo.png: is a FIFO, not a regular file; left as it is\n");
  struct stat info {};
  ASSERT_EQ(::lstat((dir_ / "fifo.png").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));

  if (::mknod((dir_ / "null.png").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    std::printf("[ SKIPPED  ] device node output: this system refuses mknod (%s)\n", std::strerror(errno));
  } else {
    r = sh("$S panel --out null.png");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "null.png: is a character device, not a regular file; left as it is\n");
    ASSERT_EQ(::lstat((dir_ / "null.png").c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_EQ(info.st_rdev, makedev(1, 3));
  }

  // A folder named like a frame: refused before the first frame is rendered.
  fs::create_directories(dir_ / "out" / "frame_0001.png");
  write("out/frame_0000.png", "earlier");
  r = sh("$S render --fps 1 --size 32x18 --out out");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "out/frame_0001.png: is a folder, not a regular file; left as it is\n");
  EXPECT_EQ(readFile(dir_ / "out" / "frame_0000.png"), "earlier");
  EXPECT_TRUE(fs::is_directory(dir_ / "out" / "frame_0001.png"));

  // A symlink to a file is followed; the link stays.
  write("real.png", "old");
  fs::create_symlink("real.png", dir_ / "link.png");
  r = sh("$S panel --out link.png");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.png"));
  EXPECT_EQ(readFile(dir_ / "real.png").substr(1, 3), "PNG");
}

TEST_F(CommandSafetyTest, WriteFailuresExitOneNamingTheOutput) {
  CommandRun r = sh("$S trace one.json >/dev/full");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "standard output: cannot write: No space left on device\n");

  // A file-size limit: the trace is cut, and says so.
  r = sh("ulimit -f 1 && $S trace one.json >trace.jsonl");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "standard output: cannot write: File too large\n");

  // The panel's image is larger than the limit: the old one stays whole, no temporary file left.
  write("page.png", "old page");
  r = sh("ulimit -f 2 && $S panel --out page.png");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "page.png: cannot write: File too large\n");
  EXPECT_EQ(readFile(dir_ / "page.png"), "old page");
  EXPECT_EQ(temporaryFiles(dir_), 0);
}

TEST_F(CommandSafetyTest, ModuleFilesAreCheckedAndAlwaysPaths) {
  const std::string module = readFile(sandbox::defaultModulePath());
  write("cut.so", module.substr(0, 100000));  // inside the loadable segments
  CommandRun r = sh("$S trace one.json --module cut.so");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err.rfind("./cut.so: not a module this host can load: truncated: loadable segment ", 0), 0u) << r.err;
  expectOneLine(r.err);
  EXPECT_TRUE(r.out.empty());

  r = sh("$S panel --module one.json --out p.png");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "./one.json: not a module this host can load: not an ELF file (no ELF header)\n");

  // A bare name is the file in the current folder, never a library the loader searches for.
  r = sh("$S trace one.json --module libm.so.6");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "./libm.so.6: cannot open module: No such file or directory\n");
  fs::copy_file(sandbox::defaultModulePath(), dir_ / "spindrel.so");
  r = sh("$S trace one.json --module spindrel.so");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("\"op\":\"RegisterDrawable\""), std::string::npos);
}

TEST_F(CommandSafetyTest, InputsAreRegularFilesStandardInputOrAClearLine) {
  fs::create_directory(dir_ / "folder");
  write("bom.json", std::string("\xEF\xBB\xBF") + kOneFrame);
  write("bom.cfg", "\xEF\xBB\xBFqdr_segmentnum 3\r\n");
  write("long.cfg", "qdr_segmentnum " + std::string(1 << 20, '7') + "x\n");
  // A megabyte key ending in a byte that is not UTF-8, where the JSON reader echoes its last token.
  const std::string megaKey = std::string(1 << 20, 'k') + "\xff";
  write("key.json", "{\"frames\": [], \"" + megaKey + "\": 1}");
  write("key-flight.json", "{\"flight\": [{\"" + megaKey + "\": 1}]}");
  struct Case {
    const char* script;
    int code;
    std::string err;  // its start
  };
  const Case cases[] = {
      {"$S trace folder", 2, "folder: is a folder, not a scenario file\n"},
      {"$S trace nope.json", 2, "nope.json: cannot open scenario file: No such file or directory\n"},
      {"$S trace /dev/zero", 2, "/dev/zero: is a character device, not a regular file; give a scenario file\n"},
      {"$S trace - </dev/zero", 2, "standard input: larger than 64 MiB, the most a scenario file may hold\n"},
      {"$S trace \"$(printf 'bad\\377\\nname.json')\"", 2,
       "bad\\xff\\nname.json: cannot open scenario file: No such file or directory\n"},
      {"$S trace - <one.json >/dev/null", 0, ""},
      {"$S trace bom.json >/dev/null", 0, ""},
      {"$S render one.json --config - --out o <bom.cfg >/dev/null", 0, "render: 1/1\n"},
      {"$S render one.json --config folder --out o", 2, "folder: is a folder, not a config file\n"},
      {"$S render one.json --config long.cfg --out o", 2, "long.cfg:1: '77777"},
      {"$S trace key.json", 2,
       "key.json: invalid JSON: parse error at line 1, column 1048593: syntax error while parsing object key - "
       "invalid string: ill-formed UTF-8 byte; last read: '\"kkkk"},
      {"$S render key-flight.json --out o", 2,
       "key-flight.json: invalid JSON: parse error at line 1, column 1048591: syntax error while parsing object key "
       "- invalid string: ill-formed UTF-8 byte; last read: '\"kkkk"},
      {"$S panel --set \"$(printf 'qdr_segmentnum=1\\n2')\"", 2,
       "spindrel-sandbox panel: --set qdr_segmentnum=1\\n2: '1\\n2' is not a number for qdr_segmentnum\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const CommandRun r = sh(c.script);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << r.err;
    if (c.code != 0) expectOneLine(r.err);
    EXPECT_LT(r.err.size(), 600u) << "outside text is cut";
    EXPECT_EQ(r.err.find('\xff'), std::string::npos) << "bytes that are not UTF-8 are escaped";
  }
}

TEST_F(CommandSafetyTest, EveryCommandHasHelp) {
  // live is there when this build has the window.
  const bool withLive = sh("$S --help").out.find("\n  live ") != std::string::npos;
  for (const char* command : {"trace", "render", "panel", "live"}) {
    if (command == std::string("live") && !withLive) continue;
    for (const char* flag : {"--help", "-h"}) {
      SCOPED_TRACE(std::string(command) + " " + flag);
      const CommandRun r = sh(std::string("$S ") + command + " " + flag);
      EXPECT_EQ(r.code, 0);
      EXPECT_EQ(r.out.rfind(std::string("usage: spindrel-sandbox ") + command, 0), 0u) << r.out;
      EXPECT_NE(r.out.find("exit codes: 0 done, 1 environment"), std::string::npos);
      EXPECT_TRUE(r.err.empty()) << r.err;
    }
  }
}

// A player's own host config: the plugin's lines are applied and checked, the rest passed over in one note.
TEST_F(CommandSafetyTest, APlayersHostConfigIsTakenAsItIs) {
  const std::string hostConfig =
      "// written by the host\r\n"
      "bakkesmod_log_instantreplay \"0\"\r\n"
      "bind F2 \"togglemenu settings\"\r\n"
      "qdr_segmentnum \"6\"\r\n"
      "plugin load spindrel\r\n"
      "otherplugin_enabled \"1\"\r\n"
      "\r\n"
      "qdr_ar2_l \"#00FF00\"\r\n";
  write("config.cfg", hostConfig);
  write("one.cfg", "exec other.cfg\nqdr_segmentnum 4\n");
  write("bad.cfg", "bind F2 \"togglemenu settings\"\nqdr_segmentnum wide\n");
  write("typo.cfg", "unbind F3\nqdr_segmentnumm 4\n");
  struct Case {
    const char* script;
    int code;
    std::string err;
  };
  const Case cases[] = {
      {"$S panel --config config.cfg --out p.png >/dev/null", 0,
       "config.cfg: 4 lines passed over (other variables and commands)\n"},
      {"$S render one.json --config config.cfg --out o >/dev/null", 0,
       "config.cfg: 4 lines passed over (other variables and commands)\nrender: 1/1\n"},
      {"$S render one.json --config - --out o <one.cfg >/dev/null", 0,
       "standard input: 1 line passed over (other variables and commands)\nrender: 1/1\n"},
      {"$S panel --config bad.cfg", 2, "bad.cfg:2: 'wide' is not a number for qdr_segmentnum\n"},
      {"$S render one.json --config bad.cfg --out o", 2, "bad.cfg:2: 'wide' is not a number for qdr_segmentnum\n"},
      {"$S panel --config typo.cfg", 2, "typo.cfg:2: unknown console variable 'qdr_segmentnumm'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const CommandRun r = sh(c.script);
    EXPECT_EQ(r.code, c.code);
    // A sanitizer build may add its report after these lines.
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir_ / "o" / "frame_0001.png"));
  EXPECT_EQ(readFile(dir_ / "config.cfg"), hostConfig);  // read, never touched
}

// SIGINT and SIGTERM during a render: the earlier render stays as it was, no temporary file is left.
TEST_F(CommandSafetyTest, AnInterruptedRenderLeavesTheEarlierOneWhole) {
  const fs::path out = dir_ / "out";
  CommandRun r = sh("$S render --fps 1 --size 32x18 --out out");
  ASSERT_EQ(r.code, 0) << r.err;
  const auto before = contents(out);
  ASSERT_EQ(before.size(), 8u);  // six frames, the sheet, the settings page
  for (const int signal : {SIGINT, SIGTERM, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal));
    const pid_t pid = start({"render", "--fps", "240", "--size", "64x36", "--out", out.string()});
    // Once frames are being written, stop it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (temporaryFiles(out) < 3 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(temporaryFiles(out), 3) << readFile(dir_ / ".bg-err");
    ::kill(pid, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(statusCode(status), 128 + signal);
    if (signal == SIGKILL) {
      EXPECT_GT(temporaryFiles(out), 0) << "a killed run leaves its temporary files";
      r = sh("$S render --fps 1 --size 32x18 --out out");  // the next run clears them
      EXPECT_EQ(r.code, 0) << r.err;
    } else {
      const std::string err = readFile(dir_ / ".bg-err");
      const std::string line = std::string("spindrel-sandbox render: stopped by ") +
                               (signal == SIGINT ? "SIGINT" : "SIGTERM") + "; the output folder is as it was\n";
      EXPECT_EQ(err.substr(err.size() - std::min(err.size(), line.size())), line) << err;
    }
    EXPECT_EQ(temporaryFiles(out), 0);
    EXPECT_EQ(contents(out), before);
  }
}

// The terminal closing (SIGHUP, often sent twice: by the kernel and by the shell) and a closed pipe
// stop a command as SIGINT does: one line, 128 + the signal, no temporary file left, and the earlier
// render whole.
TEST_F(CommandSafetyTest, AHangUpOrAClosedPipeStopsACommandCleanly) {
  const fs::path out = dir_ / "out";
  CommandRun r = sh("$S render --fps 1 --size 32x18 --out out");
  ASSERT_EQ(r.code, 0) << r.err;
  const auto before = contents(out);
  {
    SCOPED_TRACE("SIGHUP");
    const pid_t pid = start({"render", "--fps", "240", "--size", "64x36", "--out", out.string()});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (temporaryFiles(out) < 3 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(temporaryFiles(out), 3) << readFile(dir_ / ".bg-err");
    ::kill(pid, SIGHUP);
    ::kill(pid, SIGHUP);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(statusCode(status), 129);
    const std::string err = readFile(dir_ / ".bg-err");
    const std::string line = "spindrel-sandbox render: stopped by SIGHUP; the output folder is as it was\n";
    EXPECT_EQ(err.substr(err.size() - std::min(err.size(), line.size())), line) << err;
    EXPECT_EQ(err.find("stopped"), err.rfind("stopped")) << "one stop line: " << err;
    EXPECT_EQ(temporaryFiles(out), 0);
    EXPECT_EQ(contents(out), before);
  }
  {
    // The progress lines and the stop line go into the pipe that head closed after its first line.
    SCOPED_TRACE("render 2>&1 | head -1");
    r = sh("{ $S render --size 64x36 --out out 2>&1; echo $? >code; } | head -1");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
    EXPECT_EQ(readFile(dir_ / "code"), "141\n");
    EXPECT_EQ(temporaryFiles(out), 0);
    // Stopped before the new files went in, as a run this size always is, or after: never a mix.
    const auto after = contents(out);
    if (after != before) {
      EXPECT_EQ(after.size(), 182u);
      EXPECT_EQ(after.count("frame_0005.png"), 1u);
    }
  }
  {
    SCOPED_TRACE("trace | head -1");
    std::ofstream(dir_ / "long.json") << R"({"flight": [{"seconds": 600, "lateral": 1}]})";
    r = sh("{ $S trace long.json; echo $? >code; } | head -1");
    EXPECT_EQ(readFile(dir_ / "code"), "141\n");
    EXPECT_EQ(r.out.rfind("{\"frame\":-1", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "spindrel-sandbox trace: stopped by SIGPIPE; the calls traced so far are on standard output\n");
  }
}

// A command blocked where it cannot check for a stop (reading a scenario from a pipe that never ends)
// is ended by the grace: its line, and 128 + the signal.
TEST_F(CommandSafetyTest, ACommandBlockedInAReadIsEndedByTheGrace) {
  const CommandRun r =
      sh("mkfifo in && { sleep 60 >in & holder=$!; } && { $S trace - <in 2>err & pid=$!; } &&"
         " i=0; until [ $(( 0x$(awk '/^SigCgt/ {print $2}' /proc/$pid/status) & 2 )) -ne 0 ] || [ $i -ge 6000 ];"
         " do i=$((i + 1)); sleep 0.01; done; kill -INT $pid; wait $pid; echo $?; kill $holder");
  EXPECT_EQ(r.out, "130\n") << r.err;
  EXPECT_EQ(readFile(dir_ / "err"),
            "spindrel-sandbox trace: stopped by SIGINT; the calls traced so far are on standard output\n");
}

// A shared sticky folder where another user's file sits at one frame's name: the render, run
// unprivileged (root passes the sticky bit), cannot replace it. The frame before it, already moved
// into place, is taken back: the folder ends as it was, and the line names the file that failed.
TEST_F(CommandSafetyTest, APublishRefusedPartWayLeavesTheFolderAsItWas) {
  if (::geteuid() != 0) GTEST_SKIP() << "making another user's file needs root";
  if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "no setpriv here";
  const fs::path out = dir_ / "shared";
  fs::create_directory(out);
  fs::permissions(out, fs::perms::all | fs::perms::sticky_bit);
  write("shared/frame_0000.png", "mine");
  write("shared/frame_0001.png", "someone else's");
  write("shared/notes.txt", "notes");
  ASSERT_EQ(::chown((out / "frame_0000.png").c_str(), 65534, 65534), 0);  // nobody's, like the render
  // The build tree may lie where nobody cannot read (a home folder of mode 700): the command runs
  // from a copy in the test's folder, with the libraries and the module built beside it.
  const fs::path built(SPINDREL_SANDBOX_COMMAND);
  const fs::path bin = dir_ / "bin";
  fs::create_directory(bin);
  fs::copy_file(built, bin / built.filename());
  // The plugin host process the command starts is found beside it.
  fs::copy_file(built.parent_path() / "spindrel-plugin-host", bin / "spindrel-plugin-host");
  for (const auto& entry : fs::directory_iterator(built.parent_path()))
    if (entry.is_regular_file() && entry.path().extension() == ".so")
      fs::copy_file(entry.path(), bin / entry.path().filename());
  const std::string asNobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
  const CommandRun reach = sh(asNobody + "test -x " + quoted((bin / built.filename()).string()));
  if (reach.code != 0) GTEST_SKIP() << "nobody cannot reach " << bin << "; set TMPDIR to a folder every user can read";
  const auto before = contents(out);
  // As nobody, fontconfig cannot keep its cache: the sanitizer build would list its suppressed
  // leaks after our line.
  CommandRun r = sh("LSAN_OPTIONS=print_suppressions=0 LD_LIBRARY_PATH=" + quoted(bin.string()) + " " + asNobody +
                    quoted((bin / built.filename()).string()) + " render --module " +
                    quoted((bin / "spindrel.so").string()) + " --fps 1 --size 32x18 --out shared");
  EXPECT_EQ(r.code, 1);
  const std::string line =
      "shared/frame_0001.png: cannot move into place: Operation not permitted; the folder is as it was\n";
  EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), line.size())), line) << r.err;
  EXPECT_EQ(temporaryFiles(out), 0);
  EXPECT_EQ(contents(out), before);
}

// Another file system: a tmpfs mounted in a private mount namespace (root only).
TEST_F(CommandSafetyTest, RendersIntoAMountPointAndFindsAReadOnlyOneAtOnce) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  if (std::system("unshare -m true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no private mount namespace here (unshare -m refused)";
  fs::create_directories(dir_ / "mnt");
  fs::create_directories(dir_ / "ro");
  fs::create_directory_symlink(dir_ / "mnt", dir_ / "link");
  const CommandRun r =
      sh("unshare -m sh -c 'mount -t tmpfs tmpfs mnt && mount -t tmpfs -o ro tmpfs ro || exit 99;"
         " $S render --fps 2 --size 32x18 --out mnt >/dev/null 2>&1 || exit 10;"
         " $S render --fps 1 --size 32x18 --out link >/dev/null 2>&1 || exit 11;"
         " ls -A mnt | tr \"\\n\" \" \"; echo;"
         " $S render --fps 1 --size 32x18 --out ro; echo \"exit $?\";"
         " $S render --fps 1 --size 32x18 --out ro/preview; echo \"exit $?\"'");
  if (r.code == 99) GTEST_SKIP() << "mount refused: " << r.err;
  ASSERT_EQ(r.code, 0) << r.err;
  // Twelve frames, then six through the symlink: the six beyond the new count are gone.
  EXPECT_EQ(r.out,
            "frame_0000.png frame_0001.png frame_0002.png frame_0003.png frame_0004.png frame_0005.png overview.png "
            "settings.png \nexit 1\nexit 1\n");
  // Found before the first frame: no progress line came first.
  EXPECT_EQ(r.err,
            "ro: cannot write in this folder: Read-only file system\n"
            "ro/preview: cannot create the folder: Read-only file system\n")
      << r.err;
}

// An undecodable scenario name still gives a labelled sheet (drawn with replacement characters).
TEST_F(CommandSafetyTest, AnUndecodableScenarioNameStillLabelsTheSheet) {
  const CommandRun r = sh("cp one.json \"$(printf 'sc\\377.json')\" && $S render \"$(printf 'sc\\377.json')\" --out o");
  ASSERT_EQ(r.code, 0) << r.err;
  cairo_surface_t* sheet = cairo_image_surface_create_from_png((dir_ / "o" / "overview.png").c_str());
  ASSERT_EQ(cairo_surface_status(sheet), CAIRO_STATUS_SUCCESS);
  // Text pixels in the title band and in the label band under the frame.
  auto inked = [&](int y0, int y1) {
    int n = 0;
    const int stride = cairo_image_surface_get_stride(sheet);
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < cairo_image_surface_get_width(sheet); ++x) {
        const std::uint32_t v =
            reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(sheet) + y * stride)[x];
        n += ((v >> 16) & 0xFF) > 128;
      }
    return n;
  };
  EXPECT_GT(inked(0, 30), 20);
  const int height = cairo_image_surface_get_height(sheet);
  EXPECT_GT(inked(height - 28, height - 6), 20);
  cairo_surface_destroy(sheet);
}

}  // namespace
