#include "sandbox/live/live_overlay.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "sandbox/live/live_painter.h"
#include "sandbox/ui/settings_window.h"

namespace sandbox {
namespace {

constexpr float kOverlayAlpha = 0.55f;
constexpr float kSettingsMargin = 10.0f;  // pixels between the settings window and the window's edges
constexpr float kOverlayPlace = 10.0f;    // the overlay's top-left corner, pixels from the window's
constexpr float kLeastRoom = 240.0f;      // the overlay's least width beside the settings page, pixels
const ImVec4 kPausedColor(1.0f, 0.8f, 0.3f, 1.0f);
const ImVec4 kReloadedColor(0.4f, 1.0f, 0.4f, 1.0f);
const ImVec4 kAirRollColor(0.5f, 0.8f, 1.0f, 1.0f);

// A word of a line that names a path, and the places it may be shortened from: just after each of
// its slashes but a leading one, so that ".../" + the rest still ends in the file's name.
struct PathWord {
  std::size_t begin = 0;  // in the line
  std::string text;
  std::size_t lead = 0;           // quotes or a bracket before the path, kept
  std::vector<std::size_t> cuts;  // offsets in `text`, from the first folder to the file name
  std::size_t dropped = 0;        // how many of `cuts` are taken

  std::string shown() const {
    if (dropped == 0) return text;
    std::string shorter = text.substr(0, lead) + ".../" + text.substr(cuts[dropped - 1]);
    return shorter.size() < text.size() ? shorter : text;
  }
};

std::vector<PathWord> pathWords(std::string_view line) {
  std::vector<PathWord> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    const std::string_view word = line.substr(at, end - at);
    if (word.find('/') != std::string_view::npos) {
      PathWord path;
      path.begin = at;
      path.text = std::string(word);
      path.lead = std::min(word.find_first_not_of("'\"(["), word.size());
      for (std::size_t i = path.lead + 1; i < word.size(); ++i)
        if (word[i - 1] == '/' && i - 1 > path.lead) path.cuts.push_back(i);
      if (!path.cuts.empty()) words.push_back(std::move(path));
    }
    at = end + 1;
  }
  return words;
}

std::string withWords(std::string_view line, const std::vector<PathWord>& words) {
  std::string out;
  std::size_t at = 0;
  for (const PathWord& word : words) {
    out.append(line.substr(at, word.begin - at));
    out += word.shown();
    at = word.begin + word.text.size();
  }
  out.append(line.substr(at));
  return out;
}

// A line of the overlay: paths shortened to fit `width`, what is still too wide wrapped.
void fittedText(const std::string& line, float width, const ImVec4* color = nullptr) {
  const std::string shown = shortenPaths(
      line, width, [](std::string_view text) { return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x; });
  // After SameLine the cursor is not at the line's start: wrap at the overlay's edge all the same.
  ImGui::PushTextWrapPos(ImGui::GetStyle().WindowPadding.x + width);
  if (color != nullptr) ImGui::PushStyleColor(ImGuiCol_Text, *color);
  ImGui::TextUnformatted(shown.c_str());
  if (color != nullptr) ImGui::PopStyleColor();
  ImGui::PopTextWrapPos();
}

}  // namespace

std::string shortenPaths(std::string_view line, float width, const std::function<float(std::string_view)>& measure) {
  std::vector<PathWord> words = pathWords(line);
  std::string shown(line);
  while (measure(shown) > width) {
    PathWord* longest = nullptr;
    for (PathWord& word : words)
      if (word.dropped < word.cuts.size() && (longest == nullptr || word.shown().size() > longest->shown().size()))
        longest = &word;
    if (longest == nullptr) break;
    ++longest->dropped;
    shown = withWords(line, words);
  }
  return shown;
}

void drawOverlay(const OverlayFacts& facts) {
  const float displayWidth = ImGui::GetIO().DisplaySize.x;
  // Left of the settings page, unless the window is too narrow for both: then the page covers it.
  float room = displayWidth - 2.0f * kOverlayPlace;
  if (facts.pageOpen && settingsPagePlace(displayWidth).x - kSettingsMargin - kOverlayPlace >= kLeastRoom)
    room = settingsPagePlace(displayWidth).x - kSettingsMargin - kOverlayPlace;
  room = std::max(1.0f, room);
  const float width = std::max(1.0f, room - 2.0f * ImGui::GetStyle().WindowPadding.x);
  ImGui::SetNextWindowPos(ImVec2(kOverlayPlace, kOverlayPlace));
  ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(room, FLT_MAX));
  ImGui::SetNextWindowBgAlpha(kOverlayAlpha);
  ImGui::Begin("##overlay", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoInputs);
  fittedText(fmt::format("{:.0f} fps ({:.1f} ms)", facts.fps, facts.fps > 0 ? 1000.0 / facts.fps : 0.0), width);
  // + 0.0 shows a negative zero as "+0.00".
  fittedText(fmt::format("lateral {:+.2f}  vertical {:+.2f}  ({})", double(facts.input.lateral) + 0.0,
                         double(facts.input.vertical) + 0.0, facts.source),
             width);
  if (facts.input.airRoll != AirRoll::none)
    fittedText(fmt::format("air roll {}", airRollName(facts.input.airRoll)), width, &kAirRollColor);
  if (facts.spin) {
    const Vector w = *facts.spin;
    fittedText(fmt::format("spin {:.2f} rad/s", std::sqrt(double(w.X) * w.X + double(w.Y) * w.Y + double(w.Z) * w.Z)),
               width);
  }
  if (facts.cvars != nullptr && facts.shown != nullptr) drawGuideLegend(*facts.cvars, *facts.shown, width);
  if (facts.paused) fittedText("paused (Space)", width, &kPausedColor);
  if (!facts.module.empty()) {
    fittedText(facts.module, width);
    if (facts.reloaded) {
      const float used = ImGui::GetItemRectSize().x + ImGui::GetStyle().ItemSpacing.x;
      if (used + ImGui::CalcTextSize("reloaded").x <= width) ImGui::SameLine();
      fittedText("reloaded", width, &kReloadedColor);
    }
  }
  if (!facts.notice.empty()) fittedText(facts.notice, width);
  const ImVec4 hint = ImGui::GetStyle().Colors[ImGuiCol_TextDisabled];
  fittedText("arrows/WASD stick  R reset  Space pause", width, &hint);
  fittedText("Shift free air roll  Q/E air roll left/right", width, &hint);
  fittedText("pad: left stick, X/Square free air roll, shoulders left/right", width, &hint);
  fittedText("F2 settings  F5 reload  F6 console  F12 screenshot  Esc quit", width, &hint);
  ImGui::End();
}

PagePlace settingsPagePlace(float displayWidth) {
  const float right = displayWidth - float(SettingsWindow::kWidth) - kSettingsMargin;
  return {std::max(kSettingsMargin, right), kSettingsMargin};
}

}  // namespace sandbox
