// The arguments of `spindrel-sandbox render`, as sandbox/cli/command_options.h parses them.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "bakkesmod/wrappers/wrapperstructs.h"
#include "sandbox/scenario/scenario.h"

namespace sandbox {

struct RenderOptions {
  bool help = false;         // --help or -h: print the usage, nothing else
  std::string scenarioPath;  // empty: the built-in flight
  std::string outDir = "out/preview";
  std::string configPath;                       // empty: none
  CvarAssignments sets;                         // --set NAME=VALUE, in order
  int fps = 30;                                 // frames per second, 1 to 240
  std::optional<Vector2> size;                  // --size WxH, pixels; overrides the scenario's canvas
  std::string modulePath;                       // empty: defaultModulePath()
  std::chrono::milliseconds hookTimeout{2000};  // the hang rule for plugin hooks
};

inline constexpr int kMinCanvasSide = 16;    // pixels
inline constexpr int kMaxCanvasSide = 8192;  // pixels
inline constexpr int kMaxFps = 240;

}  // namespace sandbox
