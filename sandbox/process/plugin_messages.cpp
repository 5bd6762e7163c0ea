// The message codec: one transfer function per type serves both directions, so that what the
// encoder writes and what the decoder reads can never drift apart.
#include "sandbox/process/plugin_messages.h"

#include <fmt/format.h>

#include <bit>
#include <cstring>
#include <type_traits>

namespace sandbox {
namespace {

// At most this many call records in one answer: a frame of the real plugin makes a few hundred.
constexpr std::uint32_t kMaxRecords = 1'000'000;
// The atlas's sides, pixels.
constexpr int kMaxAtlasSide = 8192;

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}
  static constexpr bool kReading = false;

  void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  void i64(long v) { u64(static_cast<std::uint64_t>(static_cast<std::int64_t>(v))); }
  void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
  void flag(bool v) { u8(v ? 1 : 0); }
  void text(const std::string& v) {
    u32(static_cast<std::uint32_t>(v.size()));
    out_.append(v);
  }
  void bytes(const std::vector<std::uint8_t>& v) {
    u32(static_cast<std::uint32_t>(v.size()));
    out_.append(reinterpret_cast<const char*>(v.data()), v.size());
  }
  // A list: its count, then each item through `item`.
  template <typename T, typename Item>
  void list(const std::vector<T>& items, std::size_t /*minItemBytes*/, std::uint32_t /*maxCount*/, const char*,
            Item item) {
    u32(static_cast<std::uint32_t>(items.size()));
    for (const T& v : items) item(v);
  }
  bool failed() const { return false; }

 private:
  std::string& out_;
};

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  static constexpr bool kReading = true;

  void u8(std::uint8_t& v) { v = take(1) ? static_cast<std::uint8_t>(in_[pos_ - 1]) : 0; }
  void u32(std::uint32_t& v) {
    v = 0;
    if (!take(4)) return;
    for (int i = 0; i < 4; ++i)
      v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(in_[pos_ - 4 + i])) << (8 * i);
  }
  void u64(std::uint64_t& v) {
    v = 0;
    if (!take(8)) return;
    for (int i = 0; i < 8; ++i)
      v |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(in_[pos_ - 8 + i])) << (8 * i);
  }
  void i32(std::int32_t& v) {
    std::uint32_t u = 0;
    u32(u);
    v = static_cast<std::int32_t>(u);
  }
  void i64(long& v) {
    std::uint64_t u = 0;
    u64(u);
    v = static_cast<long>(static_cast<std::int64_t>(u));
  }
  void f32(float& v) {
    std::uint32_t u = 0;
    u32(u);
    v = std::bit_cast<float>(u);
  }
  void flag(bool& v) {
    std::uint8_t b = 0;
    u8(b);
    if (b > 1) fail(fmt::format("{}: {} is not a yes/no byte", place(), b));
    v = b == 1;
  }
  void text(std::string& v) {
    std::uint32_t n = 0;
    u32(n);
    v.clear();
    if (n > left()) return fail(fmt::format("{}: a text of {} bytes with {} left", place(), n, left()));
    if (!take(n)) return;
    v.assign(in_.substr(pos_ - n, n));
  }
  void bytes(std::vector<std::uint8_t>& v) {
    std::uint32_t n = 0;
    u32(n);
    v.clear();
    if (n > left()) return fail(fmt::format("{}: {} bytes with {} left", place(), n, left()));
    if (!take(n)) return;
    v.assign(in_.begin() + static_cast<std::ptrdiff_t>(pos_ - n), in_.begin() + static_cast<std::ptrdiff_t>(pos_));
  }
  template <typename T, typename Item>
  void list(std::vector<T>& items, std::size_t minItemBytes, std::uint32_t maxCount, const char* what, Item item) {
    std::uint32_t n = 0;
    u32(n);
    items.clear();
    if (failed()) return;
    if (n > maxCount) return fail(fmt::format("{}: {} {}, more than {}", place(), n, what, maxCount));
    if (static_cast<std::uint64_t>(n) * minItemBytes > left())
      return fail(fmt::format("{}: {} {} cannot fit in the {} bytes left", place(), n, what, left()));
    items.reserve(n);
    for (std::uint32_t i = 0; i < n && !failed(); ++i) {
      items.emplace_back();
      item(items.back());
    }
  }

  void fail(std::string why) {
    if (!error_) error_ = std::move(why);
    pos_ = in_.size();
  }
  bool failed() const { return error_.has_value(); }
  const std::optional<std::string>& error() const { return error_; }
  std::size_t left() const { return in_.size() - pos_; }
  std::size_t position() const { return pos_; }
  // Where the reader is, for messages ("record 7" once set).
  std::string place() const { return context_.empty() ? fmt::format("byte {}", pos_) : context_; }
  void setContext(std::string context) { context_ = std::move(context); }

 private:
  bool take(std::size_t n) {
    if (failed()) return false;
    if (n > left()) {
      fail(fmt::format("{}: cut short ({} bytes needed, {} left)", place(), n, left()));
      return false;
    }
    pos_ += n;
    return true;
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  std::optional<std::string> error_;
  std::string context_;
};

