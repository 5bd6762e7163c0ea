/*
 * Sorts an input script's lines into three streams in load: frame durations in times_, the end
 * mark in lastFrame_, and the events to feed in events_. Each frame the caller calls feed with the
 * frame number; next_ moves through events_ in the order load kept them, and an event waits until
 * every event before it has come due. Each event becomes SDL events pushed to the window's queue,
 * a virtual gamepad axis or button, or a call to the reload callback. push counts events since the
 * last drain and calls the caller's drain once kEventsBetweenDrains are waiting. The gamepad is
 * opened on first use and closed by the destructor.
 */
#include "sandbox/live/script_feed.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace sandbox {

namespace {

// Events pushed between two drains of SDL's queue: far below what it holds (65,535), so that a
// frame of any length arrives whole.
constexpr int kEventsBetweenDrains = 4096;

// The scancode is derived from the keycode, so a handler reading either one sees the same key.
SDL_Event keyEvent(std::uint32_t windowId, SDL_Keycode key, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.windowID = windowId;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.sym = key;
  event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  return event;
}

}  // namespace

// Clears everything the last script left and sets next_ back to 0, so a new script starts from its
// first event.
void ScriptFeed::load(std::vector<ScriptedEvent> events, std::string source, std::function<void()> reload) {
  events_.clear();
  times_.clear();
  lastFrame_.reset();
  std::optional<int> endMark;
  int lastNamed = 0;
  for (ScriptedEvent& event : events) {
    // lastNamed counts every line's frame, durations and end marks included.
    lastNamed = std::max(lastNamed, event.frame);
    if (const auto* time = std::get_if<FrameTime>(&event.event))
      times_.emplace_back(event.frame, time->seconds);
    else if (std::holds_alternative<EndEvent>(event.event))
      endMark = endMark ? std::min(*endMark, event.frame) : event.frame;
    else
      events_.push_back(std::move(event));
  }
  // An end mark wins; when there are several, the earliest is kept. Without one, durations make
  // the run end at the last frame named: events at frames 3 and 10 with a duration at frame 5 give
  // 10. With neither, lastFrame_ stays empty.
  if (endMark)
    lastFrame_ = endMark;
  else if (!times_.empty())
    lastFrame_ = lastNamed;
  source_ = std::move(source);
  reload_ = std::move(reload);
  next_ = 0;
}

// upper_bound finds the first duration after `frame`, and the one before it is the last at or
// before: with (0, a) and (10, b), frame 5 gives a and frame 10 gives b. Two entries at frame 10
// are both passed, so the later one is returned.
std::optional<double> ScriptFeed::frameSeconds(int frame) const {
  // Of two durations given for one frame, the later line wins.
  const auto after = std::upper_bound(times_.begin(), times_.end(), frame,
                                      [](int f, const std::pair<int, double>& t) { return f < t.first; });
  // No duration at or before `frame`, e.g. the first is given at frame 4 and frame 2 is asked.
  if (after == times_.begin()) return std::nullopt;
  return std::prev(after)->second;
}

ScriptFeed::~ScriptFeed() {
  if (virtualPad_ != nullptr) SDL_JoystickClose(virtualPad_);
}

Result<void> ScriptFeed::push(SDL_Event event, const std::function<void()>& drain) {
  // The drain comes before the push, so no more than kEventsBetweenDrains of this feed's events
  // wait in the queue at once.
  if (pushed_ >= kEventsBetweenDrains) {
    drain();
    pushed_ = 0;
  }
  if (SDL_PushEvent(&event) < 0)
    return Failure::environment(fmt::format("{}: SDL's event queue refused an event: {}", source_, SDL_GetError()));
  ++pushed_;
  return {};
}

// A press is a down then an up, each through push, so a drain can fall between them.
Result<void> ScriptFeed::pressKey(std::uint32_t windowId, SDL_Keycode key, const std::function<void()>& drain) {
  if (auto done = push(keyEvent(windowId, key, true), drain); !done) return done;
  return push(keyEvent(windowId, key, false), drain);
}

// SDL's text events hold at most 31 bytes; the text is split between UTF-8 sequences.
Result<void> ScriptFeed::pushText(std::uint32_t windowId, const std::string& text, const std::function<void()>& drain) {
  for (std::size_t at = 0; at < text.size();) {
    // The text field holds 32 bytes, one kept for the terminator, so at most 31 bytes go per
    // event. The loop backs up while the next byte is a UTF-8 continuation byte: if a three-byte
    // character starts at byte 30, n drops from 31 to 30 and the next event starts with that
    // character.
    std::size_t n = std::min<std::size_t>(text.size() - at, sizeof(SDL_TextInputEvent::text) - 1);
    while (at + n < text.size() && n > 0 && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80) --n;
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = windowId;
    // The event was zeroed, so the copied bytes stay terminated.
    std::memcpy(event.text.text, text.data() + at, n);
    if (auto done = push(event, drain); !done) return done;
    at += n;
  }
  return {};
}

