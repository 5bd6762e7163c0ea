// The sandbox's one copy of what it knows of the plugin: its console variables as registered (names,
// defaults, descriptions, limits, meanings, in registration order) and the guides a preview turns on;
// the module-facing core holds none of it, and a test checks the rows against the module's registrations.
#pragma once

#include <array>
#include <string_view>

namespace sandbox {

// The names, each written once. "2" is the rotation arrow (the car's forward axis), "1" the airroll
// arrow (its spin axis); "l" a line, "t" a tip. Five break the lower-case pattern and three have a
// double r: the host knows them exactly so.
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

// How the plugin reads a variable's value.
enum class PluginValueKind {
  Switch,   // 0 or 1
  Integer,  // a whole number within the limits
  Colour,   // "#RRGGBB" or "#RRGGBBAA"; registered without limits
};

// One registration, with what the variable does. Both registration flags (searchable, saved to the
// config) are true for every variable of this plugin.
struct PluginVariable {
  const char* name;
  const char* defaultValue;
  const char* description;  // as registered: the name itself for all but two
  bool hasLimits;           // both limits or neither; without them both are passed as 0
  float min;
  float max;
  PluginValueKind kind;
  const char* meaning;  // what it controls
};

inline constexpr auto kPluginVariables = std::to_array<PluginVariable>({
    {cvar::kActive, "1", "Plugin Active", true, 0, 1, PluginValueKind::Switch, "nothing: the overlay draws either way"},
    {cvar::kRotationLineColor, "#FF6601", cvar::kRotationLineColor, false, 0, 0, PluginValueKind::Colour,
     "rotation arrow's line colour"},
    {cvar::kRotationTipColor, "#FFBA00", cvar::kRotationTipColor, false, 0, 0, PluginValueKind::Colour,
     "rotation arrow's tip colour"},
    {cvar::kAirrollLineColor, "#1B7BC9", cvar::kAirrollLineColor, false, 0, 0, PluginValueKind::Colour,
     "airroll arrow's line colour"},
    {cvar::kAirrollTipColor, "#0AD7FB", cvar::kAirrollTipColor, false, 0, 0, PluginValueKind::Colour,
     "airroll arrow's tip colour"},
    {cvar::kRotationArrowEnabled, "0", cvar::kRotationArrowEnabled, true, 0, 1, PluginValueKind::Switch,
     "rotation arrow (the car's forward axis) on"},
    {cvar::kAirrollArrowEnabled, "0", cvar::kAirrollArrowEnabled, true, 0, 1, PluginValueKind::Switch,
     "airroll arrow (the spin axis) on"},
    {cvar::kRotationLineThickness, "1", cvar::kRotationLineThickness, true, 0, 10, PluginValueKind::Integer,
     "rotation arrow's line width, pixels"},
    {cvar::kRotationTipThickness, "1", cvar::kRotationTipThickness, true, 0, 10, PluginValueKind::Integer,
     "rotation arrow's tip width, pixels"},
    {cvar::kAirrollLineThickness, "2", cvar::kAirrollLineThickness, true, 0, 10, PluginValueKind::Integer,
     "airroll arrow's line width, pixels"},
    {cvar::kAirrollTipThickness, "2", cvar::kAirrollTipThickness, true, 0, 10, PluginValueKind::Integer,
     "airroll arrow's tip width, pixels"},
    {cvar::kRotationExtend, "0", cvar::kRotationExtend, true, 0, 1, PluginValueKind::Switch,
     "rotation arrow's line also drawn backwards"},
    {cvar::kAirrollExtend, "0", cvar::kAirrollExtend, true, 0, 1, PluginValueKind::Switch,
     "airroll arrow's line also drawn backwards"},
    {cvar::kAirrollSwitchDirection, "0", cvar::kAirrollSwitchDirection, true, 0, 1, PluginValueKind::Switch,
     "airroll arrow reversed"},
    {cvar::kHighlighter, "0", cvar::kHighlighter, true, 0, 1, PluginValueKind::Switch,
     "the arrows swap colours while the lateral input is exactly 0"},
    {cvar::kSegmentEnabled, "1", cvar::kSegmentEnabled, true, 0, 1, PluginValueKind::Switch, "segment ring on"},
    {cvar::kSegmentLineEnabled, "1", cvar::kSegmentLineEnabled, true, 0, 1, PluginValueKind::Switch, "segment line on"},
    {cvar::kSegmentNum, "4", cvar::kSegmentNum, true, 0, 10, PluginValueKind::Integer, "ring: points on each arc"},
    {cvar::kSegmentSize, "25", "in degrees", true, 1, 90, PluginValueKind::Integer,
     "ring: degrees between neighbouring points"},
    {cvar::kSegmentDistance, "40", cvar::kSegmentDistance, true, 1, 100, PluginValueKind::Integer,
     "ring radius and segment line length at full input, world units"},
    {cvar::kSegmentOffset, "55", cvar::kSegmentOffset, true, 0, 100, PluginValueKind::Integer,
     "ring centre ahead of the car, world units"},
    {cvar::kSegmentCustomColor, "0", cvar::kSegmentCustomColor, true, 0, 1, PluginValueKind::Switch,
     "ring in one custom colour instead of its four"},
    {cvar::kSegmentCustomColorColor, "#FFFF0000", cvar::kSegmentCustomColorColor, false, 0, 0, PluginValueKind::Colour,
     "ring's custom colour"},
    {cvar::kSegmentLineColor, "#00FFFFFF", cvar::kSegmentLineColor, false, 0, 0, PluginValueKind::Colour,
     "segment line colour"},
    {cvar::kSegmentMix, "0", cvar::kSegmentMix, true, 0, 1, PluginValueKind::Switch,
     "segment line's outer end moved along the spin"},
});

// The row for `name` (exact, capitals included); null for a name the plugin does not register.
constexpr const PluginVariable* findPluginVariable(std::string_view name) {
  for (const PluginVariable& row : kPluginVariables)
    if (name == row.name) return &row;
  return nullptr;
}

// The switches the preview and the live window turn on after loading the plugin, so that every guide
// shows; console set-up applies them first, so the scenario, config and --set can turn any back off.
inline constexpr std::array<const char*, 7> kPreviewGuides{
    cvar::kRotationArrowEnabled, cvar::kAirrollArrowEnabled, cvar::kHighlighter,        cvar::kRotationExtend,
    cvar::kAirrollExtend,        cvar::kSegmentEnabled,      cvar::kSegmentLineEnabled,
};

}  // namespace sandbox