// A one-byte enum with `count` values.
template <typename IO, typename E>
void enumByte(IO& s, E& v, unsigned count, const char* what) {
  if constexpr (IO::kReading) {
    std::uint8_t b = 0;
    s.u8(b);
    if (b >= count) s.fail(fmt::format("{}: unknown {} {}", s.place(), what, b));
    v = b < count ? static_cast<E>(b) : E{};
  } else {
    s.u8(static_cast<std::uint8_t>(v));
  }
}

template <typename IO, typename V>
void vector3(IO& s, V& v) {
  s.f32(v.X);
  s.f32(v.Y);
  s.f32(v.Z);
}
template <typename IO, typename R>
void rotator(IO& s, R& r) {
  s.i32(r.Pitch);
  s.i32(r.Yaw);
  s.i32(r.Roll);
}
template <typename IO, typename C>
void color(IO& s, C& c) {
  s.f32(c.R);
  s.f32(c.G);
  s.f32(c.B);
  s.f32(c.A);
}
template <typename IO, typename V>
void vector2f(IO& s, V& v) {
  s.f32(v.X);
  s.f32(v.Y);
}

template <typename IO, typename C>
void controllerInput(IO& s, C& c) {
  s.f32(c.Throttle);
  s.f32(c.Steer);
  s.f32(c.Pitch);
  s.f32(c.Yaw);
  s.f32(c.Roll);
  s.f32(c.DodgeForward);
  s.f32(c.DodgeStrafe);
  // The five one-bit fields in one byte, bit 0 first.
  if constexpr (IO::kReading) {
    std::uint8_t bits = 0;
    s.u8(bits);
    if (bits > 0x1F) s.fail(fmt::format("{}: controller bits {:#x} beyond the five known", s.place(), bits));
    c.Handbrake = bits & 1;
    c.Jump = (bits >> 1) & 1;
    c.ActivateBoost = (bits >> 2) & 1;
    c.HoldingBoost = (bits >> 3) & 1;
    c.Jumped = (bits >> 4) & 1;
  } else {
    s.u8(static_cast<std::uint8_t>(c.Handbrake | (c.Jump << 1) | (c.ActivateBoost << 2) | (c.HoldingBoost << 3) |
                                   (c.Jumped << 4)));
  }
}

template <typename IO, typename R>
void registration(IO& s, R& r) {
  s.text(r.name);
  s.text(r.defaultValue);
  s.text(r.description);
  s.flag(r.searchable);
  s.flag(r.hasMin);
  s.f32(r.min);
  s.flag(r.hasMax);
  s.f32(r.max);
  s.flag(r.saveToCfg);
}

template <typename IO, typename V>
void consoleVariable(IO& s, V& v) {
  registration(s, v.registration);
  s.flag(v.isColor);
  s.text(v.text);
  s.f32(v.number);
  color(s, v.color);
  s.flag(v.set);
}

// An optional value: a yes/no byte, then the value through `item`.
template <typename IO, typename O, typename Item>
void optional(IO& s, O& v, Item item) {
  if constexpr (IO::kReading) {
    bool has = false;
    s.flag(has);
    v.reset();
    if (has && !s.failed()) item(v.emplace());
  } else {
    s.flag(v.has_value());
    if (v) item(*v);
  }
}

template <typename IO, typename G>
void gameState(IO& s, G& g) {
  s.flag(g.freeplay);
  optional(s, g.camera, [&](auto& c) {
    vector3(s, c.location);
    rotator(s, c.rotation);
    s.f32(c.fov);
  });
  optional(s, g.car, [&](auto& c) {
    vector3(s, c.location);
    rotator(s, c.rotation);
    vector3(s, c.angularVelocity);
    controllerInput(s, c.input);
  });
  s.i32(g.canvasSize.X);
  s.i32(g.canvasSize.Y);
}

