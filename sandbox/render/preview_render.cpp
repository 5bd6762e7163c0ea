#include "sandbox/render/preview_render.h"

#include <cairo.h>

#include <fmt/format.h>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <utility>

#include "sandbox/core/module_loader.h"
#include "sandbox/core/recorder.h"
#include "sandbox/core/shown_text.h"
#include "sandbox/files/output_folder.h"
#include "sandbox/process/plugin_process.h"
#include "sandbox/process/settings_page.h"
#include "sandbox/render/overview_sheet.h"
#include "sandbox/render/png_encoding.h"
#include "sandbox/render/progress.h"
#include "sandbox/render/scene_painter.h"
#include "sandbox/scenario/scenario_runner.h"
#include "sandbox/world/flown_scenario.h"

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

Failure interrupted(int signal) {
  const char* name = ::sigabbrev_np(signal);
  return Failure{Failure::Kind::Interrupted,
                 fmt::format("spindrel-sandbox render: stopped by {}; the output folder is as it was",
                             name != nullptr ? fmt::format("SIG{}", name) : fmt::format("signal {}", signal)),
                 signal};
}

// Encodes `surface` as a PNG and stages it as `name`; a failure names the file as the user wrote it.
Result<void> stagePng(OutputFolder& folder, const std::string& shownFolder, const std::string& name,
                      cairo_surface_t* surface) {
  auto png = encodePng(surface);
  if (!png) {
    Failure f = png.failure();
    f.message = fmt::format("{}/{}: {}", printableText(shownFolder), name, f.message);
    return f;
  }
  return folder.stage(name, *png);
}

// A frame of a render: frame_ and four digits or more, then .png; its index in `index`.
bool isFrameFile(const std::string& name, long long& index) {
  const std::string prefix = "frame_", suffix = ".png";
  if (name.size() < prefix.size() + 4 + suffix.size() || name.rfind(prefix, 0) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  if (digits.size() > 12 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  index = std::stoll(digits);
  return true;
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

}  // namespace

Result<void> checkPaintableCanvas(Vector2 canvas, const std::string& source) {
  const std::pair<const char*, int> sides[] = {{"width", canvas.X}, {"height", canvas.Y}};
  for (const auto& [field, pixels] : sides)
    if (pixels < kMinCanvasSide || pixels > kMaxCanvasSide)
      return Failure::badInput(
          fmt::format("{}: canvas.{}: {} pixels cannot be rendered (each side from {} to {}; see --size)", source,
                      field, pixels, kMinCanvasSide, kMaxCanvasSide));
  return {};
}

std::string frameFileName(int index) { return fmt::format("frame_{:04d}.png", index); }

bool isRenderFileName(const std::string& name) {
  long long index = 0;
  return isFrameFile(name, index) || name == kOverviewFileName || name == kSettingsFileName;
}

namespace {

// A stop while waiting on the plugin is this render's stop; any other failure is the plugin's own.
Failure fromPlugin(const Failure& failure) {
  return failure.kind == Failure::Kind::Interrupted ? interrupted(failure.signal) : failure;
}

// The scenario, flown if it is a flight, at the canvas size asked for; refused before anything is
// written when there is nothing to render or the canvas cannot be.
Result<FlownScenario> renderScenario(const RenderOptions& options) {
  auto loaded = loadFlownScenario(options.scenarioPath, options.fps);
  if (!loaded) return loaded.failure();
  Scenario& scenario = loaded->scenario;
  const std::string& source = loaded->source;
  if (options.size) {
    scenario.canvas = *options.size;
    for (ScenarioFrame& frame : scenario.frames) frame.state.canvasSize = *options.size;
  }
  const Vector2 canvas = scenario.canvas;
  if (auto paintable = checkPaintableCanvas(canvas, source); !paintable) return paintable.failure();
  if (scenario.frames.empty()) return Failure::badInput(fmt::format("{}: frames: no frame to render", source));
  return loaded;
}

// --out as an absolute folder, refused when it is the root folder or a file.
Result<fs::path> renderFolder(const std::string& outDir) {
  const fs::path out = outputFolder(outDir);
  const std::string shownOut = printableText(outDir);
  std::error_code ec;
  if (!out.has_filename() || out == out.root_path())
    return Failure::badInput(
        fmt::format("spindrel-sandbox render: --out '{}': cannot render into the root folder", shownOut));
  if (fs::exists(out, ec) && !fs::is_directory(out, ec))
    return Failure::badInput(fmt::format("spindrel-sandbox render: --out '{}': exists and is not a folder", shownOut));
  return out;
}

// The output folder with every file the render writes, checked before the first frame.
Result<OutputFolder> openRenderFolder(const fs::path& out, int frameCount, const std::string& outDir) {
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(frameCount) + 2);
  for (int i = 0; i < frameCount; ++i) names.push_back(frameFileName(i));
  names.push_back(kOverviewFileName);
  names.push_back(kSettingsFileName);
  return OutputFolder::open(out.string(), names, outDir);
}

// What painting the frames needs besides the plugin: the options, the folder, the sheet and the report.
struct FrameRun {
  const RenderOptions& options;
  const std::function<int()>& interruptSignal;
  OutputFolder& folder;
  OverviewSheet& sheet;
  RenderReport& report;
};

// Runs the scenario's frames, painting and staging each, and adding the sheet's frames to it. A
// write failure or an interrupt stops the run: no further frame goes to the plugin.
Result<void> paintFrames(PluginProcess& game, const Scenario& scenario, const std::string& source, FrameRun run,
                         Progress& progress) {
  const Vector2 canvas = scenario.canvas;
  const int frameCount = static_cast<int>(scenario.frames.size());
  const std::vector<int> sheetIndices = sheetFrames(frameCount, kSheetCells);
  const std::set<int> onSheet(sheetIndices.begin(), sheetIndices.end());
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, canvas.X, canvas.Y));
  std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
  std::optional<Failure> stopped;  // a write failure or an interrupt: the remaining frames are not painted
  const auto ran = runScenario(game, scenario, source, [&](int index) {
    if (!stopped && run.interruptSignal)
      if (const int signal = run.interruptSignal(); signal != 0) stopped = interrupted(signal);
    if (!stopped) {
      paintScene(cr.get(), buildScene(game.game(), game.recorder().take(), index));
      cairo_surface_flush(surface.get());
      const std::string name = frameFileName(index);
      if (auto staged = stagePng(run.folder, run.options.outDir, name, surface.get()); !staged)
        stopped = staged.failure();
      else
        run.report.files.push_back(name);
      if (onSheet.count(index) != 0)
        run.sheet.add(surface.get(),
                      frameLabel(scenario.frames[static_cast<std::size_t>(index)], index, run.options.fps),
                      frameLegend(game.cvars(), drawnLateralInput(game.game())));
    }
    if (!stopped) progress.update(index + 1);
    return !stopped;
  });
  progress.finish();
  if (!ran) return fromPlugin(ran.failure());
  if (stopped) return *stopped;
  return {};
}

