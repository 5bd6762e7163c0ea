// Flight scenarios: reading the format, flying it into frames, and choosing between frames and flight.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sandbox/scenario/flight_scenario.h"
#include "sandbox/world/flown_scenario.h"

namespace {

using sandbox::parseFlownScenario;

TEST(FlightScenario, FliesStepsIntoFramesAtTheFrameRate) {
  const std::string text = R"({
    "canvas": {"width": 320, "height": 180},
    "cvars": {"qdr_highlighter": "1"},
    "start": {"location": [10, 20, 700], "rotation": [0, 16384, 0]},
    "flight": [
      {"seconds": 0.3},
      {"seconds": 0.45, "lateral": -1, "vertical": 0.5, "cvars": {"qdr_arr1_extendL": 1}},
      {"seconds": 0.01, "cvars": {"qdr_segmentnum": 5}},
      {"seconds": 0.24, "vertical": -1}
    ]})";
  const auto s = parseFlownScenario(text, "f.json", 10);
  ASSERT_TRUE(s) << s.error();
  const auto& frames = s->scenario.frames;
  ASSERT_EQ(frames.size(), 10u);  // 1.0 s at 10 fps: t = 0.0 ... 0.9
  EXPECT_EQ(s->scenario.canvas.X, 320);
  ASSERT_EQ(s->scenario.cvars.size(), 1u);
  // Frame 3 (t 0.3) is the first of the second step: its input and its console values.
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    const auto& car = frames[i].state.car;
    ASSERT_TRUE(car && frames[i].state.camera);
    EXPECT_TRUE(frames[i].state.freeplay);
    EXPECT_EQ(car->location.Z, 700.0f);
    const float lateral = i < 3 ? 0.0f : (i < 8 ? -1.0f : 0.0f);
    const float vertical = i < 3 ? 0.0f : (i < 8 ? 0.5f : -1.0f);
    EXPECT_EQ(car->input.Steer, lateral);
    EXPECT_EQ(car->input.Pitch, vertical);
  }
  EXPECT_EQ(frames[0].state.car->rotation.Yaw, 16384);
  EXPECT_EQ(frames[3].state.car->rotation.Roll, 0);  // at rest until the input starts
  EXPECT_LT(frames[5].state.car->rotation.Roll, 0);  // rolling left
  ASSERT_EQ(frames[3].cvars.size(), 1u);
  EXPECT_EQ(frames[3].cvars[0].first, "qdr_arr1_extendL");
  // The 0.01 s step falls between frames: its values come with the next frame.
  ASSERT_EQ(frames[8].cvars.size(), 1u);
  EXPECT_EQ(frames[8].cvars[0].second, "5");
  ASSERT_EQ(s->laterCvars.size(), 4u);
  EXPECT_EQ(s->laterCvars[2].first, "flight[2].cvars");
}

TEST(FlightScenario, SameFlightGivesTheSameFrames) {
  const auto a = parseFlownScenario(sandbox::kDefaultFlightJson, "default", 30);
  const auto b = parseFlownScenario(sandbox::kDefaultFlightJson, "default", 30);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->scenario.frames.size(), 180u);  // six seconds at 30 fps
  for (std::size_t i = 0; i < 180; ++i) {
    const auto& x = *a->scenario.frames[i].state.car;
    const auto& y = *b->scenario.frames[i].state.car;
    EXPECT_TRUE(x.rotation.Pitch == y.rotation.Pitch && x.rotation.Yaw == y.rotation.Yaw &&
                x.rotation.Roll == y.rotation.Roll && x.angularVelocity.X == y.angularVelocity.X &&
                x.angularVelocity.Y == y.angularVelocity.Y && x.angularVelocity.Z == y.angularVelocity.Z)
        << "frame " << i;
  }
}

