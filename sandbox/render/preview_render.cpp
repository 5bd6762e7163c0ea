#include "preview_render.h"

#include <cairo.h>
#include <unistd.h>

#include <fmt/format.h>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>

#include "config_file.h"
#include "frame_painter.h"
#include "module_loader.h"
#include "overview_sheet.h"
#include "progress.h"
#include "recorder.h"
#include "render_scenario.h"
#include "sandbox_host.h"
#include "scenario_runner.h"
#include "scene_painter.h"
#include "settings_window.h"

namespace sandbox {
namespace {

namespace fs = std::filesystem;

constexpr int kSheetCells = 12;

// The output folder as an absolute path without a trailing separator.
fs::path outputFolder(const std::string& outDir) {
  fs::path out = fs::absolute(fs::path(outDir)).lexically_normal();
  if (!out.has_filename() && out.has_parent_path() && out != out.root_path()) out = out.parent_path();
  return out;
}

// Files a render writes; only these are replaced in an output folder that already exists.
bool isRenderFile(const std::string& name) {
  if (name == kOverviewFileName || name == kSettingsFileName) return true;
  // frame_ and four digits or more, then .png
  const std::string prefix = "frame_", suffix = ".png";
  if (name.size() < prefix.size() + 4 + suffix.size() || name.rfind(prefix, 0) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  return digits.find_first_not_of("0123456789") == std::string::npos;
}

// Moves the finished files from `staging` into `out`: a rename of the whole folder when `out` is
// new, else the earlier render's files in `out` give way to the new ones (nothing else is touched).
Result<void> publish(const fs::path& staging, const fs::path& out) {
  std::error_code ec;
  if (!fs::exists(out, ec)) {
    fs::rename(staging, out, ec);
    if (ec)
      return Failure::environment(fmt::format("{}: cannot move the render into place: {}", out.string(), ec.message()));
    return {};
  }
  std::vector<fs::path> stale;
  for (const auto& entry : fs::directory_iterator(out, ec))
    if (entry.is_regular_file() && isRenderFile(entry.path().filename().string())) stale.push_back(entry.path());
  if (ec) return Failure::environment(fmt::format("{}: cannot list the folder: {}", out.string(), ec.message()));
  for (const auto& path : stale) fs::remove(path, ec);
  for (const auto& entry : fs::directory_iterator(staging, ec)) {
    fs::rename(entry.path(), out / entry.path().filename(), ec);
    if (ec)
      return Failure::environment(fmt::format("{}: cannot move {} into place: {}", out.string(),
                                              entry.path().filename().string(), ec.message()));
  }
  fs::remove(staging, ec);
  return {};
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

}  // namespace

std::string frameFileName(int index) { return fmt::format("frame_{:04d}.png", index); }

Result<RenderReport> renderPreview(const RenderOptions& options, std::FILE* progressOut, bool terminal) {
  // --- everything that can be wrong with the input, before anything is written ---
  auto loaded = loadRenderScenario(options.scenarioPath, options.fps);
  if (!loaded) return loaded.failure();
  Scenario& scenario = loaded->scenario;
  const std::string& source = loaded->source;
  if (options.size) {
    scenario.canvas = *options.size;
    for (ScenarioFrame& frame : scenario.frames) frame.state.canvasSize = *options.size;
  }
  const Vector2 canvas = scenario.canvas;
  if (canvas.X < kMinCanvasSide || canvas.Y < kMinCanvasSide || canvas.X > kMaxCanvasSide || canvas.Y > kMaxCanvasSide)
    return Failure::badInput(
        fmt::format("{}: canvas: {} x {} pixels cannot be rendered (each side from {} to {}; see --size)", source,
                    canvas.X, canvas.Y, kMinCanvasSide, kMaxCanvasSide));
  if (scenario.frames.empty()) return Failure::badInput(fmt::format("{}: frames: no frame to render", source));

  const fs::path out = outputFolder(options.outDir);
  std::error_code ec;
  if (!out.has_filename() || out == out.root_path())
    return Failure::badInput(
        fmt::format("spindrel-sandbox render: --out '{}': cannot render into the root folder", options.outDir));
  if (fs::exists(out, ec) && !fs::is_directory(out, ec))
    return Failure::badInput(
        fmt::format("spindrel-sandbox render: --out '{}': exists and is not a folder", options.outDir));

  SandboxHost host;
  host.game().canvasSize = canvas;
  const std::string modulePath = options.modulePath.empty() ? defaultModulePath() : options.modulePath;
  std::string error;
  auto plugin = LoadedPlugin::load(modulePath, host, error);
  if (!plugin) return Failure::environment(error);

  for (const char* line : kPreviewGuideLines)
    if (auto done = host.cvars().runConsoleLine(line); !done)
      return Failure::environment(
          fmt::format("spindrel-sandbox render: the plugin refused the preview's '{}': {}", line, done.error()));
  if (auto done = applyCvars(host, scenario.cvars, "cvars"); !done)
    return Failure::badInput(fmt::format("{}: {}", source, done.error()));
  scenario.cvars.clear();  // applied above, before the config file and --set
  if (!options.configPath.empty())
    if (auto done = runConfigFile(host.cvars(), options.configPath); !done) return done.failure();
  for (const auto& [name, value] : options.sets)
    if (auto done = host.cvars().setFromText(name, value); !done)
      return Failure::badInput(fmt::format("spindrel-sandbox render: --set {}={}: {}", name, value, done.error()));
  {
    ConsoleVariables check = host.cvars();  // the frames' own values, tried on a copy
    for (const auto& [field, cvars] : loaded->laterCvars)
      for (const auto& [name, value] : cvars)
        if (auto done = check.setFromText(name, value); !done)
          return Failure::badInput(fmt::format("{}: {}.{}: {}", source, field, name, done.error()));
  }

  // --- render into a hidden folder beside the output folder ---
  fs::create_directories(out.parent_path(), ec);
  if (ec)
    return Failure::environment(
        fmt::format("{}: cannot create the folder: {}", out.parent_path().string(), ec.message()));
  const fs::path staging = out.parent_path() / fmt::format(".{}.partial-{}", out.filename().string(), ::getpid());
  fs::remove_all(staging, ec);
  if (!fs::create_directory(staging, ec))
    return Failure::environment(fmt::format("{}: cannot create the folder: {}", staging.string(), ec.message()));

  RenderReport report;
  report.outDir = out.string();
  const int frameCount = static_cast<int>(scenario.frames.size());
  const std::vector<int> sheetIndices = sheetFrames(frameCount, kSheetCells);
  const std::set<int> onSheet(sheetIndices.begin(), sheetIndices.end());
  OverviewSheet sheet(
      fmt::format("spindrel preview  -  {}  -  {} frames at {} fps, every guide on", source, frameCount, options.fps));
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, canvas.X, canvas.Y));
  std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
  Progress progress(progressOut, terminal, "render", frameCount);
  std::string writeError;

