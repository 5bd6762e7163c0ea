// Paints a Scene (scene.h) with Cairo for the preview's PNG frames: sky, ground, then every line
// anti-aliased, each with its own colour, width and ends.
#pragma once

#include <cairo.h>

#include "sandbox/render/scene.h"

namespace sandbox {

// Paints over the whole surface; the context's state is as it was afterwards.
void paintScene(cairo_t* cr, const Scene& scene);

}  // namespace sandbox