// ---- call records: the variant's index is the kind byte.
constexpr unsigned kCallKinds = std::variant_size_v<HostCall>;
static_assert(kCallKinds == 25, "a new call record needs its transfer below and a row in docs/plugin_process.md");

template <typename IO, typename C>
void callFields(IO& s, C& c) {
  using T = std::remove_const_t<C>;
  if constexpr (std::is_same_v<T, RegisterCvar>) {
    registration(s, c.registration);
    s.flag(c.failed);
  } else if constexpr (std::is_same_v<T, GetCvar>) {
    s.text(c.name);
    s.flag(c.found);
  } else if constexpr (std::is_same_v<T, GetBoolValue>) {
    s.text(c.name);
    s.flag(c.result);
  } else if constexpr (std::is_same_v<T, GetIntValue>) {
    s.text(c.name);
    s.i32(c.result);
  } else if constexpr (std::is_same_v<T, GetFloatValue>) {
    s.text(c.name);
    s.f32(c.result);
  } else if constexpr (std::is_same_v<T, GetColorValue>) {
    s.text(c.name);
    color(s, c.result);
  } else if constexpr (std::is_same_v<T, SetValue>) {
    s.text(c.name);
    if constexpr (IO::kReading) {
      std::uint8_t which = 0;
      s.u8(which);
      switch (which) {
        case 0:
          s.i32(c.value.template emplace<int>());
          break;
        case 1:
          s.f32(c.value.template emplace<float>());
          break;
        case 2:
          s.text(c.value.template emplace<std::string>());
          break;
        case 3:
          color(s, c.value.template emplace<LinearColor>(0.0f, 0.0f, 0.0f, 0.0f));
          break;
        default:
          s.fail(fmt::format("{}: unknown value type {}", s.place(), which));
      }
    } else {
      s.u8(static_cast<std::uint8_t>(c.value.index()));
      std::visit(
          [&](const auto& value) {
            using V = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<V, int>) s.i32(value);
            if constexpr (std::is_same_v<V, float>) s.f32(value);
            if constexpr (std::is_same_v<V, std::string>) s.text(value);
            if constexpr (std::is_same_v<V, LinearColor>) color(s, value);
          },
          c.value);
    }
  } else if constexpr (std::is_same_v<T, Log>) {
    s.text(c.text);
  } else if constexpr (std::is_same_v<T, CvarManagerReleased> || std::is_same_v<T, RegisterDrawable>) {
    // no fields
  } else if constexpr (std::is_same_v<T, GameWrapperReleased>) {
    s.i64(c.cvarManagerUseCount);
  } else if constexpr (std::is_same_v<T, IsInFreeplay> || std::is_same_v<T, GetCamera> ||
                       std::is_same_v<T, GetLocalCar>) {
    if constexpr (std::is_same_v<T, IsInFreeplay>)
      s.flag(c.result);
    else
      s.flag(c.found);
  } else if constexpr (std::is_same_v<T, IsNull> || std::is_same_v<T, OperatorBool>) {
    enumByte(s, c.actor, 2, "actor");
    s.flag(c.result);
  } else if constexpr (std::is_same_v<T, GetLocation> || std::is_same_v<T, GetAngularVelocity>) {
    enumByte(s, c.actor, 2, "actor");
    vector3(s, c.result);
  } else if constexpr (std::is_same_v<T, GetRotation>) {
    enumByte(s, c.actor, 2, "actor");
    rotator(s, c.result);
  } else if constexpr (std::is_same_v<T, GetFOV>) {
    enumByte(s, c.actor, 2, "actor");
    s.f32(c.result);
  } else if constexpr (std::is_same_v<T, GetInput>) {
    enumByte(s, c.actor, 2, "actor");
    controllerInput(s, c.result);
  } else if constexpr (std::is_same_v<T, GetSize>) {
    s.i32(c.result.X);
    s.i32(c.result.Y);
  } else if constexpr (std::is_same_v<T, SetColor>) {
    color(s, c.color);
  } else if constexpr (std::is_same_v<T, ProjectF>) {
    vector3(s, c.point);
    vector2f(s, c.result);
  } else if constexpr (std::is_same_v<T, DrawLine>) {
    vector2f(s, c.from);
    vector2f(s, c.to);
    optional(s, c.width, [&](auto& w) { s.f32(w); });
  } else {
    static_assert(sizeof(T) == 0, "every call record has its transfer");
  }
}

