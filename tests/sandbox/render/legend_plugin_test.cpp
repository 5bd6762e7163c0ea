// The legend against the plugin itself: the colours its entries give are the ones the module draws,
// and each ring arc lies on the side its caption names.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "sandbox/render/legend.h"
#include "sandbox/render/plugin_variables.h"
#include "tests/support/overlay_fixture.h"

namespace {

using sandbox::Legend;
using sandbox::LegendEntry;
namespace cvar = sandbox::cvar;

// The legend against the plugin itself, in a frame the camera sees from behind the car.
class LegendAgainstThePluginTest : public OverlayTest {
 protected:
  // The colours frame `frame` set, in order.
  std::vector<LinearColor> coloursOf(int frame) const {
    std::vector<LinearColor> out;
    for (const auto& call : callsOf<sandbox::SetColor>(frame)) out.push_back(call.color);
    return out;
  }
};

// Each arrow's line and tip are drawn in the colours its entry gives, swapped or not, with the
// variables read by the table's names.
TEST_F(LegendAgainstThePluginTest, ArrowsAreDrawnInTheirEntrysColours) {
  set(cvar::kRotationArrowEnabled, "1");
  set(cvar::kAirrollArrowEnabled, "1");
  host_.game().car->angularVelocity = Vector{0, 0, 2};  // spinning, so that the airroll arrow shows
  struct Case {
    const char* label;
    const char* highlighter;
    float lateral;
    bool swapped;
  };
  const Case cases[] = {
      {"highlighter on, no lateral input", "1", 0.0f, true},
      {"highlighter on, leaning", "1", 0.5f, false},
      {"highlighter off", "0", 0.0f, false},
  };
  int frame = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    set(cvar::kHighlighter, k.highlighter);
    host_.game().car->input.Steer = k.lateral;
    host_.runFrame(frame);
    const std::vector<LinearColor> drawn = coloursOf(frame++);
    ASSERT_GE(drawn.size(), 4u);  // rotation line and tip, airroll line and tip, then the segment guides
    const Legend legend = sandbox::guideLegend(host_.cvars(), k.lateral);
    EXPECT_EQ(legend.swapped, k.swapped);
    const LinearColor entries[4] = {legend.entries[0].swatches[0].color, legend.entries[0].swatches[1].color,
                                    legend.entries[1].swatches[0].color, legend.entries[1].swatches[1].color};
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(entries[i].R, drawn[i].R);
      EXPECT_EQ(entries[i].G, drawn[i].G);
      EXPECT_EQ(entries[i].B, drawn[i].B);
    }
  }
}

// The ring's captions: for each lean of the stick, the arc it lights (the one drawn opaque) has the
// colour the legend gives that side, and lies on that side of the ring as the camera sees it.
TEST_F(LegendAgainstThePluginTest, EachRingArcIsOnTheSideItsCaptionNames) {
  auto& g = host_.game();
  set(cvar::kSegmentLineEnabled, "0");  // only the ring's colours
  struct Case {
    const char* side;
    float lateral, vertical;
    float dx, dy;  // which way the lit arc lies from the ring's centre on the canvas (y grows downwards)
  };
  const Case cases[] = {{"right", 1, 0, 1, 0}, {"up", 0, 1, 0, -1}, {"left", -1, 0, -1, 0}, {"down", 0, -1, 0, 1}};
  int frame = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.side);
    g.car->input.Steer = k.lateral;
    g.car->input.Pitch = k.vertical;
    host_.runFrame(frame);
    // Every chord's ends, and the lit arc's, on the canvas.
    std::optional<LinearColor> colour, lit;
    double allX = 0, allY = 0, litX = 0, litY = 0;
    int all = 0, litCount = 0;
    for (const sandbox::CallRecord& record : recordsOf(frame)) {
      if (const auto* set = sandbox::callAs<sandbox::SetColor>(record)) colour = set->color;
      const auto* line = sandbox::callAs<sandbox::DrawLine>(record);
      if (line == nullptr || !colour) continue;
      const double x = (line->from.X + line->to.X) / 2.0, y = (line->from.Y + line->to.Y) / 2.0;
      allX += x, allY += y, ++all;
      if (colour->A != 255.0f) continue;
      lit = colour;
      litX += x, litY += y, ++litCount;
    }
    ++frame;
    ASSERT_GT(litCount, 0);
    const double dx = litX / litCount - allX / all, dy = litY / litCount - allY / all;
    // Along the expected way, by more than across it.
    EXPECT_GT(dx * k.dx + dy * k.dy, 2.0 * std::abs(dx * k.dy - dy * k.dx)) << dx << ", " << dy;
    const Legend legend = sandbox::guideLegend(host_.cvars(), k.lateral);
    const LegendEntry& ring = legend.entries[2];
    ASSERT_EQ(ring.name, "ring");
    const sandbox::LegendSwatch* swatch = nullptr;
    for (const sandbox::LegendSwatch& s : ring.swatches)
      if (s.caption == k.side) swatch = &s;
    ASSERT_NE(swatch, nullptr);
    EXPECT_EQ(swatch->color.R, lit->R);
    EXPECT_EQ(swatch->color.G, lit->G);
    EXPECT_EQ(swatch->color.B, lit->B);
  }
}

}  // namespace
