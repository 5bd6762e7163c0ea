// The plugin messages' writer and reader, with the same operations so that one transfer function per
// type serves both directions; the reader trusts nothing and stops at its first failure, one line.
#pragma once

#include <fmt/format.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "bakkesmod/wrappers/wrapperstructs.h"

namespace sandbox::wire {

// Appends each value to `out_` in the layout that Reader takes apart. It cannot fail, so `failed`
// is always false, and the shared transfer functions can test it in both directions.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}
  // Lets a templated transfer choose its reading or writing branch with if constexpr.
  static constexpr bool kReading = false;

  // An integer, little-endian.
  template <typename T>
  void le(T v) {
    // Byte i is the value, made unsigned, shifted right by 8 * i: an i32 of -2 goes out as FE FF
    // FF FF.
    for (std::size_t i = 0; i < sizeof v; ++i)
      out_.push_back(static_cast<char>(static_cast<std::make_unsigned_t<T>>(v) >> (8 * i)));
  }
  void u8(std::uint8_t v) { le(v); }
  void u32(std::uint32_t v) { le(v); }
  void i32(std::int32_t v) { le(v); }
  void i64(long v) { le(v); }
  void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
  void flag(bool v) { u8(v ? 1 : 0); }
  // A u32 byte count, then the bytes with no terminator: a two-byte text is 02 00 00 00 followed
  // by its two bytes.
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

// Reads fields in order from `in_`. After the first failure, every later read yields zeros or
// empty values and the first reason is kept, so a transfer can run to its end and be checked once.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  static constexpr bool kReading = true;

  template <typename T>
  void le(T& v) {
    std::make_unsigned_t<T> u = 0;
    // When too few bytes remain, `take` records the failure and `v` becomes 0.
    if (take(sizeof v))
      for (std::size_t i = 0; i < sizeof v; ++i)
        u |= static_cast<decltype(u)>(static_cast<std::uint8_t>(in_[pos_ - sizeof v + i])) << (8 * i);
    v = static_cast<T>(u);
  }
  void u8(std::uint8_t& v) { le(v); }
  void u32(std::uint32_t& v) { le(v); }
  void i32(std::int32_t& v) { le(v); }
  void i64(long& v) { le(v); }
  void f32(float& v) {
    std::uint32_t u = 0;
    u32(u);
    v = std::bit_cast<float>(u);
  }
  void flag(bool& v) {
    std::uint8_t b = 0;
    u8(b);
    // Only 0 and 1 are accepted; a byte of 2 fails with the place and the byte.
    if (b > 1) fail(fmt::format("{}: {} is not a yes/no byte", place(), b));
    v = b == 1;
  }
  void text(std::string& v) {
    std::uint32_t n = 0;
    u32(n);
    v.clear();
    // The count is checked before taking, so the message names a text; `v` stays empty on failure.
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
    // The count is checked against `maxCount`, and against the bytes left at `minItemBytes` each,
    // before `reserve`. A forged count therefore cannot reserve memory the message could not fill:
    // 1000 items of 20 bytes need 20000 bytes, which is refused with 500 left.
    if (n > maxCount) return fail(fmt::format("{}: {} {}, more than {}", place(), n, what, maxCount));
    if (static_cast<std::uint64_t>(n) * minItemBytes > left())
      return fail(fmt::format("{}: {} {} cannot fit in the {} bytes left", place(), n, what, left()));
    items.reserve(n);
    // Stops after the first item that fails; that partly read item stays in `items`.
    for (std::uint32_t i = 0; i < n && !failed(); ++i) {
      items.emplace_back();
      item(items.back());
    }
  }

  // Keeps only the first reason and moves to the end, so `left()` is 0 from then on.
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
  // Advances past `n` bytes only when all of them are there; callers read them back at `pos_ - n`.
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
  // A byte at or above `count` fails and leaves `v` at E{}: with count 2, a byte of 2 is refused.
  if constexpr (IO::kReading) {
    std::uint8_t b = 0;
    s.u8(b);
    if (b >= count) s.fail(fmt::format("{}: unknown {} {}", s.place(), what, b));
    v = b < count ? static_cast<E>(b) : E{};
  } else {
    s.u8(static_cast<std::uint8_t>(v));
  }
}

// An optional value: a yes/no byte, then the value through `item`.
template <typename IO, typename O, typename Item>
void optional(IO& s, O& v, Item item) {
  if constexpr (IO::kReading) {
    bool has = false;
    s.flag(has);
    // Reset first, so a "no" leaves the optional empty; `item` reads into a freshly emplaced
    // value.
    v.reset();
    if (has && !s.failed()) item(v.emplace());
  } else {
    s.flag(v.has_value());
    if (v) item(*v);
  }
}

// A value to read into: zeros for the host's colour, whose default constructor leaves them unset.
template <typename T>
T blank() {
  if constexpr (std::is_same_v<T, LinearColor>)
    return LinearColor(0.0f, 0.0f, 0.0f, 0.0f);
  else
    return T{};
}

// Makes `v` its blank alternative `index` (a call record's call, a value, a request).
template <typename V, std::size_t... I>
void emplaceAlternative(V& v, std::size_t index, std::index_sequence<I...>) {
  ((index == I ? (v.template emplace<I>(blank<std::variant_alternative_t<I, V>>()), 0) : 0), ...);
}

// A variant: its alternative's index in a byte, then the alternative through `item`.
template <typename IO, typename V, typename Item>
void variant(IO& s, V& v, const char* what, Item item) {
  using T = std::remove_const_t<V>;
  // When reading, the index byte picks the alternative, which is emplaced blank before std::visit
  // lets `item` fill it; an index past the last alternative fails before any visit. When writing,
  // the held alternative's index goes out, then `item` writes that alternative.
  constexpr std::size_t kCount = std::variant_size_v<T>;
  if constexpr (IO::kReading) {
    std::uint8_t index = 0;
    s.u8(index);
    if (s.failed()) return;
    if (index >= kCount) return s.fail(fmt::format("{}: unknown {} {}", s.place(), what, index));
    emplaceAlternative(v, index, std::make_index_sequence<kCount>{});
  } else {
    s.u8(static_cast<std::uint8_t>(v.index()));
  }
  std::visit(item, v);
}

}  // namespace sandbox::wire
