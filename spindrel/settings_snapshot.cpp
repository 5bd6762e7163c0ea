/*
 * Fills one SettingsSnapshot per call by looking up each overlay console variable by name through
 * the host's cvar manager and reading it as a colour, a flag or a whole number. Names come from
 * the cvar namespace, which the registration table and the settings panel also use, so all three
 * agree on every variable. qdr_active is registered but is not read here, which is why the
 * snapshot holds 24 of the 25 variables.
 */
#include "spindrel/settings_snapshot.h"

#include "spindrel/settings_variables.h"

SettingsSnapshot readSettingsSnapshot(CVarManagerWrapper& cvars) {
  // One variable per statement: each handle is released at the end of its own statement, before
  // the next look-up, and the statements fix the reading order the host sees.
  SettingsSnapshot s;
  // Colours are stored exactly as the host returns them, on its 0-255 per-channel scale, with no
  // conversion.
  s.rotationLineColor = cvars.getCvar(cvar::kRotationLineColor).getColorValue();
  s.rotationTipColor = cvars.getCvar(cvar::kRotationTipColor).getColorValue();
  s.airrollLineColor = cvars.getCvar(cvar::kAirrollLineColor).getColorValue();
  s.airrollTipColor = cvars.getCvar(cvar::kAirrollTipColor).getColorValue();
  s.rotationArrowEnabled = cvars.getCvar(cvar::kRotationArrowEnabled).getBoolValue();
  s.airrollArrowEnabled = cvars.getCvar(cvar::kAirrollArrowEnabled).getBoolValue();
  s.rotationLineThickness = cvars.getCvar(cvar::kRotationLineThickness).getIntValue();
  s.rotationTipThickness = cvars.getCvar(cvar::kRotationTipThickness).getIntValue();
  s.airrollLineThickness = cvars.getCvar(cvar::kAirrollLineThickness).getIntValue();
  s.airrollTipThickness = cvars.getCvar(cvar::kAirrollTipThickness).getIntValue();
  s.rotationExtend = cvars.getCvar(cvar::kRotationExtend).getBoolValue();
  s.airrollExtend = cvars.getCvar(cvar::kAirrollExtend).getBoolValue();
  s.airrollSwitchDirection = cvars.getCvar(cvar::kAirrollSwitchDirection).getBoolValue();
  s.highlighter = cvars.getCvar(cvar::kHighlighter).getBoolValue();
  // The ring's point count and chord size are registered with limits of 0-10 points and 1-90
  // degrees.
  s.segmentNum = cvars.getCvar(cvar::kSegmentNum).getIntValue();
  s.segmentSize = cvars.getCvar(cvar::kSegmentSize).getIntValue();
  s.segmentDistance = cvars.getCvar(cvar::kSegmentDistance).getIntValue();
  s.segmentOffset = cvars.getCvar(cvar::kSegmentOffset).getIntValue();
  s.segmentCustomColor = cvars.getCvar(cvar::kSegmentCustomColor).getBoolValue();
  s.segmentMix = cvars.getCvar(cvar::kSegmentMix).getBoolValue();
  s.segmentEnabled = cvars.getCvar(cvar::kSegmentEnabled).getBoolValue();
  s.segmentLineEnabled = cvars.getCvar(cvar::kSegmentLineEnabled).getBoolValue();
  // The two segment colours come last, after the flags, matching the field order of
  // SettingsSnapshot.
  s.segmentCustomColorColor = cvars.getCvar(cvar::kSegmentCustomColorColor).getColorValue();
  s.segmentLineColor = cvars.getCvar(cvar::kSegmentLineColor).getColorValue();
  return s;
}