TEST(FlightScenario, DefaultFlightShowsEveryInputAndARelease) {
  const auto s = parseFlownScenario(sandbox::kDefaultFlightJson, "default", 30);
  ASSERT_TRUE(s) << s.error();
  bool right = false, left = false, up = false, down = false, diagonal = false;
  for (const auto& f : s->scenario.frames) {
    const ControllerInput& in = f.state.car->input;
    right = right || in.Steer > 0;
    left = left || in.Steer < 0;
    up = up || in.Pitch > 0;
    down = down || in.Pitch < 0;
    diagonal = diagonal || (in.Steer != 0 && in.Pitch != 0);
  }
  EXPECT_TRUE(right && left && up && down && diagonal);
  const auto& last = *s->scenario.frames.back().state.car;
  EXPECT_EQ(last.input.Steer, 0.0f);
  EXPECT_EQ(last.input.Pitch, 0.0f);
  EXPECT_GT(std::hypot(last.angularVelocity.X, last.angularVelocity.Y, last.angularVelocity.Z), 0.005f);
}

// The length limit counts the flight model's whole steps of 1/240 s: 6000 steps of 0.1 s add up to
// 600.00000000007 in floating point and still fly, at the frame cap; one step of 1/240 s more does not.
TEST(FlightScenario, TheLongestFlightIsCountedInWholeSteps) {
  const auto flight = [](int tenths, const std::string& more) {
    std::string text = R"({"canvas": {"width": 16, "height": 16}, "flight": [)";
    for (int i = 0; i < tenths; ++i) text += std::string(i == 0 ? "" : ",") + R"({"seconds": 0.1})";
    return text + more + "]}";
  };
  const auto longest = parseFlownScenario(flight(6000, ""), "f.json", 240);
  ASSERT_TRUE(longest) << longest.error();
  EXPECT_EQ(longest->scenario.frames.size(), 144000u);
  const auto over = parseFlownScenario(flight(6000, R"(,{"seconds": 0.0041667})"), "f.json", 240);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "f.json: flight[6000].seconds: the flight runs past 600 s");
}

TEST(FlightScenario, ErrorsNameTheFileAndField) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"{", "f.json: invalid JSON: parse error at line 1, column 2"},
      {"{}", "f.json: missing frames or flight (give one of them)"},
      {R"({"frames": [], "flight": []})", "f.json: give either frames or flight, not both"},
      {R"({"flight": []})", "f.json: flight: expected a list of one step or more"},
      {R"({"flight": [{}]})", "f.json: flight[0].seconds: missing (how long the step holds its input)"},
      {R"({"flight": [{"seconds": 0}]})", "f.json: flight[0].seconds: expected a duration above 0"},
      {R"({"flight": [{"seconds": -1}]})", "f.json: flight[0].seconds: expected a number from 0 to 600"},
      {R"({"flight": [{"seconds": 400}, {"seconds": 201}]})", "f.json: flight[1].seconds: the flight runs past 600 s"},
      {R"({"flight": [{"seconds": 1, "lateral": 1.5}]})", "f.json: flight[0].lateral: expected a number from -1 to 1"},
      {R"({"flight": [{"seconds": 1, "vertical": "up"}]})", "f.json: flight[0].vertical: expected a number"},
      {R"({"flight": [{"seconds": 1, "yaw": 1}]})", "f.json: flight[0].yaw: unknown field"},
      {R"({"flight": [{"seconds": 1}], "frame": []})", "f.json: frame: unknown field"},
      {R"({"flight": [{"seconds": 1}], "start": {"rotation": [0, 0.5, 0]}})",
       "f.json: start.rotation[1]: expected an integer"},
      {R"({"flight": [{"seconds": 1}], "canvas": {"width": 16385}})",
       "f.json: canvas.width: expected an integer from 0 to 16384"},
      {R"({"flight": [{"seconds": 1, "cvars": {"qdr_x": null}}]})",
       "f.json: flight[0].cvars.qdr_x: expected a console value (text or number)"},
      {R"({"frames": [{"car": {"location": [0, 0]}}]})",
       "f.json: frames[0].car.location: expected an array of three numbers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto s = parseFlownScenario(c.text, "f.json", 30);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().substr(0, std::string(c.error).size()), c.error);
  }
}

}  // namespace
