// Host values drawn from a fuzzer's bytes: floats that are often NaN, infinite, zero or huge.
//
// Exhausted input gives finite values (the provider then yields zeros, which select the ordinary
// range). Every float handed out through hostFloat() is watched: the
// targets check the stronger invariants only when all of them were finite (and, for points that
// nothing clips, of modest size).
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "bakkesmod/wrappers/wrapperstructs.h"

namespace fuzz {

// Largest magnitude counted as modest: a hundred times an arena's size (about 1e4 world units).
// Past some 1e7 a float position no longer moves by a unit step, and the arrow cone, which takes
// its axis as (location + direction) - location, loses its direction there.
inline constexpr float kModest = 1e6f;
// Largest magnitude of the "huge but finite" values.
inline constexpr float kHuge = 1e15f;

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : provider_(data, size) {}

  FuzzedDataProvider& provider() { return provider_; }

  // A host value (position, angle rate, input, field of view...), tracked for the invariants.
  float hostFloat() {
    const float v = rawFloat();
    allFinite_ = allFinite_ && std::isfinite(v);
    allModest_ = allModest_ && std::isfinite(v) && std::fabs(v) <= kModest;
    return v;
  }
  Vector hostVector() {
    const float x = hostFloat();
    const float y = hostFloat();
    return Vector{x, y, hostFloat()};
  }
  // A value that never reaches a coordinate (a colour channel): not tracked.
  float untrackedFloat() { return rawFloat(); }

  Rotator rotator() {
    Rotator r;
    r.Pitch = integer();
    r.Yaw = integer();
    r.Roll = integer();
    return r;
  }
  // Mostly within a few turns (65536 units each), sometimes anywhere in 32 bits.
  std::int32_t integer() {
    if (provider_.ConsumeIntegralInRange(0, 7) == 7) return provider_.ConsumeIntegral<std::int32_t>();
    return provider_.ConsumeIntegralInRange<std::int32_t>(-3 * 65536, 3 * 65536);
  }
  bool usuallyTrue() { return provider_.ConsumeIntegralInRange(0, 7) != 7; }

  bool allFinite() const { return allFinite_; }
  bool allModest() const { return allModest_; }

 private:
  float rawFloat() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    switch (provider_.ConsumeIntegralInRange(0, 15)) {
      case 9:
        return std::numeric_limits<float>::quiet_NaN();
      case 10:
        return inf;
      case 11:
        return -inf;
      case 12:
        return std::bit_cast<float>(provider_.ConsumeIntegral<std::uint32_t>());
      case 13:
        return provider_.ConsumeBool() ? -0.0f : 0.0f;
      case 14:
        return provider_.ConsumeFloatingPointInRange(-kHuge, kHuge);
      case 15:
        switch (provider_.ConsumeIntegralInRange(0, 3)) {
          case 0:
            return std::numeric_limits<float>::max();
          case 1:
            return -std::numeric_limits<float>::max();
          case 2:
            return std::numeric_limits<float>::denorm_min();
          default:
            return 1e-30f;
        }
      default:
        return provider_.ConsumeFloatingPointInRange(-2e4f, 2e4f);
    }
  }

  FuzzedDataProvider provider_;
  bool allFinite_ = true;
  bool allModest_ = true;
};

}  // namespace fuzz
