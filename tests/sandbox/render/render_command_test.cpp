// spindrel-sandbox render end to end: the real module drawn over the scene, console values from
// config and --set, the same flight giving the same files, and bad input refused before writing.
#include <gtest/gtest.h>

#include <cairo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sandbox/render/preview_render.h"
#include "sandbox/render/render_options.h"
#include "sandbox/render/scene.h"
#include "tests/support/command_run.h"

// Fontconfig (the overview sheet's label font) keeps its configuration until exit: not a leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

namespace fs = std::filesystem;
using sandbox::RenderOptions;

// Channels run from 0 to 255. The defaulted == and the << below let EXPECT_EQ compare pixels and
// print them on failure.
struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Scene channels are scaled by 255 and rounded half up, so 0.5 becomes 128.
Rgb sceneColor(sandbox::SceneColor c) { return Rgb{int(c.r * 255 + 0.5), int(c.g * 255 + 0.5), int(c.b * 255 + 0.5)}; }

using spindrel_test::readFile;

// A PNG's pixel, read back with Cairo.
Rgb pngPixel(const fs::path& path, int x, int y) {
  // If the PNG cannot be read, the status check fails the test and the pixel stays (-1, -1, -1),
  // which no real pixel equals.
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  EXPECT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS) << path;
  Rgb out{-1, -1, -1};
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    // Rows are stride bytes apart, which can be more than four bytes times the width.
    const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    // Cairo keeps each pixel as a native 32-bit word, with red in bits 16 to 23, green in 8 to 15
    // and blue in 0 to 7; for an opaque pixel these are its channels.
    const std::uint32_t v = reinterpret_cast<const std::uint32_t*>(row)[x];
    out = Rgb{int((v >> 16) & 0xff), int((v >> 8) & 0xff), int(v & 0xff)};
  }
  cairo_surface_destroy(s);
  return out;
}

class RenderCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name and the process id keep concurrent tests and runs from sharing a folder.
    dir_ = fs::temp_directory_path() /
           ("spindrel-render-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(::getpid()));
    // A folder left by an earlier process with the same id is cleared before use.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The ofstream temporary is closed at the end of the statement, so the file is complete before
  // its path is returned.
  fs::path write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return dir_ / name;
  }
  // An empty scenario path is the default case, which the same-flight test renders as 30 frames at
  // 5 fps.
  RenderOptions options(const std::string& scenario = "") {
    RenderOptions o;
    o.scenarioPath = scenario;
    // Output goes one level below out/, so expectNothingWritten can also catch a staging folder
    // left beside it.
    o.outDir = (dir_ / "out" / "preview").string();
    return o;
  }
  // Nothing of a refused render is left: no output folder, no staging folder beside it.
  void expectNothingWritten() {
    EXPECT_FALSE(fs::exists(dir_ / "out" / "preview"));
    if (fs::exists(dir_ / "out"))
      for (const auto& entry : fs::directory_iterator(dir_ / "out")) ADD_FAILURE() << "left behind: " << entry.path();
  }

  fs::path dir_;
};

// One frame: camera at (0, 0, 100) looking along +X, the car 200 ahead facing +Y, so the Rotation
// Axis Arrow runs from the canvas centre (160, 90) to the right: 55 units at depth 200 are 44 pixels.
constexpr const char* kSideViewScenario = R"({
  "canvas": {"width": 320, "height": 180},
  "frames": [{"camera": {"location": [0, 0, 100], "rotation": [0, 0, 0], "fov": 90},
              "car": {"location": [200, 0, 100], "rotation": [0, 16384, 0]}}]})";

// Only the Rotation Axis Arrow, 5 pixels wide, green.
constexpr const char* kArrowOnlyConfig = R"(# the rotation arrow alone
qdr_ar1_enabled 0
qdr_segmentenabled 0
// the line too
qdr_segmentlineenabled 0
qdr_highlighter 0
qdr_arr2_extendL 0

qdr_ar2_l_thickness 5
qdr_ar2_l #00FF00
)";