// The default-constructed alternative `index` of the variant `V` (a call record's call, a request).
template <typename V, std::size_t... I>
V alternativeOf(std::size_t index, std::index_sequence<I...>) {
  V out;
  ((index == I ? (out.template emplace<I>(), 0) : 0), ...);
  return out;
}

void writeRecord(Writer& s, const CallRecord& record) {
  s.i32(record.frame);
  s.u8(static_cast<std::uint8_t>(record.call.index()));
  std::visit([&](const auto& call) { callFields(s, call); }, record.call);
}

void readRecord(Reader& s, CallRecord& record) {
  s.i32(record.frame);
  std::uint8_t kind = 0;
  s.u8(kind);
  if (s.failed()) return;
  if (kind >= kCallKinds) return s.fail(fmt::format("{}: unknown call kind {}", s.place(), kind));
  record.call = alternativeOf<HostCall>(kind, std::make_index_sequence<kCallKinds>{});
  std::visit([&](auto& call) { callFields(s, call); }, record.call);
}

// ---- the settings page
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

template <typename IO, typename F>
void pageFrame(IO& s, F& f) {
  s.f32(f.displayWidth);
  s.f32(f.displayHeight);
  s.list(f.lists, 12, kMaxMessageBytes, "draw lists", [&](auto& list) {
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
    if constexpr (IO::kReading) {
      // Every command must stay inside its list, the painter indexes with these. Commands take
      // their indices in order, one range after another (as ImGui lays them out), so that this
      // check reads each index once.
      std::uint64_t end = 0;
      for (const PageCommand& c : list.commands) {
        if (s.failed()) break;
        const std::uint64_t first = c.indexOffset, last = first + c.indexCount;
        if (first < end || last > list.indices.size()) {
          s.fail(
              fmt::format("{}: a draw command reads indices {} to {} (the list has {}, the last command ended at {})",
                          s.place(), first, last, list.indices.size(), end));
          break;
        }
        end = last;
        for (std::uint64_t i = first; i < last; ++i)
          if (c.vertexOffset + static_cast<std::uint64_t>(list.indices[i]) >= list.vertices.size()) {
            s.fail(fmt::format("{}: a draw command names vertex {} of {}", s.place(),
                               c.vertexOffset + static_cast<std::uint64_t>(list.indices[i]), list.vertices.size()));
            break;
          }
      }
    }
  });
  optional(s, f.atlas, [&](auto& a) {
    s.i32(a.width);
    s.i32(a.height);
    s.bytes(a.rgba);
    if constexpr (IO::kReading) {
      if (!s.failed() && (a.width < 1 || a.height < 1 || a.width > kMaxAtlasSide || a.height > kMaxAtlasSide))
        s.fail(fmt::format("{}: a font atlas of {} x {} pixels", s.place(), a.width, a.height));
      else if (!s.failed() && a.rgba.size() != static_cast<std::size_t>(a.width) * a.height * 4)
        s.fail(
            fmt::format("{}: a font atlas of {} x {} pixels in {} bytes", s.place(), a.width, a.height, a.rgba.size()));
    }
  });
  s.flag(f.wantsText);
  s.flag(f.open);
}

template <typename IO, typename F>
void failure(IO& s, F& f) {
  // Only the two kinds a request can fail with: the command decides on interruptions.
  enumByte(s, f.kind, 2, "failure kind");
  s.text(f.message);
}

template <typename IO, typename A>
void answerFields(IO& s, A& a) {
  if (a.kind == MessageKind::HelloAnswer) {
    s.u32(a.magic);
    s.u32(a.version);
    return;
  }
  optional(s, a.failure, [&](auto& f) { failure(s, f); });
  std::size_t index = 0;
  s.list(a.records, 5, kMaxRecords, "call records", [&](auto& r) {
    if constexpr (IO::kReading) {
      s.setContext(fmt::format("record {}", index++));
      readRecord(s, r);
    } else {
      writeRecord(s, r);
    }
  });
  if constexpr (IO::kReading) s.setContext({});
  s.list(a.log, 4, kMaxMessageBytes, "log lines", [&](auto& line) { s.text(line); });
  optional(s, a.cvars, [&](auto& table) {
    s.list(table, 50, 65536, "console variables", [&](auto& v) { consoleVariable(s, v); });
  });
  if (a.kind == MessageKind::LoadAnswer)
    optional(s, a.loaded, [&](auto& m) {
      s.i32(m.descriptor.apiBuildVersion);
      s.text(m.descriptor.fileName);
      s.text(m.descriptor.className);
      s.text(m.descriptor.pluginName);
      s.text(m.descriptor.pluginVersion);
      s.i32(m.descriptor.pluginType);
      s.flag(m.hasSettingsPage);
    });
  if (a.kind == MessageKind::PageAnswer) optional(s, a.page, [&](auto& p) { pageFrame(s, p); });
}

