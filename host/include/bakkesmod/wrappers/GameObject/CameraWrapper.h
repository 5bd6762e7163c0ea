// Handle to the player's camera.
#pragma once

#include <cstdint>

#include "bakkesmod/wrappers/Engine/ActorWrapper.h"

class BAKKESMOD_PLUGIN_IMPORT CameraWrapper : public ActorWrapper {
 public:
  explicit CameraWrapper(std::uintptr_t mem);

  float GetFOV();  // horizontal field of view, degrees
};