TEST_F(RenderCommandTest, FrameShowsThePluginsLineOverTheScene) {
  RenderOptions o = options(write("side.json", kSideViewScenario).string());
  o.configPath = write("arrow.cfg", kArrowOnlyConfig).string();
  // A successful report gives the frame count and the list of files written.
  const auto report = sandbox::renderPreview(o, nullptr, false);
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->frames, 1);
  const fs::path frame = dir_ / "out" / "preview" / "frame_0000.png";
  const Rgb sky = sceneColor(sandbox::kSkyColor);
  const Rgb ground = sceneColor(sandbox::kGroundColor);
  struct Case {
    int x, y;
    Rgb want;
  };
  // The arrow runs right from (160, 90), so x 165 and 185 lie on it. A 5-pixel width covers y 88
  // to 92, while y 80 is clear of it, and the lower right corner is ground.
  const Case cases[] = {
      {165, 90, {0, 255, 0}}, {185, 88, {0, 255, 0}}, {185, 92, {0, 255, 0}},  // along the arrow, 5 pixels wide
      {185, 80, sky},         {10, 10, sky},          {300, 170, ground},      // the scene elsewhere
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "pixel " << c.x << ", " << c.y);
    EXPECT_EQ(pngPixel(frame, c.x, c.y), c.want);
  }
  EXPECT_TRUE(fs::exists(dir_ / "out" / "preview" / "overview.png"));
  EXPECT_TRUE(fs::exists(dir_ / "out" / "preview" / "settings.png"));
}

TEST_F(RenderCommandTest, SetOverridesTheConfigFile) {
  RenderOptions o = options(write("side.json", kSideViewScenario).string());
  o.configPath = write("arrow.cfg", kArrowOnlyConfig).string();
  // A --set value wins over the config file, and the quoted "3" is accepted as the number 3.
  o.sets = {{"qdr_ar2_l", "#0000FF"}, {"qdr_ar2_l_thickness", "\"3\""}};
  const auto report = sandbox::renderPreview(o, nullptr, false);
  ASSERT_TRUE(report) << report.error();
  const fs::path frame = dir_ / "out" / "preview" / "frame_0000.png";
  EXPECT_EQ(pngPixel(frame, 185, 89), (Rgb{0, 0, 255}));
  // Row 88 is two above the centre, inside a 5-pixel line (88 to 92) but outside a 3-pixel one (89
  // to 91).
  EXPECT_EQ(pngPixel(frame, 185, 88), sceneColor(sandbox::kSkyColor));  // 3 pixels wide now, not 5
}

TEST_F(RenderCommandTest, SameFlightGivesTheSameFiles) {
  RenderOptions o = options();
  o.fps = 5;
  o.size = Vector2{96, 54};
  const auto first = sandbox::renderPreview(o, nullptr, false);
  ASSERT_TRUE(first) << first.error();
  // Thirty frames at 5 fps.
  EXPECT_EQ(first->frames, 30);  // six seconds at 5 fps
  // Moving the first output aside makes the second run write a fresh folder, so the byte
  // comparison below checks two independent renders.
  fs::rename(dir_ / "out" / "preview", dir_ / "first");
  const auto second = sandbox::renderPreview(o, nullptr, false);
  ASSERT_TRUE(second) << second.error();
  ASSERT_EQ(second->files, first->files);
  // The 32 files are the 30 frames plus the overview sheet and the settings page.
  ASSERT_EQ(first->files.size(), 32u);  // frames, overview sheet, settings page
  for (const std::string& name : first->files) {
    SCOPED_TRACE(name);
    EXPECT_EQ(readFile(dir_ / "first" / name), readFile(dir_ / "out" / "preview" / name));
  }
}

TEST_F(RenderCommandTest, RenderReplacesOnlyItsOwnFilesInAnExistingFolder) {
  fs::create_directories(dir_ / "out" / "preview");
  write("out/preview/frame_0099.png", "stale");
  write("out/preview/notes.txt", "mine");
  RenderOptions o = options(write("side.json", kSideViewScenario).string());
  const auto report = sandbox::renderPreview(o, nullptr, false);
  ASSERT_TRUE(report) << report.error();
  // frame_0099.png is the kind of file a render writes, so it goes even though this render has
  // only one frame, while notes.txt stays untouched.
  EXPECT_FALSE(fs::exists(dir_ / "out" / "preview" / "frame_0099.png"));
  EXPECT_TRUE(fs::exists(dir_ / "out" / "preview" / "frame_0000.png"));
  EXPECT_EQ(readFile(dir_ / "out" / "preview" / "notes.txt"), "mine");
  // Only the preview folder remains under out/, so no staging folder is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "out"), fs::directory_iterator()), 1);
}

