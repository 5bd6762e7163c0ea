// spindrel-sandbox render: the preview, the overlay over a simple scene as PNG frames and an overview sheet.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "sandbox/cli/checked_output.h"
#include "sandbox/cli/commands.h"
#include "sandbox/cli/interrupt.h"
#include "sandbox/render/preview_render.h"
#include "sandbox/render/render_options.h"

// Fontconfig, which Cairo asks for the overview sheet's label font, keeps its configuration until the
// process ends; a leak checker in a sanitizer build would report that as a leak at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace sandbox {
namespace {

constexpr const char* kUsage =
    "usage: spindrel-sandbox render [SCENARIO.json] [--out DIR] [--set NAME=VALUE ...] [--config FILE]\n"
    "                               [--fps N] [--size WxH] [--module PATH]\n"
    "  Renders the overlay over a simple scene into PNG frames, an overview sheet and the settings page.\n"
    "  SCENARIO.json      frames or a flight (\"-\": standard input); none: the built-in flight\n"
    "  --out DIR          output folder, default out/preview\n"
    "  --config FILE      console lines, \"name value\" (\"-\": standard input)\n"
    "  --set NAME=VALUE   a console value, after the config file; repeatable\n"
    "  --fps N            frames per second, 1-240, default 30\n"
    "  --size WxH         canvas in pixels, 16-8192 each\n"
    "  --module PATH      the module to load (a bare name is a file in the current folder)\n"
    "exit codes: 0 done, 1 environment (write, space, permission), 2 bad input or arguments,\n"
    "            130/143 interrupted (SIGINT/SIGTERM; the output folder is left as it was)\n";

}  // namespace

int runRenderCommand(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return kExitDone;
    }
    if (arg == "--out" || arg == "--config" || arg == "--module" || arg == "--set" || arg == "--fps" || arg == "--size")
      ++i;  // an option's value, whatever it reads
  }
  const auto options = parseRenderOptions(argc, argv);
  if (!options) return reportFailure(options.failure());
  installInterruptHandlers("render", "the output folder is as it was");
  const auto rendered = renderPreview(*options, stderr, ::isatty(STDERR_FILENO) == 1, interruptSignal);
  if (!rendered) return reportFailure(rendered.failure());
  outputsWritten();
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
