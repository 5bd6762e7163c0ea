// One `render` run: the host loads the real module, runs the scenario and paints every frame (scene,
// then the plugin's recorded lines) to PNG files, plus an overview sheet and the plugin's settings
// page (as it stands after the last frame), into the output folder.
//
// Console values are applied in this order: the preview's guide lines (preview_guides.h), the
// scenario's "cvars", the config file, the --set values; a frame's own "cvars" just before it.
// Everything that can be wrong with the input is found before anything is written; the files are
// written into a hidden folder beside the output folder and moved into place at the end, so the
// output folder never holds a half-written render.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "render_options.h"

namespace sandbox {

struct RenderReport {
  int exitCode = 0;    // 0 written, 1 failure (module, file system), 2 bad input
  std::string error;   // one line, when exitCode != 0
  std::string outDir;  // where the files went
  int frames = 0;
  std::vector<std::string> files;  // file names written into outDir
};

// `progress`: where to show progress (null: nowhere); `terminal`: draw a bar rather than lines.
RenderReport renderPreview(const RenderOptions& options, std::FILE* progress, bool terminal);

// The name of frame `index`'s PNG: frame_0000.png, frame_0001.png, ...
std::string frameFileName(int index);
inline constexpr const char* kOverviewFileName = "overview.png";
inline constexpr const char* kSettingsFileName = "settings.png";

}  // namespace sandbox
