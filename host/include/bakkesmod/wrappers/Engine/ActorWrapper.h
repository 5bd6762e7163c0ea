// Handle to an actor of the game world (car, camera); a value object that may be null.
#pragma once

#include <cstdint>

#include "bakkesmod/plugin/bakkesmodsdk.h"
#include "bakkesmod/wrappers/wrapperstructs.h"

class BAKKESMOD_PLUGIN_IMPORT ActorWrapper {
 public:
  explicit ActorWrapper(std::uintptr_t mem);
  ActorWrapper(const ActorWrapper& other);
  ActorWrapper& operator=(ActorWrapper rhs);
  ~ActorWrapper();

  bool IsNull();
  bool IsNull() const;
  explicit operator bool();

  Vector GetLocation();         // world units
  Rotator GetRotation();        // 65536 units a turn
  Vector GetAngularVelocity();  // world-space axis, its length the spin rate

  std::uintptr_t memory_address;
};
