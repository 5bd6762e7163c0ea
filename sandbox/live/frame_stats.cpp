/*
 * Turns a run's per-frame times into the two report lines that --stats prints. statsReport splits
 * each frame into its total, its drawable time, its settings time and their sum. It then takes
 * medians and a p99 through quantile, which takes its vector by value so that nth_element can
 * reorder it freely.
 */
#include "sandbox/live/frame_stats.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace sandbox {

double quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0.0;
  // Nearest rank: the smallest value with at least q of all values at or below it.
  const auto rank = static_cast<std::size_t>(std::max(1.0, std::ceil(q * double(values.size()))));
  // With 100 values and q 0.99, rank is ceil(99) = 99, so at points to index 98; q 0 gives rank 1
  // through the max, and a q above 1 is held to the last value by the min.
  const auto at = values.begin() + static_cast<std::ptrdiff_t>(std::min(rank, values.size()) - 1);
  std::nth_element(values.begin(), at, values.end());
  return *at;
}

std::string statsReport(const std::vector<FrameTimes>& frames) {
  std::vector<double> total, drawable, settings, plugin;
  for (const FrameTimes& f : frames) {
    total.push_back(f.total);
    drawable.push_back(f.drawable);
    settings.push_back(f.settings);
    plugin.push_back(f.drawable + f.settings);
  }
  const double median = quantile(total, 0.5);
  const double pluginMedian = quantile(plugin, 0.5);
  std::string out;
  // The share is reported as 0 rather than dividing by zero when the median frame takes no time.
  out += fmt::format(
      "live: plugin's share: median {:.3f} ms a frame ({:.1f} % of the median frame); drawable {:.3f} ms, "
      "settings page {:.3f} ms\n",
      pluginMedian, median > 0.0 ? 100.0 * pluginMedian / median : 0.0, quantile(drawable, 0.5),
      quantile(settings, 0.5));
  out +=
      fmt::format("live: {} frames, median {:.2f} ms, p99 {:.2f} ms\n", frames.size(), median, quantile(total, 0.99));
  return out;
}

}  // namespace sandbox
