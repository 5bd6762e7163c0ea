#include "settings_snapshot.h"

SettingsSnapshot readSettingsSnapshot(CVarManagerWrapper& cvars) {
  // Designated initialisers are evaluated in order, which fixes the reading order the host sees.
  return SettingsSnapshot{
      .rotationLineColor = cvars.getCvar("qdr_ar2_l").getColorValue(),
      .rotationTipColor = cvars.getCvar("qdr_ar2_t").getColorValue(),
      .airrollLineColor = cvars.getCvar("qdr_ar1_l").getColorValue(),
      .airrollTipColor = cvars.getCvar("qdr_ar1_t").getColorValue(),
      .rotationArrowEnabled = cvars.getCvar("qdr_ar2_enabled").getBoolValue(),
      .airrollArrowEnabled = cvars.getCvar("qdr_ar1_enabled").getBoolValue(),
      .rotationLineThickness = cvars.getCvar("qdr_ar2_l_thickness").getIntValue(),
      .rotationTipThickness = cvars.getCvar("qdr_ar2_t_thickness").getIntValue(),
      .airrollLineThickness = cvars.getCvar("qdr_ar1_l_thickness").getIntValue(),
      .airrollTipThickness = cvars.getCvar("qdr_ar1_t_thickness").getIntValue(),
      .rotationExtend = cvars.getCvar("qdr_arr2_extendL").getBoolValue(),
      .airrollExtend = cvars.getCvar("qdr_arr1_extendL").getBoolValue(),
      .airrollSwitchDirection = cvars.getCvar("qdr_arr1_swtchAxisDir").getBoolValue(),
      .highlighter = cvars.getCvar("qdr_highlighter").getBoolValue(),
      .segmentNum = cvars.getCvar("qdr_segmentnum").getIntValue(),
      .segmentSize = cvars.getCvar("qdr_segmentsize").getIntValue(),
      .segmentDistance = cvars.getCvar("qdr_segmentdistance").getIntValue(),
      .segmentOffset = cvars.getCvar("qdr_segmentoffset").getIntValue(),
      .segmentCustomColor = cvars.getCvar("qdr_segmentcustomcolor").getBoolValue(),
      .segmentMix = cvars.getCvar("qdr_segmentMix").getBoolValue(),
      .segmentEnabled = cvars.getCvar("qdr_segmentenabled").getBoolValue(),
      .segmentLineEnabled = cvars.getCvar("qdr_segmentlineenabled").getBoolValue(),
      .segmentCustomColorColor = cvars.getCvar("qdr_segmentcustomcolorcolor").getColorValue(),
      .segmentLineColor = cvars.getCvar("qdr_segmentLinecolor").getColorValue(),
  };
}
