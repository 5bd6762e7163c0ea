// Test helper: a sandbox host seen through a real canvas handle, and the host calls it recorded.
//
// Points are in world units, canvas positions in pixels, as the recorder keeps them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bakkesmod/wrappers/canvaswrapper.h"
#include "bakkesmod/wrappers/wrapperstructs.h"
#include "sandbox/core/sandbox_host.h"

class SandboxCanvas {
 public:
  struct Projection {
    Vector point;     // world point handed to ProjectF
    Vector2F result;  // canvas position it returned
  };
  struct Line {
    Vector2F from;
    Vector2F to;
    std::optional<float> width;  // only for the call with a width
  };

  explicit SandboxCanvas(sandbox::CameraState camera = {}, Vector2 size = {1920, 1080}) {
    host_.game().camera = camera;
    host_.game().canvasSize = size;
  }

  sandbox::SandboxHost& host() { return host_; }
  // A fresh handle onto the host, as the host gives a drawable.
  CanvasWrapper canvas() { return CanvasWrapper(reinterpret_cast<std::uintptr_t>(&host_)); }
  void clear() { host_.recorder().clear(); }

  std::vector<std::string> ops() const {
    std::vector<std::string> out;
    for (const auto& record : host_.calls()) out.push_back(sandbox::opName(record.call));
    return out;
  }
  std::vector<Projection> projections() const {
    std::vector<Projection> out;
    for (const auto& p : sandbox::allCallsOf<sandbox::ProjectF>(host_.calls())) out.push_back({p.point, p.result});
    return out;
  }
  std::vector<Line> lines() const {
    std::vector<Line> out;
    for (const auto& l : sandbox::allCallsOf<sandbox::DrawLine>(host_.calls())) out.push_back({l.from, l.to, l.width});
    return out;
  }

 private:
  sandbox::SandboxHost host_;
};
