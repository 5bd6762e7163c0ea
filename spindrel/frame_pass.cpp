// The per-frame overlay pass: three gates, the frustum, the settings, the car's pose, then the steps.
#include <cstddef>

#include "geometry/vector_math.h"
#include "spindrel/overlay_frame.h"
#include "spindrel/spindrel.h"

// The overlay reads the lateral and vertical input by name; they are the record's second and third floats.
static_assert(offsetof(ControllerInput, Steer) == 4 && offsetof(ControllerInput, Pitch) == 8);

namespace {

constexpr float kNearDistance = 50.0f;    // world units
constexpr float kFarDistance = 20000.0f;  // world units

}  // namespace

void spindrel::onDraw(CanvasWrapper canvas) {
  if (!gameWrapper->IsInFreeplay()) return;

  CameraWrapper camera = gameWrapper->GetCamera();
  if (camera.IsNull()) return;

  const float fov = camera.GetFOV();
  const Vector cameraLocation = camera.GetLocation();
  const Rotator cameraRotation = camera.GetRotation();
  const ViewFrustum frustum =
      buildViewFrustum(canvas, quatFromRotator(cameraRotation), cameraLocation, fov, kNearDistance, kFarDistance);

  CarWrapper car = gameWrapper->GetLocalCar();
  if (!car) return;

  const SettingsSnapshot settings = readSettingsSnapshot(*cvarManager);
  const Quaternion carQuat = quatFromRotator(car.GetRotation());

  bool swapColours = false;
  if (settings.highlighter) {
    const float lateralInput = car.GetInput().Steer;
    // Only an input of exactly zero swaps; any lean either way keeps each arrow's own colours.
    swapColours = !(lateralInput > 0 || lateralInput < 0);
  }
  const int airrollSign = settings.airrollSwitchDirection ? -1 : 1;
  const Vector forwardAxis = rotateVector(Vector{1.0f, 0.0f, 0.0f}, carQuat);

  const OverlayFrame frame{
      canvas, frustum, car, settings, carQuat, forwardAxis, swapColours, airrollSign, segmentBaseColours(settings)};
  if (settings.rotationArrowEnabled) drawRotationAxisArrow(frame);
  if (settings.airrollArrowEnabled) drawAirrollAxisArrow(frame);
  if (settings.segmentLineEnabled) drawSegmentLine(frame);
  if (settings.segmentEnabled) drawSegmentRing(frame);
}