  host.recorder().clear();
  const auto ran = runScenario(host, scenario, source, [&](int index) {
    if (writeError.empty()) {
      paintScene(cr.get(), host.game());
      paintCanvasCalls(cr.get(), host.recorder().calls(), index, canvas.X, canvas.Y);
      cairo_surface_flush(surface.get());
      const std::string name = frameFileName(index);
      const cairo_status_t status = cairo_surface_write_to_png(surface.get(), (staging / name).c_str());
      if (status != CAIRO_STATUS_SUCCESS)
        writeError =
            fmt::format("{}: cannot write PNG ({})", (staging / name).string(), cairo_status_to_string(status));
      else
        report.files.push_back(name);
      if (onSheet.count(index) != 0)
        sheet.add(surface.get(), frameLabel(scenario.frames[static_cast<std::size_t>(index)], index, options.fps));
    }
    host.recorder().clear();  // each frame is painted from its own calls only
    progress.update(index + 1);
  });
  progress.finish();
  // The settings page as the player would find it after the run, with the values the frames ended on.
  bool settingsPage = false;
  if (ran && writeError.empty()) {
    const auto page = renderSettingsPagePng(*plugin, (staging / kSettingsFileName).string());
    settingsPage = page.ok();
    if (!page) writeError = page.error();
  }
  plugin.reset();

  auto abandon = [&](Failure failure) {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    return failure;
  };
  if (!ran) return abandon(ran.failure());
  if (!writeError.empty()) return abandon(Failure::environment(writeError));
  if (auto written = sheet.writePng((staging / kOverviewFileName).string()); !written)
    return abandon(written.failure());
  report.files.push_back(kOverviewFileName);
  if (settingsPage) report.files.push_back(kSettingsFileName);
  if (auto moved = publish(staging, out); !moved) return abandon(moved.failure());
  report.frames = frameCount;
  return report;
}

}  // namespace sandbox
