// Handle to the player's camera.
#pragma once

#include <cstdint>

#include "bakkesmod/wrappers/Engine/ActorWrapper.h"

class BAKKESMOD_PLUGIN_IMPORT CameraWrapper : public ActorWrapper {
 public:
  explicit CameraWrapper(std::uintptr_t mem);
  CameraWrapper(const CameraWrapper& other);
  CameraWrapper& operator=(CameraWrapper rhs);
  ~CameraWrapper();

  float GetFOV();  // horizontal field of view, degrees
  // The camera's own pose; these hide ActorWrapper's, so a camera handle calls the camera's.
  Vector GetLocation();   // world units
  Rotator GetRotation();  // 65536 units a turn
};
