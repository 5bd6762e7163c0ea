// A sandbox host with the plugin module loaded and one fixed freeplay scene, as the benchmarks use it.
//
// The scene: a 1920 x 1080 canvas; a chase camera 300 world units behind and above a car that is
// pitched, yawed and rolled, spinning (angular velocity about 4.4 radians per second) with both
// lateral and vertical input held, so that every guide has something to draw.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sandbox/core/module_loader.h"
#include "sandbox/core/recorder.h"
#include "sandbox/core/sandbox_host.h"

namespace bench {

using Settings = std::vector<std::pair<std::string, std::string>>;

// Every guide of the overlay on: both arrows with their extensions, the highlighter, the ring and
// the segment line mixed with the airroll axis.
Settings allGuidesOn();

class BenchScene {
 public:
  // Loads the module (sandbox::defaultModulePath()), applies `settings` as console text, sets the
  // scene and turns the recorder off. On failure ok() is false and error() says why.
  explicit BenchScene(const Settings& settings);
  ~BenchScene();
  BenchScene(const BenchScene&) = delete;
  BenchScene& operator=(const BenchScene&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // One host frame: the drawable gets a fresh canvas handle and draws.
  void frame() { host_.runFrame(0); }
  // The host calls of one frame, recorded with the recorder switched on for just that frame.
  std::vector<sandbox::CallRecord> recordFrame();

  sandbox::SandboxHost& host() { return host_; }
  sandbox::LoadedPlugin& plugin() { return *plugin_; }

 private:
  // First, so that it outlives the plugin.
  sandbox::SandboxHost host_;
  std::unique_ptr<sandbox::LoadedPlugin> plugin_;
  std::string error_;
};

}  // namespace bench
