// The heavy standard, {fmt}, Dear ImGui and host SDK headers that most of the module's sources include,
// parsed once per build when the build system precompiles them (SPINDREL_PRECOMPILED_HEADER).
#pragma once

// Only headers from outside this repository's plugin folders: an edit of the module's own headers
// must not rebuild this one, and a source compiled without it includes what it uses itself.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <version>
#if defined(__cpp_lib_format)
#include <format>
#include <string_view>
#else
#include <fmt/format.h>
#endif

#include <imgui.h>

#include "bakkesmod/plugin/PluginSettingsWindow.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "bakkesmod/wrappers/GameObject/CarWrapper.h"
#include "bakkesmod/wrappers/canvaswrapper.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"
#include "bakkesmod/wrappers/cvarwrapper.h"
#include "bakkesmod/wrappers/wrapperstructs.h"
