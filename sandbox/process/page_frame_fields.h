// The settings page in plugin messages: the player's input for a page frame, and the frame the
// child drew (draw lists and the font atlas), checked on reading so that the painter can trust it.
#pragma once

#include "sandbox/process/message_codec.h"
#include "sandbox/ui/page_frame.h"

namespace sandbox::wire {

void pageInput(Writer& s, const PageInput& input);
void pageInput(Reader& s, PageInput& input);

// Reading fails on a draw command that reaches past its list's indices or vertices, and on a font
// atlas whose size is out of range or does not match its bytes.
void pageFrame(Writer& s, const PageFrame& frame);
void pageFrame(Reader& s, PageFrame& frame);

}  // namespace sandbox::wire
