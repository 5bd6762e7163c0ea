// What the frame pass hands its drawing steps: the frame's handles, frustum, settings and car pose.
#pragma once

#include <array>

#include "bakkesmod/wrappers/GameObject/CarWrapper.h"
#include "bakkesmod/wrappers/canvaswrapper.h"
#include "bakkesmod/wrappers/wrapperstructs.h"
#include "geometry/quaternion.h"
#include "geometry/view_frustum.h"
#include "spindrel/settings_snapshot.h"

// Lives for one call of onDraw. Directions are world-space unit vectors; colours 0-255.
struct OverlayFrame {
  CanvasWrapper& canvas;       // each line and cone draw gets its own copy
  const ViewFrustum& frustum;  // every WorldLine of the frame is clipped to it
  CarWrapper& car;             // the local car; location, spin and input are read where used
  const SettingsSnapshot& settings;
  Quaternion carQuat;                         // the car's orientation
  Vector forwardAxis;                         // (1, 0, 0) rotated by carQuat
  bool swapColours;                           // highlighter: the two arrows exchange their colours
  int airrollSign;                            // +1, or -1 when the airroll arrow is reversed
  std::array<LinearColor, 4> segmentColours;  // ring base colours before input alphas, index k = arc k
};

// The drawing steps, called by the frame pass in this order when their switches are on.
void drawRotationAxisArrow(const OverlayFrame& frame);
void drawAirrollAxisArrow(const OverlayFrame& frame);
void drawSegmentLine(const OverlayFrame& frame);
void drawSegmentRing(const OverlayFrame& frame);

// Ring base colours: red, yellow, blue, green with alpha 0, or the custom colour four times.
std::array<LinearColor, 4> segmentBaseColours(const SettingsSnapshot& settings);
