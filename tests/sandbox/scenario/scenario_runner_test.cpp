// The console set-up that render, live and panel share: its order, its messages, and a player's
// host config run within it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "sandbox/core/sandbox_host.h"
#include "sandbox/render/plugin_variables.h"
#include "sandbox/scenario/scenario_runner.h"

namespace {

namespace fs = std::filesystem;
using sandbox::ConsoleSetup;
using sandbox::CvarAssignments;
using sandbox::SandboxHost;

// Fixture for the console set-up. It provides a host whose console holds every preview guide
// variable (registered as "0") plus qdr_segmentnum (registered as "4"), a per-process folder for
// config files, and a runner that captures the notes the set-up prints.
class ConsoleSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name keeps test processes run side by side from writing into,
    // or removing, each other's folder.
    dir_ = fs::temp_directory_path() / ("spindrel-console-setup-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // The variables the preview's guide lines name, and one more; all numbers.
    for (const char* name : sandbox::kPreviewGuides)
      host_.cvars().registerCvar({name, "0", "", false, true, 0.0f, true, 1.0f, true});
    host_.cvars().registerCvar({"qdr_segmentnum", "4", "", false, true, 2.0f, true, 10.0f, true});
  }
  // remove_all deletes the folder with every file written into it, so no test sees another's
  // configs.
  void TearDown() override { fs::remove_all(dir_); }

  // Written in binary mode, so CRLF line ends and byte-order marks reach the reader exactly as
  // given. The returned full path is what expected error messages begin with.
  std::string write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }
  // The find result is dereferenced unchecked, so the name must already be registered on the host.
  std::string value(const char* name) { return host_.cvars().find(name)->text; }
  // Runs the set-up; the notes it printed in `notes`.
  sandbox::Result<void> setUp(const ConsoleSetup& setup, std::string& notes) {
    // tmpfile gives setUpConsole a real stream to print to. Afterwards it is rewound and read byte
    // by byte to EOF. notes is cleared first, so text from an earlier run in the same test does
    // not linger.
    std::FILE* out = std::tmpfile();
    auto done = sandbox::setUpConsole(host_, setup, out);
    std::rewind(out);
    notes.clear();
    for (int c; (c = std::fgetc(out)) != EOF;) notes += static_cast<char>(c);
    std::fclose(out);
    return done;
  }

  fs::path dir_;
  SandboxHost host_;
};

// Each step overrides the ones before it. Traced for qdr_segmentnum: 4 when registered, 5 from the
// scenario, then 6 from the config; --set comes last of all.
TEST_F(ConsoleSetupTest, GuidesThenScenarioThenConfigThenSet) {
  const CvarAssignments scenario = {{"qdr_highlighter", "0"}, {"qdr_segmentnum", "5"}};
  const CvarAssignments sets = {{"qdr_ar1_enabled", "0"}};
  // Positional fields: command, guides to turn on, scenario file name, scenario cvars, later
  // frames' cvars, config path, --set assignments.
  ConsoleSetup setup{"render", sandbox::kPreviewGuides,
                     "s.json", scenario,
                     {},       write("c.cfg", "qdr_segmentnum 6\nqdr_ar2_enabled 0\n"),
                     sets};
  std::string notes;
  ASSERT_TRUE(setUp(setup, notes));
  EXPECT_EQ(notes, "");
  EXPECT_EQ(value("qdr_segmentenabled"), "1");  // a guide nobody turned off
  EXPECT_EQ(value("qdr_highlighter"), "0");     // the scenario's
  EXPECT_EQ(value("qdr_ar2_enabled"), "0");     // the config's
  EXPECT_EQ(value("qdr_segmentnum"), "6");      // the config's over the scenario's
  EXPECT_EQ(value("qdr_ar1_enabled"), "0");     // --set last

  // The panel starts from the plugin's defaults.
  SandboxHost& host = host_;
  // Written straight into the variable, bypassing the console. A set-up with no guides listed
  // leaves it at "0" rather than switching it back on.
  host.cvars().find("qdr_segmentenabled")->text = "0";
  ConsoleSetup panel;
  panel.command = "panel";
  ASSERT_TRUE(setUp(panel, notes));
  EXPECT_EQ(value("qdr_segmentenabled"), "0");
}

