// The host's console-variable manager and console log, shared with plugins through a shared reference.
#pragma once

#include <cstdint>
#include <string>

#include "bakkesmod/plugin/bakkesmodsdk.h"
#include "bakkesmod/wrappers/cvarwrapper.h"

class BAKKESMOD_PLUGIN_IMPORT CVarManagerWrapper {
 public:
  explicit CVarManagerWrapper(std::uintptr_t mem);
  CVarManagerWrapper(const CVarManagerWrapper& other);
  CVarManagerWrapper& operator=(CVarManagerWrapper rhs);
  ~CVarManagerWrapper();

  // Creates a console variable. Limits whose has-flag is false are ignored.
  CVarWrapper registerCvar(std::string cvar, std::string defaultValue, std::string desc = "", bool searchAble = true,
                           bool hasMin = false, float min = 0, bool hasMax = false, float max = 0,
                           bool saveToCfg = true);
  // Looks a variable up by its exact name; the null handle if the host knows no such name.
  CVarWrapper getCvar(std::string cvar);
  // Writes one line to the host console, exactly as given.
  void log(std::string text);

  std::uintptr_t memory_address;
};
