// The plugin's console variables: names, defaults, descriptions and limits, in registration order.
#pragma once

#include <array>

// The console variables' names, each written once; the registration table, the frame's settings
// snapshot and the settings panel all use these.
namespace cvar {
inline constexpr const char* kActive = "qdr_active";
inline constexpr const char* kRotationLineColor = "qdr_ar2_l";
inline constexpr const char* kRotationTipColor = "qdr_ar2_t";
inline constexpr const char* kAirrollLineColor = "qdr_ar1_l";
inline constexpr const char* kAirrollTipColor = "qdr_ar1_t";
inline constexpr const char* kRotationArrowEnabled = "qdr_ar2_enabled";
inline constexpr const char* kAirrollArrowEnabled = "qdr_ar1_enabled";
inline constexpr const char* kRotationLineThickness = "qdr_ar2_l_thickness";
inline constexpr const char* kRotationTipThickness = "qdr_ar2_t_thickness";
inline constexpr const char* kAirrollLineThickness = "qdr_ar1_l_thickness";
inline constexpr const char* kAirrollTipThickness = "qdr_ar1_t_thickness";
inline constexpr const char* kRotationExtend = "qdr_arr2_extendL";
inline constexpr const char* kAirrollExtend = "qdr_arr1_extendL";
inline constexpr const char* kAirrollSwitchDirection = "qdr_arr1_swtchAxisDir";
inline constexpr const char* kHighlighter = "qdr_highlighter";
inline constexpr const char* kSegmentEnabled = "qdr_segmentenabled";
inline constexpr const char* kSegmentLineEnabled = "qdr_segmentlineenabled";
inline constexpr const char* kSegmentNum = "qdr_segmentnum";
inline constexpr const char* kSegmentSize = "qdr_segmentsize";
inline constexpr const char* kSegmentDistance = "qdr_segmentdistance";
inline constexpr const char* kSegmentOffset = "qdr_segmentoffset";
inline constexpr const char* kSegmentCustomColor = "qdr_segmentcustomcolor";
inline constexpr const char* kSegmentCustomColorColor = "qdr_segmentcustomcolorcolor";
inline constexpr const char* kSegmentLineColor = "qdr_segmentLinecolor";
inline constexpr const char* kSegmentMix = "qdr_segmentMix";
}  // namespace cvar

// A whole-number range, both ends included. The ranges below are registered as the variables'
// limits; the settings page's sliders and the ring's angle table follow them.
struct IntRange {
  int min;
  int max;
};
inline constexpr IntRange kThicknessRange{0, 10};         // arrow lines and tips, canvas pixels
inline constexpr IntRange kSegmentDistanceRange{1, 100};  // ring radius, world units
inline constexpr IntRange kSegmentOffsetRange{0, 100};    // ring centre ahead of the car, world units
inline constexpr IntRange kSegmentNumRange{0, 10};        // ring points per arc
inline constexpr IntRange kSegmentSizeRange{1, 90};       // ring chord, degrees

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
    {cvar::kActive, "1", "Plugin Active", true, 0, true, 1},
    {cvar::kRotationLineColor, "#FF6601", cvar::kRotationLineColor, false, 0, false, 0},
    {cvar::kRotationTipColor, "#FFBA00", cvar::kRotationTipColor, false, 0, false, 0},
    {cvar::kAirrollLineColor, "#1B7BC9", cvar::kAirrollLineColor, false, 0, false, 0},
    {cvar::kAirrollTipColor, "#0AD7FB", cvar::kAirrollTipColor, false, 0, false, 0},
    {cvar::kRotationArrowEnabled, "0", cvar::kRotationArrowEnabled, true, 0, true, 1},
    {cvar::kAirrollArrowEnabled, "0", cvar::kAirrollArrowEnabled, true, 0, true, 1},
    {cvar::kRotationLineThickness, "1", cvar::kRotationLineThickness, true, kThicknessRange.min, true,
     kThicknessRange.max},
    {cvar::kRotationTipThickness, "1", cvar::kRotationTipThickness, true, kThicknessRange.min, true,
     kThicknessRange.max},
    {cvar::kAirrollLineThickness, "2", cvar::kAirrollLineThickness, true, kThicknessRange.min, true,
     kThicknessRange.max},
    {cvar::kAirrollTipThickness, "2", cvar::kAirrollTipThickness, true, kThicknessRange.min, true, kThicknessRange.max},
    {cvar::kRotationExtend, "0", cvar::kRotationExtend, true, 0, true, 1},
    {cvar::kAirrollExtend, "0", cvar::kAirrollExtend, true, 0, true, 1},
    {cvar::kAirrollSwitchDirection, "0", cvar::kAirrollSwitchDirection, true, 0, true, 1},
    {cvar::kHighlighter, "0", cvar::kHighlighter, true, 0, true, 1},
    {cvar::kSegmentEnabled, "1", cvar::kSegmentEnabled, true, 0, true, 1},
    {cvar::kSegmentLineEnabled, "1", cvar::kSegmentLineEnabled, true, 0, true, 1},
    {cvar::kSegmentNum, "4", cvar::kSegmentNum, true, kSegmentNumRange.min, true, kSegmentNumRange.max},
    {cvar::kSegmentSize, "25", "in degrees", true, kSegmentSizeRange.min, true, kSegmentSizeRange.max},
    {cvar::kSegmentDistance, "40", cvar::kSegmentDistance, true, kSegmentDistanceRange.min, true,
     kSegmentDistanceRange.max},
    {cvar::kSegmentOffset, "55", cvar::kSegmentOffset, true, kSegmentOffsetRange.min, true, kSegmentOffsetRange.max},
    {cvar::kSegmentCustomColor, "0", cvar::kSegmentCustomColor, true, 0, true, 1},
    {cvar::kSegmentCustomColorColor, "#FFFF0000", cvar::kSegmentCustomColorColor, false, 0, false, 0},
    {cvar::kSegmentLineColor, "#00FFFFFF", cvar::kSegmentLineColor, false, 0, false, 0},
    {cvar::kSegmentMix, "0", cvar::kSegmentMix, true, 0, true, 1},
}};
