// Where everything the live window has to say goes: one sink, so that each kind of line has one
// place. Lines for the player are shown on screen (the overlay's notice), kept in the console line's
// history and printed as "live: LINE" on the command's output; warnings and progress go to its error
// stream; --stats' figures to its output.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "sandbox/live/input_script.h"

namespace sandbox {

class ConsoleLine;

class LiveMessages {
 public:
  // `out`: the command's output; `errors`: its error stream; either null: that kind goes nowhere.
  LiveMessages(std::FILE* out = nullptr, std::FILE* errors = nullptr) : out_(out), errors_(errors) {}

  // The console line whose history keeps what the player is told; null: none.
  void keepIn(ConsoleLine* console) { console_ = console; }

  // A line for the player: on screen, in the console line's history and on the output.
  void tell(const std::string& line);
  // A line the plugin logged: in the console line's history alone, which keeps a few; never on screen.
  void log(const std::string& line);
  // A line on screen only (a gamepad plugged in, a value the frame refused).
  void show(std::string line) { notice_ = std::move(line); }
  // A line on screen, and on the error stream with `prefix` before it (a failed F12 screenshot).
  void warn(std::string_view prefix, const std::string& line);
  // A line on the error stream only (a long parse's progress, an output that failed).
  void note(const std::string& line);
  // A long parse of `path` told on the error stream about once a second, and stopped (interrupted)
  // once `interruptSignal` gives a signal. The sink must outlive it.
  ParseProgress parseProgress(const std::string& path, std::function<int()> interruptSignal);
  // Text as it is on the output (--stats).
  void write(std::string_view text);

  // The last line shown on screen; empty: none yet.
  const std::string& notice() const { return notice_; }
  // The error stream, for parts that print their own notes there; null: none.
  std::FILE* errors() const { return errors_; }

 private:
  std::FILE* out_;
  std::FILE* errors_;
  ConsoleLine* console_ = nullptr;
  std::string notice_;
};

}  // namespace sandbox
