// Handle to one of the host's console variables; a value object, copied and released freely.
#pragma once

#include <cstdint>

#include "host_api.h"
#include "records.h"

class HOST_API CVarWrapper {
 public:
  // `memoryAddress` is the host's own identity for the variable; 0 is the null handle.
  explicit CVarWrapper(std::uintptr_t memoryAddress);
  CVarWrapper(const CVarWrapper& other);
  CVarWrapper& operator=(const CVarWrapper& other);
  ~CVarWrapper();

  bool IsNull() const;

  // Current value read as a switch (non-zero is true), an integer or a colour (0-255 channels).
  bool getBoolValue();
  int getIntValue();
  float getFloatValue();
  LinearColor getColorValue();

  // Writes a new value; the host applies the variable's registered limits to numbers.
  void setValue(int value);
  void setValue(LinearColor value);

  std::uintptr_t memory_address;
};
