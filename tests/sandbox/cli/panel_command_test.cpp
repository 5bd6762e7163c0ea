// spindrel-sandbox panel end to end: the page as a PNG, --set values in it, and bad arguments
// refused with one line and exit code 2 before anything is written.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "sandbox/core/console_value_text.h"
#include "sandbox/render/plugin_variables.h"
#include "tests/support/command_run.h"

namespace {

namespace fs = std::filesystem;

// Filled by run: exitCode is -1 when the shell did not exit normally, and out and err hold the
// command's standard output and error as read back from files.
struct CommandRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

using spindrel_test::readFile;

class PanelCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named by process id alone, so every test in one run gets the same path; SetUp
    // empties it first so each test starts with nothing in it.
    dir_ = fs::temp_directory_path() / ("panel_command_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the command in the test's folder; `args` are passed through a shell, single-quoted.
  CommandRun run(const std::string& args) const {
    // args go into the shell line as they stand, so callers quote them themselves. Because of the
    // cd, relative outputs such as out/panel.png land in dir_.
    const std::string command =
        "cd '" + dir_.string() + "' && '" SPINDREL_SANDBOX_COMMAND "' panel " + args + " >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    CommandRun r;
    // A command ended by a signal gives -1 here, so it can never match an expected 0 or 2.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFile(dir_ / "stdout.txt");
    r.err = readFile(dir_ / "stderr.txt");
    return r;
  }

  // Red, green, blue of a pixel of a PNG file.
  static std::array<int, 3> pixel(const fs::path& png, int x, int y) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    std::array<int, 3> out{-1, -1, -1};
    // If the PNG cannot be read, the result stays {-1, -1, -1} and fails any colour comparison.
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
      // The pixel is read as one 32-bit word in cairo's layout: red in bits 16 to 23, green in 8
      // to 15, blue in 0 to 7. For example, 0xFF00FF00 gives {0, 255, 0}.
      const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
      const std::uint32_t v = reinterpret_cast<const std::uint32_t*>(row)[x];
      out = {int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)};
    }
    cairo_surface_destroy(s);
    return out;
  }

  fs::path dir_;
};

// Centre of the "Line Color1" swatch: the rotation-axis box at (0, 25), the swatch at (20, 48) in it.
constexpr int kSwatchX = 29;
// 29 is 0 + 20 + 9 and 82 is 25 + 48 + 9: the box offset plus the swatch offset plus 9.
constexpr int kSwatchY = 82;

TEST_F(PanelCommandTest, WritesThePageToOutPanelPngByDefault) {
  const CommandRun r = run("");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "panel: wrote out/panel.png\n");
  const fs::path png = dir_ / "out" / "panel.png";
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(s), 720);
  EXPECT_EQ(cairo_image_surface_get_height(s), 300);
  cairo_surface_destroy(s);
  // The plugin's default line colour.
  const auto line =
      sandbox::parseColorText(sandbox::findPluginVariable(sandbox::cvar::kRotationLineColor)->defaultValue);
  ASSERT_TRUE(line);
  EXPECT_EQ(pixel(png, kSwatchX, kSwatchY), (std::array<int, 3>{int(line->R), int(line->G), int(line->B)}));
}

TEST_F(PanelCommandTest, ShowsSetValuesInTheImage) {
  // Setting the same variable to #00FF00 must turn the swatch pure green. The nested --out path
  // also shows that missing folders are created.
  const CommandRun r = run("--set qdr_ar2_l=#00FF00 --set qdr_segmentdistance=70 --out 'deep/er/page.png'");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(pixel(dir_ / "deep" / "er" / "page.png", kSwatchX, kSwatchY), (std::array<int, 3>{0, 255, 0}));
}

TEST_F(PanelCommandTest, RefusesBadArgumentsWithOneLineAndWritesNothing) {
  struct Row {
    const char* args;
    const char* message;
  };
  const Row rows[] = {
      {"--set qdr_nope=1", "--set qdr_nope=1: unknown console variable 'qdr_nope'"},
      {"--set qdr_ar2_l=green",
       "--set qdr_ar2_l=green: 'green' is not a colour for qdr_ar2_l (use #RRGGBB, #RRGGBBAA or (R, G, B, A))"},
      {"--set qdr_segmentoffset=far", "--set qdr_segmentoffset=far: 'far' is not a number for qdr_segmentoffset"},
      {"--set novalue", "--set 'novalue': expected NAME=VALUE"},
      {"--set =1", "--set '=1': expected NAME=VALUE"},
      {"--set", "--set needs NAME=VALUE"},
      {"--out", "--out needs a file name"},
      {"--size 2", "unknown option '--size'"},
      {"scenario.json", "unexpected argument 'scenario.json' (panel takes no scenario)"},
      {"--config", "--config needs a file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args);
    const CommandRun r = run(row.args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, std::string("spindrel-sandbox panel: ") + row.message + "\n");
    // No out folder at all shows that a refused command does not even start the default output.
    EXPECT_FALSE(fs::exists(dir_ / "out"));
  }
}

TEST_F(PanelCommandTest, NamesAnOutputItCannotWrite) {
  // A file standing where the output's parent folder should be makes the output path impossible to
  // create.
  std::ofstream(dir_ / "plain-file") << "not a folder";
  const CommandRun r = run("--out plain-file/page.png");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "plain-file: exists and is not a folder\n");
  // The first newline being the last character means the message is exactly one line.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line";
  EXPECT_EQ(readFile(dir_ / "plain-file"), "not a folder");
}

}  // namespace
