// Inputs are not outputs: every command refuses, before any work, an output that is one of its own
// inputs (scenario, --config, --module, --input), by file identity (through a symlink, a hard link
// or standard input), and leaves every file as it was; the one output that may be an input is live's
// --save onto its --config, merged into it. And a --save onto a write-protected config is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "sandbox/core/module_loader.h"
#include "tests/support/command_run.h"

namespace {

namespace fs = std::filesystem;
using spindrel_test::CommandRun;
using spindrel_test::quoted;
using spindrel_test::readFile;
using spindrel_test::runShell;

constexpr const char* kOneFrame = R"({"canvas": {"width": 64, "height": 36}, "frames": [{}]})";
constexpr const char* kConfig = "bind F2 \"togglemenu settings\"\nqdr_segmentnum \"7\"\n";

struct Clash {
  const char* script;
  std::string error;  // before "; an output never replaces an input"
};

class CommandFilesTest : public ::testing::Test {
 protected:
  CommandRun sh(const std::string& script) const {
    return runShell(dir_, "S=" + quoted(SPINDREL_SANDBOX_COMMAND), script);
  }
  // Every regular file under the test's folder (through symlinks) with its content.
  std::map<std::string, std::string> contents() const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir_))
      if (fs::is_regular_file(e.path())) out[fs::relative(e.path(), dir_).string()] = readFile(e.path());
    return out;
  }
  // Each script exits 2 with its one line, before any work: nothing written, every file as it was.
  void expectRefused(std::initializer_list<Clash> cases) const {
    const auto before = contents();
    for (const Clash& c : cases) {
      SCOPED_TRACE(c.script);
      const CommandRun r = sh(c.script);
      EXPECT_EQ(r.code, 2);
      EXPECT_EQ(r.err, c.error + "; an output never replaces an input\n");
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(contents(), before);
    }
  }

  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("spindrel-files-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "out");
    fs::create_directories(dir_ / "out2");
    write("one.json", kOneFrame);
    write("p.cfg", kConfig);
    write("in.jsonl", "{\"frame\": 1, \"key\": \"Right\", \"down\": true}\n");
    fs::copy_file(sandbox::defaultModulePath(), dir_ / "m.so");
    fs::create_symlink("p.cfg", dir_ / "link.cfg");
    fs::create_hard_link(dir_ / "p.cfg", dir_ / "hard.cfg");
    // An earlier render's folder holding inputs under the names a render writes or removes.
    write("out/frame_0000.png", kOneFrame);
    write("out/settings.png", kConfig);
    fs::create_symlink("../p.cfg", dir_ / "out" / "frame_0007.png");
    write("out/notes.cfg", kConfig);
    fs::copy_file(sandbox::defaultModulePath(), dir_ / "out2" / "overview.png");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }

  fs::path dir_;
};

// A build without the live window (Dear ImGui without its SDL2 and OpenGL 3 back ends) has no `live`.
#ifdef SPINDREL_LIVE_WINDOW
#define SKIP_WITHOUT_LIVE_WINDOW()
#else
#define SKIP_WITHOUT_LIVE_WINDOW() \
  GTEST_SKIP() << "this build has no live window (its Dear ImGui has no SDL2 and OpenGL 3 back ends)"
#endif

TEST_F(CommandFilesTest, AnOutputThatIsAnInputIsRefusedBeforeAnyWork) {
  expectRefused({
      // trace writes only standard output.
      {"$S trace one.json >>one.json",
       "spindrel-sandbox trace: standard output and the scenario name the same file 'one.json'"},
      {"$S trace one.json --module ./m.so >>m.so",
       "spindrel-sandbox trace: standard output and --module name the same file './m.so'"},
      {"$S trace - <one.json >>one.json",
       "spindrel-sandbox trace: standard output and the scenario (standard input) are one file"},
      // render: the folder itself, and the files in it it would replace or remove.
      {"$S render one.json --config p.cfg --out p.cfg",
       "spindrel-sandbox render: --out and --config name the same file 'p.cfg'"},
      {"$S render out/frame_0000.png --out out",
       "spindrel-sandbox render: --out 'out' would replace its 'frame_0000.png', the same file as the scenario"},
      {"$S render - --out out <out/frame_0000.png",
       "spindrel-sandbox render: --out 'out' would replace its 'frame_0000.png', the same file as the scenario "
       "(standard input)"},
      {"$S render one.json --config out/settings.png --out out",
       "spindrel-sandbox render: --out 'out' would replace its 'settings.png', the same file as --config"},
      {"$S render one.json --config p.cfg --out out/",
       "spindrel-sandbox render: --out 'out/' would replace its 'frame_0007.png', the same file as --config"},
      {"$S render one.json --module out2/overview.png --out out2",
       "spindrel-sandbox render: --out 'out2' would replace its 'overview.png', the same file as --module"},
      // panel
      {"$S panel --config p.cfg --out p.cfg", "spindrel-sandbox panel: --out and --config name the same file 'p.cfg'"},
      {"$S panel --module ./m.so --out m.so", "spindrel-sandbox panel: --out and --module name the same file 'm.so'"},
      {"$S panel --config p.cfg --out link.cfg",
       "spindrel-sandbox panel: --out and --config name the same file 'link.cfg'"},
      {"$S panel --config link.cfg --out hard.cfg",
       "spindrel-sandbox panel: --out and --config name the same file 'hard.cfg'"},
      {"$S panel --config - --out p.cfg <p.cfg",
       "spindrel-sandbox panel: --out and --config (standard input) name the same file 'p.cfg'"},
  });
}

