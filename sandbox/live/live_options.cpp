/*
 * Turns the live command's arguments into LiveOptions, failing with a bad-input message at the
 * first argument it cannot accept. Options that take a value consume the next argument by
 * advancing the loop index inside the value lambda. The one argument that does not start with '-'
 * is the scenario path; a second one fails.
 */
#include "sandbox/live/live_options.h"

#include <fmt/format.h>
#include <charconv>
#include <optional>
#include <string_view>

#include "sandbox/host/console_text.h"

namespace sandbox {
namespace {

// "WxH" with both sides in the window's range.
std::optional<Vector2> windowSize(std::string_view text) {
  // Splits at the first 'x', so "1280x720" gives 1280 and 720, each checked against the window's
  // side range.
  const auto x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const auto w = wholeNumber(text.substr(0, x), kMinWindowSide, kMaxWindowSide);
  const auto h = wholeNumber(text.substr(x + 1), kMinWindowSide, kMaxWindowSide);
  if (!w || !h) return std::nullopt;
  return Vector2{*w, *h};
}

}  // namespace

Result<LiveOptions> parseLiveOptions(int argc, char** argv) {
  LiveOptions options;
  bool haveScenario = false;
  // Every message is prefixed with the command's name.
  auto fail = [&](const std::string& message) { return Failure::badInput("spindrel-sandbox live: " + message); };
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    // The option's value: the next argument, if there is one.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      // Advances the loop index, so the value is not read again as an option.
      return std::string(argv[++i]);
    };
    // Options that name a file: the path, or the failure.
    auto file = [&](std::string& into, const char* what) -> std::optional<Failure> {
      const auto v = value();
      // A missing value and an empty one fail alike.
      if (!v || v->empty()) return fail(fmt::format("{} needs {}", arg, what));
      into = *v;
      return std::nullopt;
    };
    if (arg == "--config") {
      if (auto problem = file(options.configPath, "a file")) return *problem;
    } else if (arg == "--module") {
      if (auto problem = file(options.modulePath, "a module path")) return *problem;
    } else if (arg == "--input") {
      if (auto problem = file(options.inputPath, "a JSON Lines file")) return *problem;
    } else if (arg == "--screenshot") {
      if (auto problem = file(options.screenshotPath, "a PNG file name")) return *problem;
    } else if (arg == "--save") {
      if (auto problem = file(options.savePath, "a file name")) return *problem;
    } else if (arg == "--build-status") {
      if (auto problem = file(options.buildStatus, "a file")) return *problem;
    } else if (arg == "--set") {
      const auto v = value();
      const auto eq = v ? v->find('=') : std::string::npos;
      // The name must not be empty, but the value may be: "qdr_x=" sets an empty value.
      if (!v || eq == std::string::npos || eq == 0)
        return fail(fmt::format("--set needs NAME=VALUE, got '{}'", v.value_or("")));
      // Splits at the first '=', so "a=b=c" sets a to "b=c".
      options.sets.emplace_back(v->substr(0, eq), v->substr(eq + 1));
    } else if (arg == "--size") {
      const auto v = value();
      // Without a value, windowSize is never called.
      const auto size = v ? windowSize(*v) : std::nullopt;
      if (!size)
        return fail(fmt::format("--size needs WxH with each side from {} to {}, got '{}'", kMinWindowSide,
                                kMaxWindowSide, v.value_or("")));
      options.size = *size;
    } else if (arg == "--frames") {
      const auto v = value();
      // Zero is refused here, although 0 is the struct's default for running until the player
      // quits.
      const auto n = v ? wholeNumber(*v, 1, kMaxLiveFrames) : std::nullopt;
      if (!n)
        return fail(
            fmt::format("--frames needs a whole number from 1 to {}, got '{}'", kMaxLiveFrames, v.value_or("")));
      options.frames = *n;
    } else if (arg == "--stats") {
      options.stats = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return fail(fmt::format("unknown option '{}'", arg));
    } else if (haveScenario) {
      return fail(fmt::format("one scenario file at most, got '{}' and '{}'", options.scenarioPath, arg));
    } else {
      options.scenarioPath = arg;
      haveScenario = true;
    }
  }
  // Options never given keep the struct's defaults.
  return options;
}

}  // namespace sandbox