// The settings page as the player would find it after the run, with the values the frames ended
// on, then the plugin unloaded; the page and the sheet staged.
Result<void> stageLastFiles(std::unique_ptr<PluginProcess>& plugin, FrameRun run) {
  std::optional<std::string> settings;
  if (plugin->hasSettingsPage()) {
    auto page = settingsPagePng(*plugin);
    if (!page) return fromPlugin(page.failure());
    settings = std::move(*page);
  }
  if (auto unloaded = plugin->unload(); !unloaded) return fromPlugin(unloaded.failure());
  plugin.reset();
  if (settings) {
    if (auto failed = run.folder.stage(kSettingsFileName, *settings); !failed) return failed.failure();
    run.report.files.push_back(kSettingsFileName);
  }
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> page(run.sheet.paint());
  if (auto failed = stagePng(run.folder, run.options.outDir, kOverviewFileName, page.get()); !failed)
    return failed.failure();
  run.report.files.push_back(kOverviewFileName);
  return {};
}

}  // namespace

Result<RenderReport> renderPreview(const RenderOptions& options, std::FILE* progressOut, bool terminal,
                                   const std::function<int()>& interruptSignal) {
  // --- everything that can be wrong with the input, before anything is written ---
  auto loaded = renderScenario(options);
  if (!loaded) return loaded.failure();
  Scenario& scenario = loaded->scenario;
  const std::string& source = loaded->source;
  auto out = renderFolder(options.outDir);
  if (!out) return out.failure();

  // The module runs in a process of its own: a crash or hang in it fails the render, never ends it.
  PluginProcessOptions processOptions;
  processOptions.hookTimeout = options.hookTimeout;
  processOptions.stopRequested = interruptSignal;
  const std::string modulePath = options.modulePath.empty() ? defaultModulePath() : options.modulePath;
  auto plugin = PluginProcess::start(modulePath, processOptions);
  if (!plugin) return fromPlugin(plugin.failure());
  PluginProcess& game = **plugin;
  game.game().canvasSize = scenario.canvas;

  const ConsoleSetup console{"render",           true,        source, scenario.cvars, loaded->laterCvars,
                             options.configPath, options.sets};
  if (auto done = setUpConsole(game, console, progressOut); !done) return fromPlugin(done.failure());
  scenario.cvars.clear();  // applied above, before the config file and --set

  const int frameCount = static_cast<int>(scenario.frames.size());
  auto folder = openRenderFolder(*out, frameCount, options.outDir);
  if (!folder) return folder.failure();

  RenderReport report;
  report.outDir = printableText(out->string());
  const std::string title = options.scenarioPath.empty() || options.scenarioPath == "-" ? source : options.scenarioPath;
  OverviewSheet sheet(
      fmt::format("spindrel preview  -  {}  -  {} frames at {} fps, every guide on", title, frameCount, options.fps));
  const FrameRun run{options, interruptSignal, *folder, sheet, report};
  Progress progress(progressOut, terminal, "render", frameCount);
  if (auto painted = paintFrames(game, scenario, source, run, progress); !painted) return painted.failure();
  if (auto staged = stageLastFiles(*plugin, run); !staged) return staged.failure();
  if (interruptSignal)
    if (const int signal = interruptSignal(); signal != 0) return interrupted(signal);

  // --- publish: the new files first, then the old frames beyond the new count ---
  if (auto failed = folder->publish(); !failed) return failed.failure();
  auto removed = folder->removeOld([frameCount](const std::string& name) {
    long long index = 0;
    return isFrameFile(name, index) && index >= frameCount;
  });
  if (!removed) return removed.failure();
  report.frames = frameCount;
  return report;
}

}  // namespace sandbox
