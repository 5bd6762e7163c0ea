// The overlay's settings for one frame, read afresh from the host's console variables.
#pragma once

#include "bakkesmod/wrappers/cvarmanagerwrapper.h"
#include "bakkesmod/wrappers/wrapperstructs.h"

// Colours are 0-255 per channel as the host holds them; thicknesses are canvas pixels; the ring's
// sizes are whole degrees and world units. Field order is the reading order.
struct SettingsSnapshot {
  LinearColor rotationLineColor;        // qdr_ar2_l
  LinearColor rotationTipColor;         // qdr_ar2_t
  LinearColor airrollLineColor;         // qdr_ar1_l
  LinearColor airrollTipColor;          // qdr_ar1_t
  bool rotationArrowEnabled;            // qdr_ar2_enabled
  bool airrollArrowEnabled;             // qdr_ar1_enabled
  int rotationLineThickness;            // qdr_ar2_l_thickness
  int rotationTipThickness;             // qdr_ar2_t_thickness
  int airrollLineThickness;             // qdr_ar1_l_thickness
  int airrollTipThickness;              // qdr_ar1_t_thickness
  bool rotationExtend;                  // qdr_arr2_extendL
  bool airrollExtend;                   // qdr_arr1_extendL
  bool airrollSwitchDirection;          // qdr_arr1_swtchAxisDir
  bool highlighter;                     // qdr_highlighter
  int segmentNum;                       // qdr_segmentnum: points per arc
  int segmentSize;                      // qdr_segmentsize: degrees per chord
  int segmentDistance;                  // qdr_segmentdistance: ring radius, line length scale
  int segmentOffset;                    // qdr_segmentoffset: centre distance ahead of the car
  bool segmentCustomColor;              // qdr_segmentcustomcolor
  bool segmentMix;                      // qdr_segmentMix
  bool segmentEnabled;                  // qdr_segmentenabled
  bool segmentLineEnabled;              // qdr_segmentlineenabled
  LinearColor segmentCustomColorColor;  // qdr_segmentcustomcolorcolor
  LinearColor segmentLineColor;         // qdr_segmentLinecolor
};

// Looks up the 24 overlay settings by name in the order above; each variable handle is released
// right after its value is read. Nothing is cached: a console change shows on the next frame.
SettingsSnapshot readSettingsSnapshot(CVarManagerWrapper& cvars);
