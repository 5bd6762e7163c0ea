// The host's view of the running game: game state, camera, local car and drawable registration.
#pragma once

#include <cstdint>
#include <functional>

#include "bakkesmod/plugin/bakkesmodsdk.h"
#include "bakkesmod/wrappers/GameObject/CameraWrapper.h"
#include "bakkesmod/wrappers/GameObject/CarWrapper.h"
#include "bakkesmod/wrappers/canvaswrapper.h"

class BAKKESMOD_PLUGIN_IMPORT GameWrapper {
 public:
  explicit GameWrapper(std::uintptr_t mem);
  GameWrapper(const GameWrapper& other);
  GameWrapper& operator=(GameWrapper rhs);
  ~GameWrapper();

  bool IsInFreeplay();
  CarWrapper GetLocalCar();   // may be null
  CameraWrapper GetCamera();  // may be null
  // Calls `callback` once per rendered frame with that frame's canvas.
  void RegisterDrawable(std::function<void(CanvasWrapper)> callback);

  std::uintptr_t memory_address;
};
