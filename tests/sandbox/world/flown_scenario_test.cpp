// Flight scenarios: reading the format, flying it into frames, and choosing between frames and flight.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "sandbox/core/vec3.h"
#include "sandbox/scenario/flight_scenario.h"
#include "sandbox/world/flight_model.h"
#include "sandbox/world/flown_scenario.h"

namespace {

using sandbox::parseFlownScenario;

// The steps add up to 0.3 + 0.45 + 0.01 + 0.24 = 1.0 s, which gives ten frames at 10 fps. Frame i,
// at t = i / 10, takes the input of the step holding that time: frames 3 to 7 fall in [0.3, 0.75),
// none falls in [0.75, 0.76), and frames 8 and 9 fall in the last step.
TEST(FlightScenario, FliesStepsIntoFramesAtTheFrameRate) {
  const std::string text = R"({
    "canvas": {"width": 320, "height": 180},
    "cvars": {"qdr_highlighter": "1"},
    "start": {"location": [10, 20, 700], "rotation": [0, 16384, 0]},
    "flight": [
      {"seconds": 0.3},
      {"seconds": 0.45, "lateral": -1, "vertical": 0.5, "cvars": {"qdr_arr1_extendL": 1}},
      {"seconds": 0.01, "cvars": {"qdr_segmentnum": 5}},
      {"seconds": 0.24, "vertical": -1, "airRoll": "left"}
    ]})";
  // The third argument is the frame rate the flight is sampled at.
  const auto s = parseFlownScenario(text, "f.json", 10);
  ASSERT_TRUE(s) << s.error();
  const auto& frames = s->scenario.frames;
  ASSERT_EQ(frames.size(), 10u);  // 1.0 s at 10 fps: t = 0.0 ... 0.9
  EXPECT_EQ(s->scenario.canvas.X, 320);
  // The top-level console values are kept apart from the values the steps set.
  ASSERT_EQ(s->scenario.cvars.size(), 1u);
  // Frame 3 (t 0.3) is the first of the second step: its input and its console values.
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    const auto& car = frames[i].state.car;
    ASSERT_TRUE(car && frames[i].state.camera);
    EXPECT_TRUE(frames[i].state.freeplay);
    // The flight only turns the car: its height stays at the start's 700 in every frame.
    EXPECT_EQ(car->location.Z, 700.0f);
    // The last step gives no lateral, so frames 8 and 9 read 0 there, not the previous step's -1.
    const float lateral = i < 3 ? 0.0f : (i < 8 ? -1.0f : 0.0f);
    const float vertical = i < 3 ? 0.0f : (i < 8 ? 0.5f : -1.0f);
    EXPECT_EQ(car->input.Steer, lateral);
    EXPECT_EQ(car->input.Pitch, vertical);
    EXPECT_EQ(frames[i].airRoll, i < 8 ? sandbox::AirRoll::none : sandbox::AirRoll::left);
  }
  // The start rotation lists pitch, yaw and roll, so 16384 is the yaw.
  EXPECT_EQ(frames[0].state.car->rotation.Yaw, 16384);
  EXPECT_EQ(frames[3].state.car->rotation.Yaw, 16384);  // at rest until the input starts
  // Frame 5 is 0.2 s into lateral -1 without air roll, which yaws the nose left and lowers the
  // yaw.
  EXPECT_LT(frames[5].state.car->rotation.Yaw, 16384);  // lateral alone yaws: left
  // The spin about the nose, a left roll when negative: none before the air-roll button, then left.
  const auto rollRate = [&](int i) {
    const sandbox::CarState& car = *frames[i].state.car;
    // The negation turns the spin along the nose into roll to the right as positive, since a right
    // roll points the world spin backwards along the nose.
    return -dot(sandbox::toVec3(car.angularVelocity), sandbox::orientationOf(car.rotation).forward);
  };
  // Frame 7 still has no air roll, so its spin is yaw and pitch alone; frame 9, 0.14 s into air
  // roll left, already rolls left at more than 1 rad/s.
  EXPECT_NEAR(rollRate(7), 0.0, 1e-3);
  EXPECT_LT(rollRate(9), -1.0);
  // Frame 3 carries only what the second step sets; the top-level value is not repeated in it.
  ASSERT_EQ(frames[3].cvars.size(), 1u);
  EXPECT_EQ(frames[3].cvars[0].first, "qdr_arr1_extendL");
  // The 0.01 s step falls between frames: its values come with the next frame.
  ASSERT_EQ(frames[8].cvars.size(), 1u);
  // The number 5 from the JSON arrives as the text "5".
  EXPECT_EQ(frames[8].cvars[0].second, "5");
  ASSERT_EQ(s->laterCvars.size(), 4u);
  // Entries are named by their JSON path; the third one is the third step's console values.
  EXPECT_EQ(s->laterCvars[2].first, "flight[2].cvars");
}