// Each source of values fails the same way. The message is prefixed by where the bad value came
// from: file and field path, file and line number, or program and command.
TEST_F(ConsoleSetupTest, EachFailureIsOneLineOfBadInput) {
  const CvarAssignments bad = {{"qdr_segmentnum", "wide"}};
  // frames[0] holds nothing and passes. Only frames[3] fails, so the message names the index of
  // the frame holding the bad value.
  const std::vector<std::pair<std::string, CvarAssignments>> later = {{"frames[0].cvars", {}},
                                                                      {"frames[3].cvars", bad}};
  struct Case {
    const char* what;
    ConsoleSetup setup;
    std::string error;
  };
  const std::string badConfig = write("bad.cfg", "bind F2 \"togglemenu settings\"\r\nqdr_segmentnum wide\r\n");
  // The misspelt name keeps the plugin's prefix, so it is treated as a plugin line and reported as
  // unknown rather than passed over.
  const std::string typo = write("typo.cfg", "qdr_segmentnumm 4\n");
  const Case cases[] = {
      {"scenario",
       {"live", sandbox::kPreviewGuides, "s.json", bad, {}, "", {}},
       "s.json: cvars.qdr_segmentnum: 'wide' is not a number for qdr_segmentnum"},
      {"later",
       {"render", sandbox::kPreviewGuides, "s.json", {}, later, "", {}},
       "s.json: frames[3].cvars.qdr_segmentnum: 'wide' is not a number for qdr_segmentnum"},
      {"config", {"panel", {}, "", {}, {}, badConfig, {}}, badConfig + ":2: 'wide' is not a number for qdr_segmentnum"},
      {"config typo", {"panel", {}, "", {}, {}, typo, {}}, typo + ":1: unknown console variable 'qdr_segmentnumm'"},
      {"set",
       {"live", sandbox::kPreviewGuides, "", {}, {}, "", bad},
       "spindrel-sandbox live: --set qdr_segmentnum=wide: 'wide' is not a number for qdr_segmentnum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string notes;
    const auto done = setUp(c.setup, notes);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.failure().kind, sandbox::Failure::Kind::BadInput);
    EXPECT_EQ(done.error(), c.error);
  }
}

// A module that loads as a plugin but does not register this plugin's variables is bad input.
TEST(ConsoleSetup, APluginThatIsNotThisOneIsBadInput) {
  // A bare host with none of the plugin's variables registered. The first guide command the set-up
  // sends is refused, and the message quotes that command and the console's reason.
  SandboxHost host;
  ConsoleSetup setup;
  setup.command = "render";
  setup.guidesOn = sandbox::kPreviewGuides;
  const auto done = sandbox::setUpConsole(host, setup, nullptr);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.failure().kind, sandbox::Failure::Kind::BadInput);
  EXPECT_EQ(done.error(),
            "spindrel-sandbox render: not this plugin: it refused the preview's 'qdr_ar2_enabled 1': unknown console "
            "variable 'qdr_ar2_enabled'");
}

// The two plugin lines are run. The host variable, bind, plugin and exec lines are the four passed
// over. The blank line and both comment lines (the first behind a file-start byte-order mark) are
// not counted. The last line has no line end yet is still read.
TEST_F(ConsoleSetupTest, AHostConfigIsReadAsItIsAndTheRestCountedInOneNote) {
  const std::string config = write("config.cfg",
                                   "\xEF\xBB\xBF// written by the host\r\n"
                                   "bakkesmod_log_instantreplay \"0\"\r\n"
                                   "bind F2 \"togglemenu settings\"\r\n"
                                   "qdr_segmentnum \"7\"\r\n"
                                   "plugin load spindrel\r\n"
                                   "\r\n"
                                   "# qdr_segmentnum 9\r\n"
                                   "exec autoexec.cfg\r\n"
                                   "qdr_highlighter 1");
  ConsoleSetup setup;
  setup.command = "panel";
  setup.configPath = config;
  std::string notes;
  ASSERT_TRUE(setUp(setup, notes));
  // One note for the whole file, carrying the count, rather than one per line.
  EXPECT_EQ(notes, config + ": 4 lines passed over (other variables and commands)\n");
  EXPECT_EQ(value("qdr_segmentnum"), "7");
  EXPECT_EQ(value("qdr_highlighter"), "1");
}

}  // namespace
