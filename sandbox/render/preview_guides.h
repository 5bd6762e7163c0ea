// The console lines the preview runs after loading the plugin, so that every guide shows.
//
// They are applied like a player's own console input, before the scenario's, the config file's and
// --set values (any of which can turn a guide back off). The plugin's registered defaults are untouched.
#pragma once

#include <array>

namespace sandbox {

inline constexpr std::array<const char*, 7> kPreviewGuideLines{
    "qdr_ar2_enabled 1",  "qdr_ar1_enabled 1",    "qdr_highlighter 1",        "qdr_arr2_extendL 1",
    "qdr_arr1_extendL 1", "qdr_segmentenabled 1", "qdr_segmentlineenabled 1",
};

}  // namespace sandbox
