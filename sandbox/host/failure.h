// What went wrong in a sandbox action, told apart by whose fault it is: the input or the machine.
// Commands turn the kind into an exit code; nothing below the command line picks one.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace sandbox {

enum class FailureKind {
  BadInput,     // the user's file, argument or value (exit 2)
  Environment,  // the machine: a write, space, permission, a library (exit 1)
  Interrupted,  // SIGINT or SIGTERM arrived; the run stopped cleanly
};

struct Failure {
  FailureKind kind = FailureKind::BadInput;
  std::string message;  // one line, naming the file, field or output
  int signal = 0;       // Interrupted: the signal's number
};

inline Failure badInput(std::string message) { return Failure{FailureKind::BadInput, std::move(message)}; }
inline Failure environmentFailure(std::string message) { return Failure{FailureKind::Environment, std::move(message)}; }

// A value or the failure that kept it from being made.
template <typename T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Failure failure) : v_(std::move(failure)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& operator*() { return std::get<0>(v_); }
  const T& operator*() const { return std::get<0>(v_); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  const Failure& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Failure> v_;
};

}  // namespace sandbox
