// Handle to a car of the game world.
#pragma once

#include "actor_wrapper.h"

class HOST_API CarWrapper : public ActorWrapper {
 public:
  explicit CarWrapper(std::uintptr_t memoryAddress);

  ControllerInput GetInput();  // this frame's controller input
};
