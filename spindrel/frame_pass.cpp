// The per-frame overlay pass.
#include "spindrel.h"

void spindrel::onDraw(CanvasWrapper canvas) {
  (void)canvas;
  if (!gameWrapper->IsInFreeplay()) return;
}
