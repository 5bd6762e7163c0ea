// Handles to actors of the game world (cars, cameras); value objects that may be null.
#pragma once

#include <cstdint>

#include "host_api.h"
#include "records.h"

class HOST_API ActorWrapper {
 public:
  explicit ActorWrapper(std::uintptr_t memoryAddress);
  ActorWrapper(const ActorWrapper& other);
  ActorWrapper& operator=(const ActorWrapper& other);
  ~ActorWrapper();

  bool IsNull() const;
  explicit operator bool() const;

  Vector GetLocation();                  // world units
  Rotator GetRotation();                 // 65536 units a turn
  Vector GetAngularVelocity();           // world-space axis, length is the spin rate

  std::uintptr_t memory_address;
};
