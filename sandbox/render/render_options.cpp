/*
 * Parses the render command's arguments in one pass: each recognised option consumes the following
 * argument as its value, the first non-option argument becomes the scenario path, and anything
 * else fails as bad input prefixed with the command's name.
 */
#include "sandbox/render/render_options.h"

#include <fmt/format.h>

#include "sandbox/host/console_text.h"

namespace sandbox {

Result<RenderOptions> parseRenderOptions(int argc, char** argv) {
  RenderOptions options;
  bool haveScenario = false;
  auto fail = [](const std::string& message) { return Failure::badInput("spindrel-sandbox render: " + message); };
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    // The option's value: the next argument, if there is one.
    auto value = [&]() -> std::optional<std::string> {
      // Advances i past the value so the loop does not read it again as an argument; a missing
      // value yields nullopt.
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    if (arg == "--out") {
      const auto v = value();
      if (!v || v->empty()) return fail("--out needs a folder");
      options.outDir = *v;
    } else if (arg == "--config") {
      const auto v = value();
      if (!v || v->empty()) return fail("--config needs a file");
      options.configPath = *v;
    } else if (arg == "--module") {
      const auto v = value();
      if (!v || v->empty()) return fail("--module needs a path");
      options.modulePath = *v;
    } else if (arg == "--set") {
      const auto v = value();
      if (!v) return fail("--set needs NAME=VALUE");
      // An empty value ("NAME=") is accepted but an empty name is not; the split is at the first
      // '=', so "a=b=c" sets a to "b=c".
      const std::size_t eq = v->find('=');
      if (eq == std::string::npos || eq == 0) return fail(fmt::format("--set '{}': expected NAME=VALUE", *v));
      options.sets.emplace_back(v->substr(0, eq), v->substr(eq + 1));
    } else if (arg == "--fps") {
      const auto v = value();
      if (!v) return fail("--fps needs a number");
      const auto fps = wholeNumber(*v, 1, kMaxFps);
      if (!fps) return fail(fmt::format("--fps '{}': expected a whole number from 1 to {}", *v, kMaxFps));
      options.fps = *fps;
    } else if (arg == "--size") {
      const auto v = value();
      if (!v) return fail("--size needs WxH");
      // The split is at the first 'x': "960x540" gives width 960 and height 540; without an 'x'
      // both stay empty and the option fails.
      const std::size_t x = v->find('x');
      const auto w = x == std::string::npos
                         ? std::nullopt
                         : wholeNumber(std::string_view(*v).substr(0, x), kMinCanvasSide, kMaxCanvasSide);
      const auto h = x == std::string::npos
                         ? std::nullopt
                         : wholeNumber(std::string_view(*v).substr(x + 1), kMinCanvasSide, kMaxCanvasSide);
      if (!w || !h)
        return fail(fmt::format("--size '{}': expected WxH, each from {} to {} pixels (e.g. 960x540)", *v,
                                kMinCanvasSide, kMaxCanvasSide));
      options.size = Vector2{*w, *h};
    } else if (arg.size() > 1 && arg[0] == '-') {
      return fail(fmt::format("unknown option '{}'", arg));
    } else if (!haveScenario) {
      if (arg.empty()) return fail("empty scenario path");
      options.scenarioPath = arg;
      haveScenario = true;
    } else {
      return fail(fmt::format("more than one scenario given ('{}')", arg));
    }
  }
  // Options not given keep the defaults of RenderOptions.
  return options;
}

}  // namespace sandbox
