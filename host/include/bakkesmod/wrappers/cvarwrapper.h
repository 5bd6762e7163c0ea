// Handle to one of the host's console variables; a value object, copied and released freely.
#pragma once

#include <cstdint>
#include <string>

#include "bakkesmod/plugin/bakkesmodsdk.h"
#include "bakkesmod/wrappers/wrapperstructs.h"

class BAKKESMOD_PLUGIN_IMPORT CVarWrapper {
 public:
  // `mem` is the host's own identity for the variable; 0 is the null handle.
  explicit CVarWrapper(std::uintptr_t mem);
  CVarWrapper(const CVarWrapper& other);
  CVarWrapper& operator=(CVarWrapper rhs);
  ~CVarWrapper();

  // Current value read as an integer, a number, a switch (non-zero is true) or a colour (0-255 channels).
  int getIntValue();
  float getFloatValue();
  bool getBoolValue();
  LinearColor getColorValue();

  // Writes a new value; the host applies the variable's registered limits to numbers.
  void setValue(int i);
  void setValue(float f);
  void setValue(std::string value);
  void setValue(LinearColor c);

  bool IsNull();
  explicit operator bool();

  std::uintptr_t memory_address;
};
