// spindrel-sandbox render: the preview, the overlay over a simple scene as PNG frames and an overview sheet.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "sandbox/cli/command_files.h"
#include "sandbox/cli/command_options.h"
#include "sandbox/cli/commands.h"
#include "sandbox/cli/interrupt.h"
#include "sandbox/render/preview_render.h"

// Fontconfig, which Cairo asks for the overview sheet's label font, keeps its configuration until the
// process ends; a leak checker in a sanitizer build would report that as a leak at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace sandbox {

int runRenderCommand(int argc, char** argv) {
  const auto options = parseRenderOptions(argc, argv);
  if (const auto ended = openCommand(Command::Render, options, "the output folder is as it was")) return *ended;
  const auto hookTimeout = hookTimeoutSetting();
  if (!hookTimeout) return reportFailure(hookTimeout.failure());
  RenderOptions withTimeout = *options;
  withTimeout.hookTimeout = *hookTimeout;
  const auto rendered = renderPreview(withTimeout, stderr, ::isatty(STDERR_FILENO) == 1, interruptSignal);
  if (!rendered) return reportFailure(rendered.failure());
  commandFinishing(false);
  const RenderReport& report = *rendered;
  std::printf("render: wrote %d frames (%s ... %s), the overview sheet and the settings page to %s/\n", report.frames,
              frameFileName(0).c_str(), frameFileName(report.frames - 1).c_str(), report.outDir.c_str());
  for (const std::string& name : report.files)
    if (name.rfind("frame_", 0) != 0) std::printf("  %s/%s\n", report.outDir.c_str(), name.c_str());
  CheckedOutput out(stdout, "standard output");
  if (auto written = out.finish(); !written) return reportFailure(written.failure());
  return kExitDone;
}

}  // namespace sandbox
