/*
 * Reads and writes the input script. readEvent parses each nonblank line as a JSON object: it
 * checks the frame, finds the single field naming the event kind in kEventKinds, and rejects
 * fields that belong to other kinds. That kind's reader then fills the event. scriptLine writes
 * the same field names, so a recorded event reads back as it was. parseInputScript reports
 * progress every so many lines, stops at the first bad line or at a failure returned by progress,
 * and stable-sorts by frame.
 */
#include "sandbox/live/input_script.h"

#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <sstream>

#include "sandbox/core/input_file.h"
#include "sandbox/live/live_options.h"
#include "sandbox/scenario/json_field.h"

namespace sandbox {
namespace {

// The printable text of a JSON value for an error line.
std::string shown(const Json& j) { return j.dump(-1, ' ', true, Json::error_handler_t::replace); }

std::string text(const JsonField& field, const Json& j) {
  if (!j.is_string()) field.fail("expected a text");
  return j.get<std::string>();
}

// One kind of event: the field that names it, the other fields it may have, and how it is read.
struct EventKind {
  const char* name;
  // The kind's own name field is not in this list; readEvent allows it, and frame, separately.
  std::initializer_list<const char*> fields;
  void (*read)(const JsonField& root, const Json& j, ScriptedEvent& out);
};

// "down" of a key or button event: required.
bool down(const JsonField& root, const Json& j, const char* kind) {
  if (!j.contains("down")) root.fail(fmt::format("a {} event needs \"down\"", kind));
  return root.at("down").boolean(j["down"]);
}

void readKey(const JsonField& root, const Json& j, ScriptedEvent& out) {
  const SDL_Keycode code = SDL_GetKeyFromName(text(root.at("key"), j["key"]).c_str());
  // SDL_GetKeyFromName gives SDLK_UNKNOWN for a name it does not know, and that becomes an error
  // quoting the value given.
  if (code == SDLK_UNKNOWN) root.at("key").fail(fmt::format("no key is called {}", shown(j["key"])));
  out.event = KeyEvent{static_cast<int>(code), down(root, j, "key")};
}

void readAxis(const JsonField& root, const Json& j, ScriptedEvent& out) {
  const SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(text(root.at("axis"), j["axis"]).c_str());
  if (axis == SDL_CONTROLLER_AXIS_INVALID)
    root.at("axis").fail(
        fmt::format("no gamepad axis is called {} (leftx, lefty, rightx, righty, ...)", shown(j["axis"])));
  if (!j.contains("value")) root.fail("an axis event needs \"value\"");
  out.event = AxisEvent{static_cast<int>(axis), static_cast<float>(root.at("value").number(j["value"], -1.0, 1.0))};
}

void readButton(const JsonField& root, const Json& j, ScriptedEvent& out) {
  const SDL_GameControllerButton button =
      SDL_GameControllerGetButtonFromString(text(root.at("button"), j["button"]).c_str());
  if (button == SDL_CONTROLLER_BUTTON_INVALID)
    root.at("button").fail(fmt::format("no gamepad button is called {} (a, b, x, y, leftshoulder, rightshoulder, ...)",
                                       shown(j["button"])));
  out.event = ButtonEvent{static_cast<int>(button), down(root, j, "button")};
}

void readConsole(const JsonField& root, const Json& j, ScriptedEvent& out) {
  std::string line = text(root.at("console"), j["console"]);
  // A console entry is a single line, so an embedded CR or LF is refused.
  if (line.find_first_of("\r\n") != std::string::npos) root.at("console").fail("one line only");
  out.event = ConsoleEvent{std::move(line)};
}

void readMouse(const JsonField& root, const Json& j, ScriptedEvent& out) {
  const Json& at = j["mouse"];
  if (!at.is_array() || at.size() != 2) root.at("mouse").fail("expected [x, y] in window pixels");
  MouseEvent mouse;
  // Negative coordinates are accepted as well, down to -kMaxWindowSide.
  mouse.x = root.at("mouse").at(0).integer(at[0], -kMaxWindowSide, kMaxWindowSide);
  mouse.y = root.at("mouse").at(1).integer(at[1], -kMaxWindowSide, kMaxWindowSide);
  // Unlike key and button events, down is optional here.
  if (j.contains("down")) mouse.down = root.at("down").boolean(j["down"]);
  out.event = mouse;
}

// A field that can only be true ("reload", "end").
void expectTrue(const JsonField& root, const Json& j, const char* field) {
  if (!root.at(field).boolean(j[field])) root.at(field).fail("expected true");
}

// For example, an axis line may carry value but not down.
const EventKind kEventKinds[] = {
    {"key", {"down"}, readKey},
    {"axis", {"value"}, readAxis},
    {"button", {"down"}, readButton},
    {"console", {}, readConsole},
    {"mouse", {"down"}, readMouse},
    {"reload",
     {},
     [](const JsonField& root, const Json& j, ScriptedEvent& out) {
       expectTrue(root, j, "reload");
       out.event = ReloadEvent{};
     }},
    {"seconds",
     {},
     [](const JsonField& root, const Json& j, ScriptedEvent& out) {
       out.event = FrameTime{root.at("seconds").number(j["seconds"], 0.0, 3600.0)};
     }},
    {"end",
     {},
     [](const JsonField& root, const Json& j, ScriptedEvent& out) {
       expectTrue(root, j, "end");
       out.event = EndEvent{};
     }},
};

ScriptedEvent readEvent(const Json& j) {
  const JsonField root;
  // Unknown field names fail here; the loop below then rejects known fields of the wrong kind.
  root.expectObject(
      j, {"frame", "key", "down", "axis", "value", "button", "console", "mouse", "reload", "seconds", "end"});
  if (!j.contains("frame")) root.fail("an event needs \"frame\"");
  ScriptedEvent out;
  out.frame = root.at("frame").integer(j["frame"], 0, kMaxLiveFrames);
  const EventKind* kind = nullptr;
  int kinds = 0;
  for (const EventKind& candidate : kEventKinds)
    if (j.contains(candidate.name)) {
      kind = &candidate;
      ++kinds;
    }
  // No kind field, or several such as both key and mouse, fails; past this point kind is never
  // null.
  if (kinds != 1)
    root.fail(
        "an event needs exactly one of \"key\", \"axis\", \"button\", \"console\", \"mouse\", \"reload\", "
        "\"seconds\" or \"end\"");
  // Fields that belong to another kind of event.
  for (const auto& item : j.items()) {
    const std::string& key = item.key();
    // For example, {"frame": 1, "console": "x", "down": true} fails on down, because console
    // allows no extra fields.
    if (key != "frame" && key != kind->name &&
        std::find_if(kind->fields.begin(), kind->fields.end(), [&](const char* f) { return key == f; }) ==
            kind->fields.end())
      root.at(key).fail("not a field of this kind of event");
  }
  kind->read(root, j, out);
  return out;
}

}  // namespace

std::string scriptLine(const ScriptedEvent& scripted) {
  Json j;
  j["frame"] = scripted.frame;
  if (const auto* key = std::get_if<KeyEvent>(&scripted.event)) {
    j["key"] = SDL_GetKeyName(key->keycode);
    j["down"] = key->down;
  } else if (const auto* axis = std::get_if<AxisEvent>(&scripted.event)) {
    j["axis"] = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(axis->axis));
    j["value"] = double(axis->value);  // a float's value is exact as a double, and read back exactly
  } else if (const auto* console = std::get_if<ConsoleEvent>(&scripted.event)) {
    j["console"] = console->line;
  } else if (const auto* mouse = std::get_if<MouseEvent>(&scripted.event)) {
    j["mouse"] = {mouse->x, mouse->y};
    // down is written only when set, so a plain pointer move reads back as a move.
    if (mouse->down) j["down"] = *mouse->down;
  } else if (std::holds_alternative<ReloadEvent>(scripted.event)) {
    j["reload"] = true;
  } else if (const auto* time = std::get_if<FrameTime>(&scripted.event)) {
    j["seconds"] = time->seconds;
  } else if (const auto* button = std::get_if<ButtonEvent>(&scripted.event)) {
    j["button"] = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button->button));
    j["down"] = button->down;
  } else if (std::holds_alternative<EndEvent>(scripted.event)) {
    j["end"] = true;
  }
  // The replace handler swaps invalid UTF-8 in a key name or console text for a replacement
  // character instead of throwing, so any event can be written.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<std::vector<ScriptedEvent>> parseInputScript(const std::string& text, const std::string& source,
                                                    const ParseProgress& progress) {
  constexpr int kLinesBetweenReports = 256;
  std::vector<ScriptedEvent> events;
  std::istringstream in(text);
  std::string line;
  // The counter also advances over skipped lines, so error locations match the file's own line
  // numbers.
  for (int number = 1; std::getline(in, line); ++number) {
    // Every 256th line reports the stream position as the bytes done; tellg gives -1 once getline
    // has reached the end of the text, and the total size is then reported as done.
    if (progress && number % kLinesBetweenReports == 0) {
      const std::streamoff at = in.tellg();
      if (auto stop = progress(at < 0 ? text.size() : std::size_t(at), text.size())) return *stop;
    }
    // In a file with CRLF line endings, the carriage return is dropped before parsing.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    // Errors are located as source:line, for example script.jsonl:12.
    auto event = parseJsonFields(line, fmt::format("{}:{}", source, number), readEvent);
    if (!event) return event.failure();
    events.push_back(std::move(*event));
  }
  // A stable sort keeps file order within a frame; an event for frame 5 that follows one for frame
  // 9 in the file is moved ahead of it.
  std::stable_sort(events.begin(), events.end(),
                   [](const ScriptedEvent& a, const ScriptedEvent& b) { return a.frame < b.frame; });
  return events;
}

Result<std::vector<ScriptedEvent>> loadInputScript(const std::string& path, const ParseProgress& progress) {
  // A read failure is passed on as it is.
  auto file = readInputFile(path, "input file", InputText::Text);
  if (!file) return file.failure();
  return parseInputScript(file->bytes, path, progress);
}

}  // namespace sandbox
