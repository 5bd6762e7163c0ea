/*
 * Holds the console line's state: whether it is open, the text being typed, and a history capped
 * at kHistory. pressKey runs or edits the line, and type appends text only while the line is open.
 * run and say add to the history, and draw paints the history and the line inside an ImGui frame.
 */
#include "sandbox/live/live_console.h"

#include <imgui.h>

#include "sandbox/core/shown_text.h"

namespace sandbox {

std::optional<std::string> ConsoleLine::pressKey(SDL_Keycode code, const Runner& runner) {
  if (code == SDLK_RETURN || code == SDLK_KP_ENTER) {
    // The line is emptied before the runner runs, and the entered text is still returned to the
    // caller.
    std::string line = std::move(line_);
    line_.clear();
    run(line, runner);
    return line;
  }
  if (code == SDLK_BACKSPACE) {
    while (!line_.empty() && (static_cast<unsigned char>(line_.back()) & 0xC0) == 0x80) line_.pop_back();
    if (!line_.empty()) line_.pop_back();
  } else if (code == SDLK_ESCAPE || code == SDLK_F6) {
    open_ = false;
  }
  return std::nullopt;
}

void ConsoleLine::type(const char* text) {
  if (open_) line_ += text;
}

void ConsoleLine::say(std::string line) {
  history_.push_back(std::move(line));
  while (history_.size() > kHistory) history_.erase(history_.begin());
}

void ConsoleLine::run(const std::string& line, const Runner& runner) {
  // The echo comes first and any answer after it; trimming afterwards may drop the oldest lines,
  // the echo among them.
  history_.push_back("> " + printableText(line));
  if (auto answer = runner(line); !answer)
    history_.push_back(answer.error());
  else if (!answer->empty())
    history_.push_back(std::move(*answer));
  while (history_.size() > kHistory) history_.erase(history_.begin());
}

void ConsoleLine::draw() const {
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // The height leaves room for kHistory lines plus the input line, with 16 pixels of padding.
  const float height = ImGui::GetTextLineHeightWithSpacing() * float(kHistory + 1) + 16.0f;
  ImGui::SetNextWindowPos(ImVec2(0, display.y - height));
  ImGui::SetNextWindowSize(ImVec2(display.x, height));
  ImGui::SetNextWindowBgAlpha(0.8f);
  ImGui::Begin("##console", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoInputs);
  for (const std::string& line : history_) ImGui::TextUnformatted(line.c_str());
  ImGui::Text("] %s_", printableText(line_).c_str());
  ImGui::End();
}

}  // namespace sandbox