TEST_F(CommandFilesTest, ALiveOutputThatIsAnInputIsRefusedBeforeTheWindowOpens) {
  SKIP_WITHOUT_LIVE_WINDOW();
  // These runs have no display: the clash is found before the window would open.
  expectRefused({
      {"$S live --config p.cfg --record p.cfg --frames 5",
       "spindrel-sandbox live: --record and --config name the same file 'p.cfg'"},
      {"$S live --module ./m.so --record m.so",
       "spindrel-sandbox live: --record and --module name the same file 'm.so'"},
      {"$S live --module ./m.so --screenshot m.so",
       "spindrel-sandbox live: --screenshot and --module name the same file 'm.so'"},
      {"$S live one.json --save one.json",
       "spindrel-sandbox live: --save and the scenario name the same file 'one.json'"},
      {"$S live --input in.jsonl --record in.jsonl",
       "spindrel-sandbox live: --record and --input name the same file 'in.jsonl'"},
      {"$S live --config p.cfg --module ./m.so --save m.so",
       "spindrel-sandbox live: --save and --module name the same file 'm.so'"},
      {"$S live - --record one.json <one.json",
       "spindrel-sandbox live: --record and the scenario (standard input) name the same file 'one.json'"},
      // --save may be the config (through a symlink too); --record may not, through a hard link either.
      {"$S live --config p.cfg --save link.cfg --record hard.cfg",
       "spindrel-sandbox live: --record and --config name the same file 'hard.cfg'"},
  });
}

// What is not a clash goes through: a file in render's folder under a name it never writes, and
// live's --save onto its --config, the documented round trip, merged (the player's binds stay).
TEST_F(CommandFilesTest, TheRoundTripAndOtherFilesOfTheFolderGoThrough) {
  CommandRun r = sh("$S render one.json --config out/notes.cfg --out out --fps 1 --size 32x18 >/dev/null");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(readFile(dir_ / "out" / "notes.cfg"), kConfig);
  EXPECT_TRUE(fs::exists(dir_ / "out" / "overview.png"));

  SKIP_WITHOUT_LIVE_WINDOW();
  if (std::system("command -v xvfb-run >/dev/null") != 0) GTEST_SKIP() << "no xvfb-run here for the live window";
  // No leak check for the window: Mesa's software OpenGL leaves blocks at exit that a sanitizer
  // build reports as leaks from unknown code (the live window's own tests say the same).
  r =
      sh("DBUS_SESSION_BUS_ADDRESS=disabled: ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" xvfb-run -a -s "
         "'-screen 0 640x480x24' $S live --config p.cfg --save p.cfg --frames 2 --size 64x64 --set "
         "qdr_segmentnum=9 >/dev/null");
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string saved = readFile(dir_ / "p.cfg");
  EXPECT_EQ(saved.rfind("bind F2 \"togglemenu settings\"\nqdr_segmentnum \"9\"\n", 0), 0u) << saved;
}

// A config the player write-protected is not replaced by --save: one line, exit 1, before any work
// (no display is needed to be told), and the file as it was.
TEST_F(CommandFilesTest, ASaveOntoAWriteProtectedConfigIsRefused) {
  SKIP_WITHOUT_LIVE_WINDOW();
  ASSERT_EQ(::chmod((dir_ / "p.cfg").c_str(), 0444), 0);
  for (const char* save : {"p.cfg", "link.cfg"}) {
    SCOPED_TRACE(save);
    const CommandRun r = sh(std::string("$S live --frames 1 --config p.cfg --save ") + save);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err,
              std::string("spindrel-sandbox live: --save: ") + save +
                  ": the file is write-protected (mode 0444); left as it is: make it writable or save elsewhere\n");
    EXPECT_EQ(readFile(dir_ / "p.cfg"), kConfig);
    struct stat info {};
    ASSERT_EQ(::stat((dir_ / "p.cfg").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0444u);
  }
}

}  // namespace