Result<void> ScriptFeed::pushMouse(std::uint32_t windowId, const MouseEvent& mouse,
                                   const std::function<void()>& drain) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.windowID = windowId;
  event.motion.x = mouse.x;
  event.motion.y = mouse.y;
  // Stops after the motion when the push failed or the line gives no button change.
  if (auto done = push(event, drain); !done || !mouse.down) return done;
  SDL_Event button{};
  button.type = *mouse.down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  button.button.windowID = windowId;
  button.button.button = SDL_BUTTON_LEFT;
  button.button.state = *mouse.down ? SDL_PRESSED : SDL_RELEASED;
  button.button.clicks = 1;
  button.button.x = mouse.x;
  button.button.y = mouse.y;
  return push(button, drain);
}

Result<void> ScriptFeed::attachPad() {
  if (virtualPad_ != nullptr) return {};
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                              SDL_CONTROLLER_BUTTON_MAX, 0);
  // The device has every controller axis and button and no hats. Once it opens, later calls return
  // at once.
  virtualPad_ = index < 0 ? nullptr : SDL_JoystickOpen(index);
  if (virtualPad_ == nullptr)
    return Failure::environment(fmt::format("{}: cannot attach SDL's virtual gamepad: {}", source_, SDL_GetError()));
  return {};
}

Result<void> ScriptFeed::setAxis(const AxisEvent& axis) {
  if (auto attached = attachPad(); !attached) return attached;
  SDL_JoystickSetVirtualAxis(virtualPad_, axis.axis,
                             static_cast<Sint16>(std::lround(std::clamp(axis.value, -1.0f, 1.0f) * 32767.0f)));
  return {};
}

Result<void> ScriptFeed::setButton(const ButtonEvent& button) {
  if (auto attached = attachPad(); !attached) return attached;
  SDL_JoystickSetVirtualButton(virtualPad_, button.button, button.down ? SDL_PRESSED : SDL_RELEASED);
  return {};
}

Result<void> ScriptFeed::feed(int frame, std::uint32_t windowId, bool consoleOpen, const std::function<void()>& drain) {
  // The drain count starts again with each frame.
  pushed_ = 0;
  bool consoleWillBeOpen = consoleOpen;  // as the events pushed so far leave it
  for (; next_ < events_.size() && events_[next_].frame <= frame; ++next_) {
    const auto& scripted = events_[next_].event;
    Result<void> done;
    if (const auto* key = std::get_if<KeyEvent>(&scripted)) {
      done = push(keyEvent(windowId, key->keycode, key->down), drain);
      // Only key-downs change the tracked state: F6 flips it and Escape closes it. So after a
      // scripted F6 down, a console line is typed without another F6 and is not closed after.
      if (key->down && (key->keycode == SDLK_F6 || key->keycode == SDLK_ESCAPE))
        consoleWillBeOpen = key->keycode == SDLK_F6 && !consoleWillBeOpen;
    } else if (const auto* axis = std::get_if<AxisEvent>(&scripted)) {
      done = setAxis(*axis);
    } else if (const auto* button = std::get_if<ButtonEvent>(&scripted)) {
      done = setButton(*button);
    } else if (const auto* console = std::get_if<ConsoleEvent>(&scripted)) {
      // As a person would: F6 first if the line is closed, and F6 again after Enter to close it.
      const bool openIt = !consoleWillBeOpen;
      if (openIt) done = pressKey(windowId, SDLK_F6, drain);
      if (done) done = pushText(windowId, console->line, drain);
      if (done) done = pressKey(windowId, SDLK_RETURN, drain);
      if (done && openIt) done = pressKey(windowId, SDLK_F6, drain);
    } else if (const auto* mouse = std::get_if<MouseEvent>(&scripted)) {
      done = pushMouse(windowId, *mouse, drain);
    } else if (std::holds_alternative<ReloadEvent>(scripted)) {
      // After the events before it have reached the window.
      drain();
      // The queue was just emptied.
      pushed_ = 0;
      if (reload_) reload_();
    }
    // Returning before ++next_ leaves the failed event next, so the next feed call tries it again.
    if (!done) return done;
  }
  return {};
}

}  // namespace sandbox
