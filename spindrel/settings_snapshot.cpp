#include "settings_snapshot.h"

SettingsSnapshot readSettingsSnapshot(CVarManagerWrapper& cvars) {
  // One variable per statement: each handle is released at the end of its own statement, before
  // the next look-up, and the statements fix the reading order the host sees.
  SettingsSnapshot s;
  s.rotationLineColor = cvars.getCvar("qdr_ar2_l").getColorValue();
  s.rotationTipColor = cvars.getCvar("qdr_ar2_t").getColorValue();
  s.airrollLineColor = cvars.getCvar("qdr_ar1_l").getColorValue();
  s.airrollTipColor = cvars.getCvar("qdr_ar1_t").getColorValue();
  s.rotationArrowEnabled = cvars.getCvar("qdr_ar2_enabled").getBoolValue();
  s.airrollArrowEnabled = cvars.getCvar("qdr_ar1_enabled").getBoolValue();
  s.rotationLineThickness = cvars.getCvar("qdr_ar2_l_thickness").getIntValue();
  s.rotationTipThickness = cvars.getCvar("qdr_ar2_t_thickness").getIntValue();
  s.airrollLineThickness = cvars.getCvar("qdr_ar1_l_thickness").getIntValue();
  s.airrollTipThickness = cvars.getCvar("qdr_ar1_t_thickness").getIntValue();
  s.rotationExtend = cvars.getCvar("qdr_arr2_extendL").getBoolValue();
  s.airrollExtend = cvars.getCvar("qdr_arr1_extendL").getBoolValue();
  s.airrollSwitchDirection = cvars.getCvar("qdr_arr1_swtchAxisDir").getBoolValue();
  s.highlighter = cvars.getCvar("qdr_highlighter").getBoolValue();
  s.segmentNum = cvars.getCvar("qdr_segmentnum").getIntValue();
  s.segmentSize = cvars.getCvar("qdr_segmentsize").getIntValue();
  s.segmentDistance = cvars.getCvar("qdr_segmentdistance").getIntValue();
  s.segmentOffset = cvars.getCvar("qdr_segmentoffset").getIntValue();
  s.segmentCustomColor = cvars.getCvar("qdr_segmentcustomcolor").getBoolValue();
  s.segmentMix = cvars.getCvar("qdr_segmentMix").getBoolValue();
  s.segmentEnabled = cvars.getCvar("qdr_segmentenabled").getBoolValue();
  s.segmentLineEnabled = cvars.getCvar("qdr_segmentlineenabled").getBoolValue();
  s.segmentCustomColorColor = cvars.getCvar("qdr_segmentcustomcolorcolor").getColorValue();
  s.segmentLineColor = cvars.getCvar("qdr_segmentLinecolor").getColorValue();
  return s;
}
