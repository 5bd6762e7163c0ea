// The live window's console line (F6): a line typed as in the host's console, "name value" (or one of
// the host's own commands) run on Enter, with the last few lines and answers kept on screen.
#pragma once

#include <SDL.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sandbox/core/result.h"

namespace sandbox {

class ConsoleLine {
 public:
  static constexpr int kHistory = 4;  // console lines and answers kept on screen

  bool isOpen() const { return open_; }
  void open() { open_ = true; }

  // Runs a line as the host's console does (its own commands, or "name value" on the plugin's
  // variables): the answer to show ("qdr_segmentnum = 6"), empty for none, or why it was refused.
  using Runner = std::function<Result<std::string>(const std::string& line)>;

  // A key pressed while the line is open: Enter runs the line with `run` and returns it, Backspace
  // takes back one character, Esc or F6 closes the line; other keys do nothing.
  std::optional<std::string> pressKey(SDL_Keycode code, const Runner& run);
  // Text typed while the line is open (UTF-8).
  void type(const char* text);
  // An answer or message of the host's, kept with the lines.
  void say(std::string line);

  // The last kHistory lines run, answers and messages, oldest first.
  const std::vector<std::string>& history() const { return history_; }
  // The history and the line, along the bottom of the window (inside an ImGui frame).
  void draw() const;

 private:
  void run(const std::string& line, const Runner& runner);

  bool open_ = false;
  std::string line_;
  std::vector<std::string> history_;
};

}  // namespace sandbox