TEST_F(RenderCommandTest, BadInputIsRefusedBeforeAnythingIsWritten) {
  const std::string d = dir_.string() + "/";
  write("flight.json", R"({"flight": [{"seconds": 1, "lateral": 2}]})");
  write("cvars.json", R"({"cvars": {"qdr_segmentnum": "x"}, "frames": [{}]})");
  write("frames.json", R"({"frames": [{}, {"cvars": {"qdr_nope": 1}}]})");
  write("steps.json", R"({"flight": [{"seconds": 1}, {"seconds": 1, "cvars": {"qdr_nope": 1}}]})");
  write("tiny.json", R"({"canvas": {"width": 0, "height": 0}, "frames": [{}]})");
  write("empty.json", R"({"frames": []})");
  write("bad.cfg", "# mine\nqdr_highlighter 1\nqdr_segmentnum wide\n");
  write("nameless.cfg", "qdr_nope 1\n");
  write("file", "not a folder");
  struct Case {
    const char* name;
    RenderOptions options;
    int code;
    std::string error;
  };
  // Each variant starts from the default options, with no scenario, and applies one change.
  auto with = [&](auto change) {
    RenderOptions o = options();
    change(o);
    return o;
  };
  // Errors name the offending file, or "spindrel-sandbox render:" for command-line values,
  // followed by the path inside the input that is at fault.
  const Case cases[] = {
      {"missing scenario", options(d + "nope.json"), 2,
       d + "nope.json: cannot open scenario file: No such file or directory"},
      {"bad flight", options(d + "flight.json"), 2,
       d + "flight.json: flight[0].lateral: expected a number from -1 to 1"},
      {"bad scenario cvar", options(d + "cvars.json"), 2,
       d + "cvars.json: cvars.qdr_segmentnum: 'x' is not a number for qdr_segmentnum"},
      {"bad frame cvar", options(d + "frames.json"), 2,
       d + "frames.json: frames[1].cvars.qdr_nope: unknown console variable 'qdr_nope'"},
      {"bad step cvar", options(d + "steps.json"), 2,
       d + "steps.json: flight[1].cvars.qdr_nope: unknown console variable 'qdr_nope'"},
      {"no canvas", options(d + "tiny.json"), 2,
       d + "tiny.json: canvas.width: 0 pixels cannot be rendered (each side from 16 to 8192; see --size)"},
      {"no frames", options(d + "empty.json"), 2, d + "empty.json: frames: no frame to render"},
      {"missing config", with([&](RenderOptions& o) { o.configPath = d + "none.cfg"; }), 2,
       d + "none.cfg: cannot open config file: No such file or directory"},
      {"bad config value", with([&](RenderOptions& o) { o.configPath = d + "bad.cfg"; }), 2,
       d + "bad.cfg:3: 'wide' is not a number for qdr_segmentnum"},
      {"unknown config name", with([&](RenderOptions& o) { o.configPath = d + "nameless.cfg"; }), 2,
       d + "nameless.cfg:1: unknown console variable 'qdr_nope'"},
      {"unknown --set name", with([&](RenderOptions& o) {
         // Each set is a name and value pair, shown in the error as name=value.
         o.sets = {{"qdr_nope", "1"}};
       }),
       2, "spindrel-sandbox render: --set qdr_nope=1: unknown console variable 'qdr_nope'"},
      {"bad --set colour", with([&](RenderOptions& o) {
         o.sets = {{"qdr_ar2_l", "red"}};
       }),
       2,
       "spindrel-sandbox render: --set qdr_ar2_l=red: 'red' is not a colour for qdr_ar2_l (use #RRGGBB, "
       "#RRGGBBAA or (R, G, B, A))"},
      {"--out is a file", with([&](RenderOptions& o) { o.outDir = d + "file"; }), 2,
       "spindrel-sandbox render: --out '" + d + "file': exists and is not a folder"},
      {"no module", with([&](RenderOptions& o) { o.modulePath = d + "none.so"; }), 2,
       d + "none.so: cannot open module: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto report = sandbox::renderPreview(c.options, nullptr, false);
    ASSERT_FALSE(report);
    // The command turns bad input into exit code 2 and the environment into 1.
    EXPECT_EQ(report.failure().kind == sandbox::Failure::Kind::BadInput ? 2 : 1, c.code);
    // Only the expected start of the message is compared, so trailing detail may vary.
    EXPECT_EQ(report.error().substr(0, c.error.size()), c.error);
    // Each refused render is checked to have created neither the output folder nor anything beside
    // it.
    expectNothingWritten();
  }
}

// The command line itself: exit codes, the one-line error on stderr, where it wrote on stdout.
// Scenarios may give any canvas a host could; painting needs each side from 16 to 8192 pixels, and
// the failure names the side that is out.
TEST(PaintableCanvas, EachSideFrom16To8192) {
  // Both bounds are inclusive: 16 and 8192 pass, 15 and 8193 fail. The width is checked first, so
  // 0 by 0 names the width.
  struct Case {
    Vector2 canvas;
    const char* error;  // null: paintable
  };
  const Case cases[] = {
      {{16, 16}, nullptr},
      {{8192, 8192}, nullptr},
      {{960, 540}, nullptr},
      {{15, 540}, "f.json: canvas.width: 15 pixels cannot be rendered (each side from 16 to 8192; see --size)"},
      {{8193, 540}, "f.json: canvas.width: 8193 pixels cannot be rendered (each side from 16 to 8192; see --size)"},
      {{960, 15}, "f.json: canvas.height: 15 pixels cannot be rendered (each side from 16 to 8192; see --size)"},
      {{960, 16384}, "f.json: canvas.height: 16384 pixels cannot be rendered (each side from 16 to 8192; see --size)"},
      {{0, 0}, "f.json: canvas.width: 0 pixels cannot be rendered (each side from 16 to 8192; see --size)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.canvas.X << " x " << c.canvas.Y);
    const auto checked = sandbox::checkPaintableCanvas(c.canvas, "f.json");
    if (!c.error) {
      EXPECT_TRUE(checked) << checked.error();
      continue;
    }
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), c.error);
    // Every refused canvas is a BadInput failure, which the command turns into exit code 2.
    EXPECT_EQ(checked.failure().kind, sandbox::Failure::Kind::BadInput);
  }
}

