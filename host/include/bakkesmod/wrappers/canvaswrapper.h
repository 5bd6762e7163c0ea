// Handle to the host's 2D canvas for the frame being drawn; a value object.
#pragma once

#include <cstdint>

#include "bakkesmod/plugin/bakkesmodsdk.h"
#include "bakkesmod/wrappers/wrapperstructs.h"

class BAKKESMOD_PLUGIN_IMPORT CanvasWrapper {
 public:
  explicit CanvasWrapper(std::uintptr_t mem);
  CanvasWrapper(const CanvasWrapper& other);
  CanvasWrapper& operator=(CanvasWrapper rhs);
  ~CanvasWrapper();

  // Colour (0-255 channels) of every line drawn after this call.
  void SetColor(LinearColor color);
  // Canvas width (X) and height (Y) in pixels.
  Vector2 GetSize();
  // Canvas position (pixels) of a world point as the current camera sees it.
  Vector2F ProjectF(Vector location);
  // A line of the host's default width between two canvas positions.
  void DrawLine(Vector2F start, Vector2F end);
  // A line of `width` pixels between two canvas positions.
  void DrawLine(Vector2F start, Vector2F end, float width);

  std::uintptr_t memory_address;
};
