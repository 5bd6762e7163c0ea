// Handle to a car of the game world.
#pragma once

#include <cstdint>

#include "bakkesmod/wrappers/Engine/ActorWrapper.h"

class BAKKESMOD_PLUGIN_IMPORT CarWrapper : public ActorWrapper {
 public:
  explicit CarWrapper(std::uintptr_t mem);
  CarWrapper(const CarWrapper& other);
  CarWrapper& operator=(CarWrapper rhs);
  ~CarWrapper();

  ControllerInput GetInput();  // this frame's controller input
};
