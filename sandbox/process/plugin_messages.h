// The messages between a command and its plugin host process, typed and versioned (the format is in
// docs/plugin_process.md); the decoder trusts nothing, since plugin code runs where the bytes come from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sandbox/core/call_records.h"
#include "sandbox/core/console_variables.h"
#include "sandbox/core/game_state.h"
#include "sandbox/core/module_loader.h"
#include "sandbox/core/result.h"
#include "sandbox/ui/page_frame.h"

namespace sandbox {

inline constexpr std::uint32_t kMessageMagic = 0x4C445053;  // "SPDL" on the wire
inline constexpr std::uint32_t kMessageVersion = 3;
inline constexpr std::uint32_t kMaxMessageBytes = 64u << 20;  // length field, bytes
inline constexpr std::size_t kMessageHeaderBytes = 4;         // the length field

// Requests go from the command to the child, which answers each with its kind | 0x80.
enum class MessageKind : std::uint8_t {
  Hello = 1,
  Load,
  ConsoleLine,
  SetValue,
  Frame,
  Page,
  Unload,
  HelloAnswer = 0x81,
  LoadAnswer,
  ConsoleLineAnswer,
  SetValueAnswer,
  FrameAnswer,
  PageAnswer,
  UnloadAnswer
};

// The answer kind for a request kind.
constexpr MessageKind answerTo(MessageKind request) {
  return static_cast<MessageKind>(static_cast<std::uint8_t>(request) | 0x80);
}
// "frame", "load answer", ...: for messages.
const char* kindName(MessageKind kind);

// ---- requests
struct HelloRequest {
  std::uint32_t magic = kMessageMagic;
  std::uint32_t version = kMessageVersion;
};
struct LoadRequest {
  std::string path;       // the file to open
  std::string shownPath;  // the file messages name (the one the author built); empty: `path`
  bool checked = false;   // a private copy checked as it was written: opened without being read again
};
struct ConsoleLineRequest {
  std::string line;
};
struct SetValueRequest {
  std::string name;
  std::string value;
};
struct FrameRequest {
  std::int32_t index = 0;
  GameState state;
};
struct PageRequest {
  PageInput input;
};
struct UnloadRequest {};

using PluginRequest = std::variant<HelloRequest, LoadRequest, ConsoleLineRequest, SetValueRequest, FrameRequest,
                                   PageRequest, UnloadRequest>;
MessageKind kindOf(const PluginRequest& request);

// ---- answers: one shape for every kind; what a kind does not carry stays empty.
struct LoadedModule {
  DescriptorCopy descriptor;
  bool hasSettingsPage = false;
};

struct PluginAnswer {
  MessageKind kind = MessageKind::HelloAnswer;
  std::uint32_t magic = kMessageMagic;  // hello answer
  std::uint32_t version = kMessageVersion;
  std::optional<Failure> failure;   // BadInput or Environment: the request failed (the child lives on)
  std::vector<CallRecord> records;  // the calls the plugin made for this request, in order (its log lines too)
  std::optional<std::vector<ConsoleVariable>> cvars;  // the whole console, when it changed
  std::optional<LoadedModule> loaded;                 // load answer, when the load succeeded
  std::optional<PageFrame> page;                      // page answer, when the page drew
};

// A whole message, length field included.
std::string encodeRequest(const PluginRequest& request);
std::string encodeAnswer(const PluginAnswer& answer);

// The payload length a message's length field announces; fails for zero or more than
// kMaxMessageBytes. `header` holds kMessageHeaderBytes bytes.
Result<std::uint32_t> messageLength(const unsigned char* header);

// Decode the body after the length field (kind byte and payload). A request body must hold a
// request kind, an answer body an answer kind; every byte must be used.
Result<PluginRequest> decodeRequest(std::string_view body);
Result<PluginAnswer> decodeAnswer(std::string_view body);

}  // namespace sandbox
