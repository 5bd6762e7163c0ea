// Result<T>: a value, or the one-line failure that kept it from being made, saying whether the input or
// the environment was at fault; only the commands turn that into an exit code.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace sandbox {

struct Failure {
  // Interrupted: SIGINT or SIGTERM asked the run to stop, and it stopped cleanly.
  enum class Kind { BadInput, Environment, Interrupted };
  Kind kind = Kind::BadInput;
  std::string message;  // one line, naming the file, field or argument
  int signal = 0;       // Interrupted: the signal's number

  static Failure badInput(std::string message) { return Failure{Kind::BadInput, std::move(message)}; }
  static Failure environment(std::string message) { return Failure{Kind::Environment, std::move(message)}; }
  static Failure interrupted(std::string message, int signal) {
    return Failure{Kind::Interrupted, std::move(message), signal};
  }
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& operator*() { return std::get<0>(state_); }
  const T& operator*() const { return std::get<0>(state_); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }

  const Failure& failure() const { return std::get<1>(state_); }
  const std::string& error() const { return failure().message; }

 private:
  std::variant<T, Failure> state_;
};

// An action's outcome: done, or the failure.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failure_(std::move(failure)) {}

  bool ok() const { return !failure_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Failure& failure() const { return *failure_; }
  const std::string& error() const { return failure_->message; }

 private:
  std::optional<Failure> failure_;
};

}  // namespace sandbox
