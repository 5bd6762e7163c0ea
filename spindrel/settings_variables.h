// The plugin's console variables: names, defaults, descriptions and limits, in registration order.
#pragma once

#include <array>


// One registration. A limit whose has-flag is false is passed as 0; both registration flags
// (searchable, saved to config) are true for every variable of this plugin.
struct SettingsVariable {
  const char* name;
  const char* defaultValue;
  const char* description;
  bool hasMin;
  float min;
  bool hasMax;
  float max;
};

// Colours are texts "#RRGGBB" or "#RRGGBBAA" that the host turns into 0-255 LinearColor values.
// In the names "2" is the rotation-axis arrow, "1" the airroll-axis arrow, "l" a line, "t" a tip.
inline constexpr std::array<SettingsVariable, 25> kSettingsVariables{{
    {"qdr_active", "1", "Plugin Active", true, 0, true, 1},
    {"qdr_ar2_l", "#FF6601", "qdr_ar2_l", false, 0, false, 0},
    {"qdr_ar2_t", "#FFBA00", "qdr_ar2_t", false, 0, false, 0},
    {"qdr_ar1_l", "#1B7BC9", "qdr_ar1_l", false, 0, false, 0},
    {"qdr_ar1_t", "#0AD7FB", "qdr_ar1_t", false, 0, false, 0},
    {"qdr_ar2_enabled", "0", "qdr_ar2_enabled", true, 0, true, 1},
    {"qdr_ar1_enabled", "0", "qdr_ar1_enabled", true, 0, true, 1},
    {"qdr_ar2_l_thickness", "1", "qdr_ar2_l_thickness", true, 0, true, 10},
    {"qdr_ar2_t_thickness", "1", "qdr_ar2_t_thickness", true, 0, true, 10},
    {"qdr_ar1_l_thickness", "2", "qdr_ar1_l_thickness", true, 0, true, 10},
    {"qdr_ar1_t_thickness", "2", "qdr_ar1_t_thickness", true, 0, true, 10},
    {"qdr_arr2_extendL", "0", "qdr_arr2_extendL", true, 0, true, 1},
    {"qdr_arr1_extendL", "0", "qdr_arr1_extendL", true, 0, true, 1},
    {"qdr_arr1_swtchAxisDir", "0", "qdr_arr1_swtchAxisDir", true, 0, true, 1},
    {"qdr_highlighter", "0", "qdr_highlighter", true, 0, true, 1},
    {"qdr_segmentenabled", "1", "qdr_segmentenabled", true, 0, true, 1},
    {"qdr_segmentlineenabled", "1", "qdr_segmentlineenabled", true, 0, true, 1},
    {"qdr_segmentnum", "4", "qdr_segmentnum", true, 0, true, 10},
    {"qdr_segmentsize", "25", "in degrees", true, 1, true, 90},
    {"qdr_segmentdistance", "40", "qdr_segmentdistance", true, 1, true, 100},
    {"qdr_segmentoffset", "55", "qdr_segmentoffset", true, 0, true, 100},
    {"qdr_segmentcustomcolor", "0", "qdr_segmentcustomcolor", true, 0, true, 1},
    {"qdr_segmentcustomcolorcolor", "#FFFF0000", "qdr_segmentcustomcolorcolor", false, 0, false, 0},
    {"qdr_segmentLinecolor", "#00FFFFFF", "qdr_segmentLinecolor", false, 0, false, 0},
    {"qdr_segmentMix", "0", "qdr_segmentMix", true, 0, true, 1},
}};