TEST_F(RenderCommandTest, CommandLineReportsAndExits) {
  const std::string command = SPINDREL_SANDBOX_COMMAND;
  const std::string out = (dir_ / "stdout").string();
  const std::string err = (dir_ / "stderr").string();
  auto run = [&](const std::string& args) {
    // The shell runs the command with stdout and stderr redirected to files, so both can be read
    // back afterwards.
    const int status = std::system((command + " render " + args + " >" + out + " 2>" + err).c_str());
    // A command killed by a signal returns -1, which matches no expected exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  // An out-of-range --fps is refused with exit code 2 and a single line on stderr.
  EXPECT_EQ(run("--fps 0"), 2);
  EXPECT_EQ(readFile(err), "spindrel-sandbox render: --fps '0': expected a whole number from 1 to 240\n");
  const fs::path scenario = write("side.json", kSideViewScenario);
  EXPECT_EQ(run(scenario.string() + " --out " + (dir_ / "o").string()), 0);
  // rfind from position 0 returning 0 is a prefix test on stdout.
  EXPECT_EQ(readFile(out).rfind("render: wrote 1 frames (frame_0000.png ... frame_0000.png)", 0), 0u) << readFile(out);
  EXPECT_NE(readFile(out).find((dir_ / "o" / "overview.png").string()), std::string::npos);
  // Not a terminal: plain progress lines (a sanitizer build may add its report after them).
  EXPECT_EQ(readFile(err).rfind("render: 1/1\n", 0), 0u) << readFile(err);
  EXPECT_TRUE(fs::exists(dir_ / "o" / "frame_0000.png"));
}

}  // namespace
