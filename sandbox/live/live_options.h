// The arguments of `spindrel-sandbox live`: the scenario to play, console values, window, scripted
// run, outputs; sandbox/cli/command_options.h parses them.
#pragma once

#include <optional>
#include <string>

#include "bakkesmod/wrappers/wrapperstructs.h"
#include "sandbox/scenario/scenario.h"

namespace sandbox {

struct LiveOptions {
  bool help = false;           // --help or -h: print the usage, nothing else
  std::string scenarioPath;    // empty: free flight from the start position
  std::string configPath;      // empty: none
  CvarAssignments sets;        // --set NAME=VALUE, in order
  Vector2 size{1280, 720};     // the window's first size, pixels; the canvas follows the window after that
  std::string modulePath;      // empty: defaultModulePath()
  std::string inputPath;       // --input: JSON Lines of timed events (input_script.h); empty: none
  int frames = 0;              // --frames N: quit after N frames; 0: run until the player quits
  std::string screenshotPath;  // --screenshot: PNG of the last frame; empty: none
  bool stats = false;          // --stats: frame-time figures at exit
  std::string savePath;        // --save: the qdr_ values at exit as console lines; empty: nothing written
  std::string recordPath;      // --record: the session's input as an --input script; empty: nothing written
  std::string buildStatus;     // --build-status: what a build loop says of its module builds; empty: none
  // --screenshots-dir: where F12 writes, made at the first F12.
  std::string screenshotsDir = "out/screenshots";
  // --fixed-clock: the overlay's clock stands still (60 fps, the module written at 00:00:00), so
  // that a scripted run draws the same picture on every run; for pictures committed to the tree.
  bool fixedClock = false;
};

inline constexpr int kMinWindowSide = 64;    // pixels
inline constexpr int kMaxWindowSide = 8192;  // pixels
inline constexpr int kMaxLiveFrames = 10'000'000;

}  // namespace sandbox
