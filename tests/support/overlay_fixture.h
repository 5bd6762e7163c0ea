// Test fixture for the overlay: the module loaded, and a freeplay scene the camera sees well.
//
// Camera at the origin looking along +X (identity rotation), 90 degrees, 1920 x 1080 canvas; the
// car 1000 units ahead at rest with the identity rotation and no input.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/drawn_elements.h"
#include "tests/support/loaded_plugin_fixture.h"
#include "tests/support/near.h"

class OverlayTest : public LoadedPluginTest {
 protected:
  void SetUp() override {
    LoadedPluginTest::SetUp();
    auto& g = host_.game();
    g.freeplay = true;
    g.canvasSize = Vector2{1920, 1080};
    g.camera = sandbox::CameraState{Vector{0, 0, 0}, Rotator{0, 0, 0}, 90.0f};
    g.car = sandbox::CarState{};
    g.car->location = Vector{1000, 0, 0};
  }

  void set(const std::string& name, const std::string& value) {
    const auto done = host_.cvars().setFromText(name, value);
    ASSERT_TRUE(done) << done.error();
  }

  sandbox::CarState& car() { return *host_.game().car; }

  // The values in force, as the frame reads them: the registered default until a test sets one.
  LinearColor colourOf(const std::string& name) const {
    const auto* var = host_.cvars().find(name);
    EXPECT_NE(var, nullptr) << name << " is not registered";
    return var != nullptr ? sandbox::ConsoleVariables::colorValue(*var) : LinearColor{0, 0, 0, 0};
  }
  int intOf(const std::string& name) const {
    const auto* var = host_.cvars().find(name);
    EXPECT_NE(var, nullptr) << name << " is not registered";
    return var != nullptr ? sandbox::ConsoleVariables::intValue(*var) : 0;
  }

  // Runs one frame and returns what it drew.
  std::vector<DrawnElement> drawFrame(int index = 0) {
    host_.runFrame(index);
    return drawnElements(host_.calls(), index);
  }

  static std::vector<DrawnElement> only(const std::vector<DrawnElement>& all, DrawnElement::Kind kind) {
    std::vector<DrawnElement> out;
    for (const auto& e : all)
      if (e.kind == kind) out.push_back(e);
    return out;
  }
};

inline void expectColorEq(LinearColor actual, LinearColor expected) {
  EXPECT_EQ(actual.R, expected.R);
  EXPECT_EQ(actual.G, expected.G);
  EXPECT_EQ(actual.B, expected.B);
  EXPECT_EQ(actual.A, expected.A);
}
