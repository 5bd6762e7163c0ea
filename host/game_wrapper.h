// The host's view of the running game: game state, camera, local car and drawable registration.
#pragma once

#include <cstdint>
#include <functional>

#include "camera_wrapper.h"
#include "canvas_wrapper.h"
#include "car_wrapper.h"
#include "host_api.h"

class HOST_API GameWrapper {
 public:
  explicit GameWrapper(std::uintptr_t memoryAddress);
  GameWrapper(const GameWrapper& other);
  GameWrapper& operator=(const GameWrapper& other);
  ~GameWrapper();

  // Calls `callback` once per rendered frame with that frame's canvas.
  void RegisterDrawable(std::function<void(CanvasWrapper)> callback);
  bool IsInFreeplay();
  CameraWrapper GetCamera();    // may be null
  CarWrapper GetLocalCar();     // may be null

  std::uintptr_t memory_address;
};
