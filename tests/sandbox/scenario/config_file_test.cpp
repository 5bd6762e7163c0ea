// A player's host config: whose line each is, its plugin lines run on a host, and the values in force
// saved into it with every other line kept.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "sandbox/core/sandbox_host.h"
#include "sandbox/core/shown_text.h"
#include "sandbox/scenario/config_file.h"

namespace {

namespace fs = std::filesystem;
using sandbox::printableText;
using sandbox::SandboxHost;

// A player's host config as the host writes and players edit it: binds with quotes, comments, the
// host's and other plugins' variables, commands, Windows line ends.
const std::string kHostConfig =
    "// BakkesMod config\r\n"
    "bakkesmod_log_instantreplay \"0\"\r\n"
    "bind F2 \"togglemenu settings\"\r\n"
    "cl_rendering_scaleform_disabled \"0\"\r\n"
    "qdr_segmentnum \"3\"\r\n"
    "  # qdr_highlighter 0 (commented out: stays)\r\n"
    "plugin load spindrel\r\n"
    "otherplugin_color \"(1, 2, 3, 4)\"\r\n"
    "qdr_nolongerregistered \"1\"\r\n"
    "qdr_segmentnum \"5\"\r\n"
    "exec autoexec.cfg\r\n";

TEST(ConfigLines, FirstWordDecidesWhoseLineItIs) {
  struct Case {
    std::string line;
    std::string name;
    bool plugin;
  };
  const Case cases[] = {
      {"qdr_segmentnum 3", "qdr_segmentnum", true},
      {"  qdr_ar2_l\t\"#00FF00\"", "qdr_ar2_l", true},
      {"\xEF\xBB\xBFqdr_segmentnum 3", "qdr_segmentnum", true},
      {"bind F2 \"togglemenu settings\"", "bind", false},
      {"plugin load spindrel", "plugin", false},
      {"qdr", "qdr", false},
      {"QDR_segmentnum 1", "QDR_segmentnum", false},
      {"# qdr_segmentnum 3", "", false},
      {"// qdr_segmentnum 3", "", false},
      {"   ", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(printableText(c.line));
    EXPECT_EQ(sandbox::configLineName(c.line), c.name);
    EXPECT_EQ(sandbox::isPluginLine(sandbox::configLineName(c.line)), c.plugin);
  }
}

TEST(MergeConfigText, RewritesOnlyThePluginsLinesOfAHostConfig) {
  const std::vector<std::pair<std::string, std::string>> values = {
      {"qdr_segmentnum", "7"}, {"qdr_ar2_l", "#10203040"}, {"qdr_highlighter", "1"}};
  const std::string merged = sandbox::mergeConfigText(kHostConfig, values);
  EXPECT_EQ(merged,
            "// BakkesMod config\r\n"
            "bakkesmod_log_instantreplay \"0\"\r\n"
            "bind F2 \"togglemenu settings\"\r\n"
            "cl_rendering_scaleform_disabled \"0\"\r\n"
            "qdr_segmentnum \"7\"\r\n"
            "  # qdr_highlighter 0 (commented out: stays)\r\n"
            "plugin load spindrel\r\n"
            "otherplugin_color \"(1, 2, 3, 4)\"\r\n"
            "qdr_nolongerregistered \"1\"\r\n"
            "exec autoexec.cfg\r\n"
            "qdr_ar2_l \"#10203040\"\r\n"
            "qdr_highlighter \"1\"\r\n");
  // Saving again over the result changes nothing.
  EXPECT_EQ(sandbox::mergeConfigText(merged, values), merged);
}

TEST(MergeConfigText, NewFilesAndLastLinesWithoutALineEnd) {
  const std::vector<std::pair<std::string, std::string>> values = {{"qdr_segmentnum", "7"},
                                                                   {"qdr_ar2_l", "(1, 2, 3.5, 4)"}};
  EXPECT_EQ(sandbox::mergeConfigText("", values), "qdr_segmentnum \"7\"\nqdr_ar2_l \"(1, 2, 3.5, 4)\"\n");
  EXPECT_EQ(sandbox::mergeConfigText("bind F2 \"x\"", values),
            "bind F2 \"x\"\nqdr_segmentnum \"7\"\nqdr_ar2_l \"(1, 2, 3.5, 4)\"\n");
  // A rewritten last line gets a line end; an untouched one keeps having none.
  EXPECT_EQ(sandbox::mergeConfigText("qdr_ar2_l #000000\nqdr_segmentnum 1", values),
            "qdr_ar2_l \"(1, 2, 3.5, 4)\"\nqdr_segmentnum \"7\"\n");
  EXPECT_EQ(sandbox::mergeConfigText("qdr_ar2_l 1\nqdr_segmentnum 1\nbind x y", values),
            "qdr_ar2_l \"(1, 2, 3.5, 4)\"\nqdr_segmentnum \"7\"\nbind x y");
  // A byte-order mark before a rewritten first line stays.
  EXPECT_EQ(sandbox::mergeConfigText("\xEF\xBB\xBFqdr_segmentnum 1\n", {{"qdr_segmentnum", "2"}}),
            "\xEF\xBB\xBFqdr_segmentnum \"2\"\n");
}

// A host with two of the plugin's variables, and a folder for config files.
class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("spindrel-config-file-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    host_.cvars().registerCvar({"qdr_segmentnum", "4", "", false, true, 2.0f, true, 10.0f, true});
    host_.cvars().registerCvar({"qdr_highlighter", "0", "", false, true, 0.0f, true, 1.0f, true});
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }

  fs::path dir_;
  SandboxHost host_;
};

// Two configs joined: the second one's byte-order mark starts a line inside the file. On a line of the
// plugin's it is named, since the host would read it as part of the name; anywhere else the line is
// passed over as before, and at the very start of the file it is skipped.
TEST_F(ConfigFileTest, AByteOrderMarkInsideAConfigIsNamed) {
  const struct {
    const char* what;
    std::string text;
    std::string error;  // empty: read, with `passedOver` lines passed over
    int passedOver = 0;
  } cases[] = {
      {"joined", "qdr_segmentnum 4\n\xEF\xBB\xBFqdr_segmentnum 5\n",
       ":2: a byte-order mark (U+FEFF) starts the line, before 'qdr_segmentnum', and the host would read it as part "
       "of the name: remove the mark (two files joined?)"},
      {"after blanks, CRLF", "bind F2 \"x\"\r\n\r\n \t\xEF\xBB\xBFqdr_highlighter \"1\"\r\n",
       ":3: a byte-order mark (U+FEFF) starts the line, before 'qdr_highlighter', and the host would read it as part "
       "of the name: remove the mark (two files joined?)"},
      {"another's line",
       "qdr_segmentnum 4\n\xEF\xBB\xBF// joined\n\xEF\xBB\xBF"
       "bind F3 \"y\"\n",
       "", 1},
      {"file start", "\xEF\xBB\xBFqdr_segmentnum 6\n", "", 0},
      {"inside a line", "qdr_segmentnum 6 \xEF\xBB\xBF\n", ":1: '6 \xEF\xBB\xBF' is not a number for qdr_segmentnum"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = write("joined.cfg", c.text);
    sandbox::HostSession game(host_);
    const auto run = sandbox::runConfigFile(game, path);
    if (c.error.empty()) {
      ASSERT_TRUE(run) << run.error();
      EXPECT_EQ(run->passedOver, c.passedOver);
      continue;
    }
    ASSERT_FALSE(run);
    EXPECT_EQ(run.failure().kind, sandbox::Failure::Kind::BadInput);
    EXPECT_EQ(run.error(), path + c.error);
  }
}

// --save onto an existing config: only the plugin's lines change, and the result reads back.
TEST_F(ConfigFileTest, SavedConfigKeepsEveryOtherLine) {
  const std::string existing = "bind F2 \"togglemenu settings\"\r\nqdr_segmentnum \"3\"\r\nplugin load spindrel\r\n";
  const std::string path = write("saved.cfg", existing);
  ASSERT_TRUE(host_.cvars().setFromText("qdr_segmentnum", "8"));
  const auto text = sandbox::savedConfigText(host_.cvars(), path);
  ASSERT_TRUE(text) << text.error();
  std::string expected = "bind F2 \"togglemenu settings\"\r\nqdr_segmentnum \"8\"\r\nplugin load spindrel\r\n";
  for (const sandbox::ConsoleVariable* var : host_.cvars().all())
    if (var->registration.name != "qdr_segmentnum") expected += var->registration.name + " \"" + var->text + "\"\r\n";
  EXPECT_EQ(*text, expected);
  const auto fresh = sandbox::savedConfigText(host_.cvars(), (dir_ / "none.cfg").string());
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->find("bind"), std::string::npos);
  EXPECT_NE(fresh->find("qdr_segmentnum \"8\"\n"), std::string::npos);

  // Read back by a fresh console: the same values, the other lines passed over.
  write("saved.cfg", *text);
  SandboxHost other;
  for (const sandbox::ConsoleVariable* var : host_.cvars().all()) other.cvars().registerCvar(var->registration);
  sandbox::HostSession game(other);
  const auto run = sandbox::runConfigFile(game, path);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->passedOver, 2);
  for (const sandbox::ConsoleVariable* var : host_.cvars().all())
    EXPECT_EQ(other.cvars().find(var->registration.name)->text, var->text) << var->registration.name;
}

}  // namespace
