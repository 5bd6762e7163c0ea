// The settings page in plugin messages: the player's input for a page frame, and the frame the child
// drew, checked on reading so that the painter can trust it.
#pragma once

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>

#include "sandbox/process/message_codec.h"
#include "sandbox/process/plugin_messages.h"
#include "sandbox/ui/page_frame.h"

namespace sandbox::wire {

// The atlas's sides, pixels.
inline constexpr int kMaxAtlasSide = 8192;

template <typename IO, typename P>
void pageInput(IO& s, P& p) {
  s.f32(p.mouseX);
  s.f32(p.mouseY);
  s.flag(p.mouseDown);
  s.f32(p.wheel);
  s.flag(p.ctrl);
  s.flag(p.shift);
  s.list(p.keysDown, 4, 512, "keys", [&](auto& k) { s.i32(k); });
  s.text(p.text);
  s.f32(p.seconds);
}

// The painter indexes with these, so every command stays inside its list; commands take their
// ranges in order, as ImGui lays them out, so that each index is read once.
inline void checkDrawCommands(Reader& s, const PageDrawList& list) {
  std::uint64_t end = 0;
  for (const PageCommand& c : list.commands) {
    if (s.failed()) return;
    const std::uint64_t first = c.indexOffset, last = first + c.indexCount;
    if (first < end || last > list.indices.size())
      return s.fail(
          fmt::format("{}: a draw command reads indices {} to {} (the list has {}, the last command ended at {})",
                      s.place(), first, last, list.indices.size(), end));
    end = last;
    for (std::uint64_t i = first; i < last; ++i) {
      const std::uint64_t vertex = c.vertexOffset + static_cast<std::uint64_t>(list.indices[i]);
      if (vertex >= list.vertices.size())
        return s.fail(fmt::format("{}: a draw command names vertex {} of {}", s.place(), vertex, list.vertices.size()));
    }
  }
}

inline void checkAtlas(Reader& s, const PageAtlas& a) {
  if (s.failed()) return;
  if (a.width < 1 || a.height < 1 || a.width > kMaxAtlasSide || a.height > kMaxAtlasSide)
    s.fail(fmt::format("{}: a font atlas of {} x {} pixels", s.place(), a.width, a.height));
  else if (a.rgba.size() != static_cast<std::size_t>(a.width) * a.height * 4)
    s.fail(fmt::format("{}: a font atlas of {} x {} pixels in {} bytes", s.place(), a.width, a.height, a.rgba.size()));
}

template <typename IO, typename L>
void drawListFields(IO& s, L& list) {
  s.list(list.vertices, 20, kMaxMessageBytes, "vertices", [&](auto& v) {
    s.f32(v.x);
    s.f32(v.y);
    s.f32(v.u);
    s.f32(v.v);
    s.u32(v.color);
  });
  s.list(list.indices, 4, kMaxMessageBytes, "indices", [&](auto& i) { s.u32(i); });
  s.list(list.commands, 29, kMaxMessageBytes, "draw commands", [&](auto& c) {
    s.f32(c.clipX1);
    s.f32(c.clipY1);
    s.f32(c.clipX2);
    s.f32(c.clipY2);
    s.u32(c.indexOffset);
    s.u32(c.indexCount);
    s.u32(c.vertexOffset);
    s.flag(c.textured);
  });
  if constexpr (IO::kReading) checkDrawCommands(s, list);
}

template <typename IO, typename F>
void pageFrame(IO& s, F& f) {
  s.f32(f.displayWidth);
  s.f32(f.displayHeight);
  s.list(f.lists, 12, kMaxMessageBytes, "draw lists", [&](auto& list) { drawListFields(s, list); });
  optional(s, f.atlas, [&](auto& a) {
    s.i32(a.width);
    s.i32(a.height);
    s.bytes(a.rgba);
    if constexpr (IO::kReading) checkAtlas(s, a);
  });
  s.flag(f.wantsText);
  s.flag(f.open);
}

}  // namespace sandbox::wire
