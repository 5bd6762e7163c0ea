// The host's console-variable manager and console log, shared with plugins through a shared reference.
#pragma once

#include <cstdint>
#include <string>

#include "cvar_wrapper.h"
#include "host_api.h"

class HOST_API CVarManagerWrapper {
 public:
  explicit CVarManagerWrapper(std::uintptr_t memoryAddress);
  CVarManagerWrapper(const CVarManagerWrapper& other);
  CVarManagerWrapper& operator=(const CVarManagerWrapper& other);
  ~CVarManagerWrapper();

  // Creates a console variable. Limits whose has-flag is false are ignored (pass 0).
  CVarWrapper registerCvar(std::string name, std::string defaultValue, std::string description,
                           bool searchable, bool hasMin, float min, bool hasMax, float max,
                           bool saveToCfg);
  // Looks a variable up by its exact name; the null handle if the host knows no such name.
  CVarWrapper getCvar(std::string name);
  // Writes one line to the host console, exactly as given.
  void log(std::string text);

  std::uintptr_t memory_address;
};
