// Paints a frame of the plugin's settings page, drawn in the plugin host process and sent as draw
// data (sandbox/ui/page_frame.h), into an ImGui draw list of the window, over everything else.
#pragma once

#include <imgui.h>

#include "sandbox/ui/page_frame.h"

namespace sandbox {

// Uploads the page's font atlas as the OpenGL texture `texture` (0: none yet, made here); an atlas
// whose size does not match its pixels is passed over.
void uploadPageAtlas(const PageAtlas& atlas, unsigned& texture);

// Paints `page` with its top-left corner at (`x`, `y`) window pixels, its textured commands sampling
// `texture` (0: none uploaded, drawn untextured). Commands that point outside their lists are passed over.
void paintPage(ImDrawList& list, const PageFrame& page, float x, float y, unsigned texture);

}  // namespace sandbox