// Two separate parses must agree exactly, with no tolerance, on every frame's rotation and spin.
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
  // The overview sheet samples every half second: its cells show yaw, free air roll and air roll
  // both ways, each with the input that makes it.
  std::vector<std::string> cells;
  // Every fifteenth frame at 30 fps is one half second, giving twelve cells from t 0.00 to 5.50.
  for (int i = 0; i < 180; i += 15) cells.push_back(sandbox::frameLabel(s->scenario.frames[i], i, 30));
  const auto shows = [&](const std::string& label) {
    return std::find(cells.begin(), cells.end(), label) != cells.end();
  };
  EXPECT_TRUE(shows("t 0.50 s  lateral +1.00  vertical +0.00  air roll none"));
  EXPECT_TRUE(shows("t 1.50 s  lateral -1.00  vertical +0.00  air roll free"));
  EXPECT_TRUE(shows("t 2.50 s  lateral +0.00  vertical +1.00  air roll right"));
  EXPECT_TRUE(shows("t 3.50 s  lateral +0.00  vertical -1.00  air roll left"));
  const auto& last = *s->scenario.frames.back().state.car;
  EXPECT_EQ(last.input.Steer, 0.0f);
  EXPECT_EQ(last.input.Pitch, 0.0f);
  // The stick is released at the end, yet damping has not fully stopped the spin.
  EXPECT_GT(std::hypot(last.angularVelocity.X, last.angularVelocity.Y, last.angularVelocity.Z), 0.005f);
}

TEST(FlightScenario, AStepNamesItsAirRoll) {
  struct Case {
    const char* step;
    sandbox::AirRoll airRoll;
    const char* name;  // as labels write it
  };
  const Case cases[] = {
      {R"({"seconds": 1})", sandbox::AirRoll::none, "none"},
      {R"({"seconds": 1, "airRoll": "none"})", sandbox::AirRoll::none, "none"},
      {R"({"seconds": 1, "airRoll": "free"})", sandbox::AirRoll::free, "free"},
      {R"({"seconds": 1, "airRoll": "left"})", sandbox::AirRoll::left, "left"},
      {R"({"seconds": 1, "airRoll": "right", "lateral": 0.5})", sandbox::AirRoll::right, "right"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    // The step is wrapped in a one-step flight list; without airRoll, a step gets none.
    const auto plan = sandbox::parseFlightPlan(std::string(R"({"flight": [)") + c.step + "]}", "f.json");
    ASSERT_TRUE(plan) << plan.error();
    EXPECT_EQ(plan->steps[0].input.airRoll, c.airRoll);
    EXPECT_STREQ(sandbox::airRollName(c.airRoll), c.name);
  }
}

// The time is index / fps: 45 / 30 and 3 / 2 are both 1.50, and 1 / 30 prints as 0.03. A frame
// without an air-roll value leaves that part out, and one out of freeplay says only that, even
// though it still has a car.
TEST(FlightScenario, FrameLabelsGiveTimeInputAndAirRoll) {
  sandbox::ScenarioFrame flown;
  flown.state.car = sandbox::CarState{};
  flown.state.car->input.Steer = -1.0f;
  flown.state.car->input.Pitch = 0.7f;
  flown.airRoll = sandbox::AirRoll::free;
  sandbox::ScenarioFrame given = flown;  // explicit frames know nothing of an air-roll button
  given.airRoll.reset();
  sandbox::ScenarioFrame away = flown;
  away.state.freeplay = false;
  sandbox::ScenarioFrame carless = flown;
  carless.state.car.reset();
  sandbox::ScenarioFrame rightRoll = flown;
  rightRoll.airRoll = sandbox::AirRoll::right;
  struct Case {
    const sandbox::ScenarioFrame* frame;
    int index, fps;
    const char* label;
  };
  const Case cases[] = {
      {&flown, 45, 30, "t 1.50 s  lateral -1.00  vertical +0.70  air roll free"},
      {&rightRoll, 3, 2, "t 1.50 s  lateral -1.00  vertical +0.70  air roll right"},
      {&given, 0, 30, "t 0.00 s  lateral -1.00  vertical +0.70"},
      {&away, 1, 30, "t 0.03 s  not in freeplay"},
      {&carless, 30, 30, "t 1.00 s  no car"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(sandbox::frameLabel(*c.frame, c.index, c.fps), c.label);
  }
}

// The length limit counts the flight model's whole steps of 1/240 s: 6000 steps of 0.1 s add up to
// 600.00000000007 in floating point and still fly, at the frame cap; one step of 1/240 s more does not.
TEST(FlightScenario, TheLongestFlightIsCountedInWholeSteps) {
  // Builds a flight of the given number of 0.1 s steps, joined by commas; anything in more must
  // bring its own leading comma.
  const auto flight = [](int tenths, const std::string& more) {
    std::string text = R"({"canvas": {"width": 16, "height": 16}, "flight": [)";
    for (int i = 0; i < tenths; ++i) text += std::string(i == 0 ? "" : ",") + R"({"seconds": 0.1})";
    return text + more + "]}";
  };
  const auto longest = parseFlownScenario(flight(6000, ""), "f.json", 240);
  ASSERT_TRUE(longest) << longest.error();
  // 600 s at 240 fps makes 144000 frames.
  EXPECT_EQ(longest->scenario.frames.size(), 144000u);
  // 0.0041667 s is just over one 1/240 s step, so it adds one whole step past 600 s, and the error
  // names the step that adds it.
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
      {R"({"flight": [{"seconds": 1}, {"seconds": 1, "airRoll": "Free"}]})",
       R"(f.json: flight[1].airRoll: expected "none", "free", "left" or "right")"},
      {R"({"flight": [{"seconds": 1, "airRoll": true}]})",
       R"(f.json: flight[0].airRoll: expected "none", "free", "left" or "right")"},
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
    // A parse fails on the first fault found, so each text carries exactly one.
    const auto s = parseFlownScenario(c.text, "f.json", 30);
    ASSERT_FALSE(s);
    // Only the front of the error is compared, so an expected message may stop short of the full
    // text.
    EXPECT_EQ(s.error().substr(0, std::string(c.error).size()), c.error);
  }
}

}  // namespace
