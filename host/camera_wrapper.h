// Handle to the player's camera.
#pragma once

#include "actor_wrapper.h"

class HOST_API CameraWrapper : public ActorWrapper {
 public:
  explicit CameraWrapper(std::uintptr_t memoryAddress);

  float GetFOV();          // horizontal field of view, degrees
  Vector GetLocation();    // world units
  Rotator GetRotation();   // 65536 units a turn
};
