// One `render` run: the real module runs the scenario and every frame is painted to a PNG, with an
// overview sheet and the settings page as the last frame left it. Bad input is found before anything
// is written, and the files are published all at once (output_folder.h), so a failed or interrupted
// run leaves the folder as it found it.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "sandbox/core/result.h"
#include "sandbox/render/render_options.h"
#include "sandbox/scenario/scenario_runner.h"

namespace sandbox {

// What a finished render wrote.
struct RenderReport {
  std::string outDir;  // where the files went, as messages show it
  int frames = 0;
  std::vector<std::string> files;  // file names written into outDir
};

// `progress`: where to show progress and notes (null: nowhere); `terminal`: draw a bar rather than lines.
// `interruptSignal` is asked between frames; a non-zero signal number stops the run (Interrupted).
// Bad input (scenario, config, --set values, canvas, output path) fails as such before anything is
// written; a module that will not load or a file system that refuses fails as the environment.
Result<RenderReport> renderPreview(const RenderOptions& options, std::FILE* progress, bool terminal,
                                   const std::function<int()>& interruptSignal = {});

// A scenario may give any canvas a host could hand the plugin, 0 pixels wide included; painting needs
// each side from kMinCanvasSide to kMaxCanvasSide. A failure names `source` and the side's field
// ("flight.json: canvas.width: 0 pixels cannot be rendered (each side from 16 to 8192; see --size)").
Result<void> checkPaintableCanvas(Vector2 canvas, const std::string& source);

// The name of frame `index`'s PNG: frame_0000.png, frame_0001.png, ...
std::string frameFileName(int index);
inline constexpr const char* kOverviewFileName = "overview.png";
inline constexpr const char* kSettingsFileName = "settings.png";
// Whether a render writes or removes a file of this name in its output folder: a frame (of this run
// or an earlier, longer one), the overview sheet or the settings page.
bool isRenderFileName(const std::string& name);

}  // namespace sandbox