bool isAnswerKind(std::uint8_t kind) { return kind >= 0x81 && kind <= 0x87; }
bool isRequestKind(std::uint8_t kind) { return kind >= 1 && kind <= 7; }

// The length field in front of `body`.
// A request's fields after its kind, one transfer for both directions.
template <typename IO, typename R>
void requestFields(IO& s, R& r) {
  using T = std::remove_const_t<R>;
  if constexpr (std::is_same_v<T, HelloRequest>) {
    s.u32(r.magic);
    s.u32(r.version);
  } else if constexpr (std::is_same_v<T, LoadRequest>) {
    s.text(r.path);
    s.text(r.shownPath);
    s.flag(r.checked);
  } else if constexpr (std::is_same_v<T, ConsoleLineRequest>) {
    s.text(r.line);
  } else if constexpr (std::is_same_v<T, SetValueRequest>) {
    s.text(r.name);
    s.text(r.value);
  } else if constexpr (std::is_same_v<T, FrameRequest>) {
    s.i32(r.index);
    gameState(s, r.state);
  } else if constexpr (std::is_same_v<T, PageRequest>) {
    pageInput(s, r.input);
  }  // UnloadRequest: none
}

std::string framed(std::string body) {
  std::string out;
  Writer(out).u32(static_cast<std::uint32_t>(body.size()));
  return out + body;
}

// Checks that the reader used every byte and has no error; the failure names the message.
Result<void> finished(const Reader& s, const char* what) {
  if (s.failed()) return Failure::badInput(fmt::format("{}: {}", what, *s.error()));
  if (s.left() != 0) return Failure::badInput(fmt::format("{}: {} bytes left over", what, s.left()));
  return {};
}

}  // namespace

const char* kindName(MessageKind kind) {
  switch (kind) {
    case MessageKind::Hello:
      return "hello";
    case MessageKind::Load:
      return "load";
    case MessageKind::ConsoleLine:
      return "console line";
    case MessageKind::SetValue:
      return "console value";
    case MessageKind::Frame:
      return "frame";
    case MessageKind::Page:
      return "settings page frame";
    case MessageKind::Unload:
      return "unload";
    case MessageKind::HelloAnswer:
      return "hello answer";
    case MessageKind::LoadAnswer:
      return "load answer";
    case MessageKind::ConsoleLineAnswer:
      return "console line answer";
    case MessageKind::SetValueAnswer:
      return "console value answer";
    case MessageKind::FrameAnswer:
      return "frame answer";
    case MessageKind::PageAnswer:
      return "settings page answer";
    case MessageKind::UnloadAnswer:
      return "unload answer";
  }
  return "unknown message";
}

MessageKind kindOf(const PluginRequest& request) {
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
  for (int i = 0; i < 4; ++i) n |= static_cast<std::uint32_t>(header[i]) << (8 * i);
  if (n == 0) return Failure::badInput("a message of no bytes");
  if (n > kMaxMessageBytes)
    return Failure::badInput(fmt::format("a message of {} bytes, more than the {} allowed", n, kMaxMessageBytes));
  return n;
}

Result<PluginRequest> decodeRequest(std::string_view body) {
  Reader s(body);
  std::uint8_t kind = 0;
  s.u8(kind);
  if (s.failed()) return Failure::badInput("an empty message");
  if (!isRequestKind(kind)) return Failure::badInput(fmt::format("unknown request kind {}", kind));
  const char* what = kindName(static_cast<MessageKind>(kind));
  // The request kinds follow the variant's order from 1 (kindOf).
  PluginRequest request =
      alternativeOf<PluginRequest>(kind - 1u, std::make_index_sequence<std::variant_size_v<PluginRequest>>{});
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
  if (auto done = finished(s, kindName(answer.kind)); !done) return done.failure();
  return answer;
}

}  // namespace sandbox
