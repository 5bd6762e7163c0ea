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
#include "recorder.h"
#include "sandbox_host.h"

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
    for (const auto& call : host_.recorder().calls()) out.push_back(call["op"].get<std::string>());
    return out;
  }
  std::vector<Projection> projections() const {
    std::vector<Projection> out;
    for (const auto& call : host_.recorder().calls())
      if (call["op"] == "ProjectF") out.push_back({vector(call["point"]), vector2F(call["result"])});
    return out;
  }
  std::vector<Line> lines() const {
    std::vector<Line> out;
    for (const auto& call : host_.recorder().calls()) {
      if (call["op"] != "DrawLine") continue;
      Line line{vector2F(call["from"]), vector2F(call["to"]), std::nullopt};
      if (call.contains("width")) line.width = call["width"].get<float>();
      out.push_back(line);
    }
    return out;
  }

 private:
  static Vector vector(const sandbox::TraceJson& j) {
    return Vector{j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
  }
  static Vector2F vector2F(const sandbox::TraceJson& j) { return Vector2F{j[0].get<float>(), j[1].get<float>()}; }

  mutable sandbox::SandboxHost host_;  // its recorder has no const accessor
};
