/*
 * Turns plugin requests and answers into length-prefixed byte messages and back. Each body starts
 * with a kind byte. requestFields and answerFields are templates run by both a Writer and a
 * Reader, so encoding and decoding walk the same fields in the same order. Encoders put a
 * four-byte length in front through framed. Decoders take the body after that length, which
 * messageLength checks, refuse unknown kinds, and through finished require that every byte was
 * used with no reader error.
 */
#include "sandbox/process/plugin_messages.h"

#include <fmt/format.h>

#include <cstdint>
#include <iterator>
#include <utility>

#include "sandbox/process/message_codec.h"
#include "sandbox/process/message_values.h"
#include "sandbox/process/page_frame_fields.h"

namespace sandbox {
namespace {

using wire::Reader;
using wire::Writer;

// At most this many call records in one answer: a frame of the real plugin makes a few hundred.
constexpr std::uint32_t kMaxRecords = 1'000'000;

template <typename IO, typename F>
void failure(IO& s, F& f) {
  // Only the two kinds a request can fail with: the command decides on interruptions.
  wire::enumByte(s, f.kind, 2, "failure kind");
  s.text(f.message);
}

template <typename IO, typename A>
void answerFields(IO& s, A& a) {
  // A hello answer has only magic and version on the wire. Decoding one leaves failure, records
  // and the optionals at their defaults.
  if (a.kind == MessageKind::HelloAnswer) {
    s.u32(a.magic);
    s.u32(a.version);
    return;
  }
  // Every other kind carries an optional failure, the records, and an optional console, in this
  // order. The load and page answers add one more optional each. The reader has no tags, so both
  // sides must keep this order.
  wire::optional(s, a.failure, [&](auto& f) { failure(s, f); });
  std::size_t index = 0;
  // kMaxRecords bounds the record count the list takes.
  s.list(a.records, 5, kMaxRecords, "call records", [&](auto& r) {
    // Reading only: each record sets the reader's context to its position, e.g. "record 3", so a
    // decode error names the record that broke.
    if constexpr (IO::kReading) s.setContext(fmt::format("record {}", index++));
    wire::callRecord(s, r);
  });
  // Cleared so that errors in the fields after the list are not put on the last record.
  if constexpr (IO::kReading) s.setContext({});
  wire::optional(s, a.cvars, [&](auto& table) {
    s.list(table, 50, 65536, "console variables", [&](auto& v) { wire::consoleVariable(s, v); });
  });
  // The loaded module is on the wire only in a load answer, and the page only in a page answer;
  // for other kinds these are neither written nor read.
  if (a.kind == MessageKind::LoadAnswer)
    wire::optional(s, a.loaded, [&](auto& m) {
      s.i32(m.descriptor.apiBuildVersion);
      s.text(m.descriptor.fileName);
      s.text(m.descriptor.className);
      s.text(m.descriptor.pluginName);
      s.text(m.descriptor.pluginVersion);
      s.i32(m.descriptor.pluginType);
      s.flag(m.hasSettingsPage);
    });
  if (a.kind == MessageKind::PageAnswer) wire::optional(s, a.page, [&](auto& p) { wire::pageFrame(s, p); });
}

// The answer kinds are request kinds 1..7 with bit 0x80 set, so 0x81..0x87. Both ranges must
// follow MessageKind when a kind is added.
bool isAnswerKind(std::uint8_t kind) { return kind >= 0x81 && kind <= 0x87; }
bool isRequestKind(std::uint8_t kind) { return kind >= 1 && kind <= 7; }

// A request's fields after its kind, by their names.
template <typename IO, typename R>
void requestFields(IO& s, R& r) {
  // The requires-expressions pick fields by member name at compile time. FrameRequest has state,
  // so its index and game state follow the kind byte. UnloadRequest matches none of them and has
  // no bytes after its kind.
  if constexpr (requires { r.magic; }) {
    s.u32(r.magic);
    s.u32(r.version);
  }
  if constexpr (requires { r.path; }) {
    s.text(r.path);
    s.text(r.shownPath);
    s.flag(r.checked);
  }
  if constexpr (requires { r.line; }) s.text(r.line);
  if constexpr (requires { r.name; }) {
    s.text(r.name);
    s.text(r.value);
  }
  if constexpr (requires { r.state; }) {
    s.i32(r.index);
    wire::gameState(s, r.state);
  }
  if constexpr (requires { r.input; }) wire::pageInput(s, r.input);
}

// The length field in front of `body`.
std::string framed(std::string body) {
  std::string out;
  // The prefix counts the body, kind byte included, but not its own four bytes: a 10-byte body
  // gives 14 bytes out.
  Writer(out).u32(static_cast<std::uint32_t>(body.size()));
  return out + body;
}

// Checks that the reader used every byte and has no error; the failure names the message.
Result<void> finished(const Reader& s, const char* what) {
  // A reader error is reported before leftover bytes. Both messages start with the kind's name,
  // e.g. "frame: 3 bytes left over".
  if (s.failed()) return Failure::badInput(fmt::format("{}: {}", what, *s.error()));
  if (s.left() != 0) return Failure::badInput(fmt::format("{}: {} bytes left over", what, s.left()));
  return {};
}

}  // namespace

const char* kindName(MessageKind kind) {
  // A request and its answer for each alternative of PluginRequest.
  static constexpr std::pair<MessageKind, const char*> kNames[] = {
      {MessageKind::Hello, "hello"},
      {MessageKind::Load, "load"},
      {MessageKind::ConsoleLine, "console line"},
      {MessageKind::SetValue, "console value"},
      {MessageKind::Frame, "frame"},
      {MessageKind::Page, "settings page frame"},
      {MessageKind::Unload, "unload"},
      {MessageKind::HelloAnswer, "hello answer"},
      {MessageKind::LoadAnswer, "load answer"},
      {MessageKind::ConsoleLineAnswer, "console line answer"},
      {MessageKind::SetValueAnswer, "console value answer"},
      {MessageKind::FrameAnswer, "frame answer"},
      {MessageKind::PageAnswer, "settings page answer"},
      {MessageKind::UnloadAnswer, "unload answer"},
  };
  // One name per request kind and one per answer kind, so the table has twice as many entries as
  // PluginRequest has alternatives. Adding an alternative without its two names stops the build.
  static_assert(std::size(kNames) == 2 * std::variant_size_v<PluginRequest>, "every message kind has its name");
  for (const auto& [named, name] : kNames)
    if (named == kind) return name;
  return "unknown message";
}

MessageKind kindOf(const PluginRequest& request) {
  // Variant index 0 is HelloRequest and kind Hello is 1, so FrameRequest at index 4 gives kind 5.
  return static_cast<MessageKind>(request.index() + 1);  // the variant follows the kinds' order
}

std::string encodeRequest(const PluginRequest& request) {
  std::string body;
  Writer s(body);
  s.u8(static_cast<std::uint8_t>(kindOf(request)));
  std::visit([&](const auto& r) { requestFields(s, r); }, request);
  return framed(std::move(body));
}

std::string encodeAnswer(const PluginAnswer& answer) {
  std::string body;
  Writer s(body);
  s.u8(static_cast<std::uint8_t>(answer.kind));
  answerFields(s, answer);
  return framed(std::move(body));
}

Result<std::uint32_t> messageLength(const unsigned char* header) {
  std::uint32_t n = 0;
  // Little-endian: the bytes 0x10 0x00 0x00 0x00 give 16.
  for (int i = 0; i < 4; ++i) n |= static_cast<std::uint32_t>(header[i]) << (8 * i);
  // Every body holds at least its kind byte, so a zero length cannot be a message.
  if (n == 0) return Failure::badInput("a message of no bytes");
  if (n > kMaxMessageBytes)
    return Failure::badInput(fmt::format("a message of {} bytes, more than the {} allowed", n, kMaxMessageBytes));
  return n;
}

Result<PluginRequest> decodeRequest(std::string_view body) {
  Reader s(body);
  std::uint8_t kind = 0;
  s.u8(kind);
  // If not even one byte can be read, the body was empty.
  if (s.failed()) return Failure::badInput("an empty message");
  if (!isRequestKind(kind)) return Failure::badInput(fmt::format("unknown request kind {}", kind));
  const char* what = kindName(static_cast<MessageKind>(kind));
  // The request kinds follow the variant's order from 1 (kindOf).
  PluginRequest request;
  // Makes the alternative at kind - 1 the active, default-built one, so requestFields fills it in
  // place; kind 3 gives ConsoleLineRequest.
  wire::emplaceAlternative(request, kind - 1u, std::make_index_sequence<std::variant_size_v<PluginRequest>>{});
  std::visit([&](auto& r) { requestFields(s, r); }, request);
  if (auto done = finished(s, what); !done) return done.failure();
  return request;
}

Result<PluginAnswer> decodeAnswer(std::string_view body) {
  Reader s(body);
  std::uint8_t kind = 0;
  s.u8(kind);
  if (s.failed()) return Failure::badInput("an empty message");
  if (!isAnswerKind(kind)) return Failure::badInput(fmt::format("unknown answer kind {}", kind));
  PluginAnswer answer;
  answer.kind = static_cast<MessageKind>(kind);
  answerFields(s, answer);
  // The answer is returned only when its fields used the body exactly.
  if (auto done = finished(s, kindName(answer.kind)); !done) return done.failure();
  return answer;
}

}  // namespace sandbox
