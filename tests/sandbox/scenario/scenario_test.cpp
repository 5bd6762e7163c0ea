// Scenario files: what they set, what carries over between frames, and their errors.
#include <gtest/gtest.h>

#include "sandbox/scenario/flight_scenario.h"
#include "sandbox/scenario/json_field.h"
#include "sandbox/scenario/scenario.h"

namespace {

using sandbox::parseScenario;

// Frame 1 names no camera or car, so it keeps frame 0's. Frame 2 does not mention freeplay, so it
// keeps frame 1's false. An explicit null clears the camera and the car.
TEST(Scenario, ReadsFramesAndCarriesFieldsOver) {
  const std::string text = R"({
    "canvas": {"width": 640, "height": 480},
    "cvars": {"qdr_ar1_enabled": "1", "qdr_segmentnum": 5, "big": 9223372036854775808, "low": -9223372036854775808},
    "frames": [
      {"camera": {"location": [1, 2, 3], "rotation": [0, 16384, 0], "fov": 80},
       "car": {"location": [1000, 0, 0], "angularVelocity": [0, 0, 5.5], "input": {"lateral": 0.5, "vertical": -1}}},
      {"freeplay": false, "cvars": {"qdr_highlighter": "1"}},
      {"camera": null, "car": null}
    ]})";
  // The second argument is the name put at the front of every error.
  const auto s = parseScenario(text, "s.json");
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->canvas.X, 640);
  EXPECT_EQ(s->canvas.Y, 480);
  // In key order: big, low, qdr_ar1_enabled, qdr_segmentnum.
  ASSERT_EQ(s->cvars.size(), 4u);
  // A JSON number given for a console value is kept as text.
  EXPECT_EQ(s->cvars[3].second, "5");
  // Integers past 63 bits keep their value as text (the console clamps them), never wrap.
  EXPECT_EQ(s->cvars[0].second, "9223372036854775808");
  EXPECT_EQ(s->cvars[1].second, "-9223372036854775808");
  ASSERT_EQ(s->frames.size(), 3u);
  const auto& f0 = s->frames[0].state;
  EXPECT_TRUE(f0.freeplay);
  ASSERT_TRUE(f0.camera && f0.car);
  EXPECT_EQ(f0.camera->rotation.Yaw, 16384);
  EXPECT_EQ(f0.camera->fov, 80.0f);
  // The input object's lateral lands in Steer and vertical in Pitch.
  EXPECT_EQ(f0.car->input.Steer, 0.5f);
  EXPECT_EQ(f0.car->input.Pitch, -1.0f);
  const auto& f1 = s->frames[1].state;
  EXPECT_FALSE(f1.freeplay);
  ASSERT_TRUE(f1.camera && f1.car);
  // The car carried over from frame 0 still has its angular velocity.
  EXPECT_EQ(f1.car->angularVelocity.Z, 5.5f);
  // A frame's cvars list holds only that frame's own keys; the top-level ones are not repeated in
  // it.
  EXPECT_EQ(s->frames[1].cvars[0].first, "qdr_highlighter");
  EXPECT_FALSE(s->frames[2].state.camera);
  EXPECT_FALSE(s->frames[2].state.car);
  EXPECT_FALSE(s->frames[2].state.freeplay);
}

// Each message names the file, then the field path with dots and list indices, down to the exact
// element, e.g. rotation[1].
TEST(Scenario, ErrorsNameTheFileAndField) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"{", "s.json: invalid JSON: parse error at line 1, column 2"},
      {"[]", "s.json: expected an object"},
      {"{}", "s.json: frames: missing (give a list of frames)"},
      {R"({"frames": {}})", "s.json: frames: expected a list of frames"},
      {R"({"frames": [], "extra": 1})", "s.json: extra: unknown field"},
      {R"({"frames": [{"car": {"rotation": [0, 1.5, 0]}}]})", "s.json: frames[0].car.rotation[1]: expected an integer"},
      {R"({"frames": [{"car": {"location": [0, 0]}}]})",
       "s.json: frames[0].car.location: expected an array of three numbers"},
      {R"({"frames": [{}, {"camera": {"fov": "wide"}}]})", "s.json: frames[1].camera.fov: expected a number"},
      {R"({"frames": [{"car": {"input": {"throttle": 1}}}]})", "s.json: frames[0].car.input.throttle: unknown field"},
      {R"({"frames": [{"freeplay": 1}]})", "s.json: frames[0].freeplay: expected true or false"},
      {R"({"canvas": {"width": -1}, "frames": []})", "s.json: canvas.width: expected an integer from 0 to 16384"},
      {R"({"frames": [{"car": {"location": [1e39, 0, 0]}}]})",
       "s.json: frames[0].car.location[0]: number out of range"},
      {R"({"cvars": {"qdr_x": [1]}, "frames": []})", "s.json: cvars.qdr_x: expected a console value (text or number)"},
      // A key holding a line break is quoted, so the message stays on one line.
      {R"({"frames": [], "a\nb\u0001": 1})", "s.json: a\\nb\\x01: unknown field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto s = parseScenario(c.text, "s.json");
    ASSERT_FALSE(s);
    // Only the expected length is compared, so text the JSON reader adds after the position, as in
    // the first case, is allowed.
    EXPECT_EQ(s.error().substr(0, std::string(c.error).size()), c.error);
    EXPECT_EQ(s.failure().kind, sandbox::Failure::Kind::BadInput);
  }
}

// Frames and flights read their canvas alike: 0 is a size a host can hand the plugin, and only
// painting asks for more (the render stage checks that).
TEST(Scenario, FramesAndFlightsShareOneCanvasRange) {
  struct Case {
    const char* canvas;
    int width, height;  // when read
    const char* error;  // the problem after "<file>: ", or null
  };
  // A missing width or height falls back to 1920 or 1080 on its own. Both bounds of 0 to 16384 are
  // inclusive. A fractional value gets the shorter message, without the range.
  const Case cases[] = {
      {R"({"width": 0, "height": 0})", 0, 0, nullptr},
      {R"({"width": 16384, "height": 16384})", 16384, 16384, nullptr},
      {R"({"width": 8})", 8, 1080, nullptr},
      {R"({"height": 9000})", 1920, 9000, nullptr},
      {R"({})", 1920, 1080, nullptr},
      {R"({"width": -1})", 0, 0, "canvas.width: expected an integer from 0 to 16384"},
      {R"({"width": 16385})", 0, 0, "canvas.width: expected an integer from 0 to 16384"},
      {R"({"width": 10, "height": 16385})", 0, 0, "canvas.height: expected an integer from 0 to 16384"},
      {R"({"height": 2.5})", 0, 0, "canvas.height: expected an integer"},
      {R"({"depth": 3})", 0, 0, "canvas.depth: unknown field"},
      {R"([640, 480])", 0, 0, "canvas: expected an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.canvas);
    // The same canvas object goes into a scenario with no frames and into a flight plan with a
    // one-second entry. Errors may differ only in the file name.
    const auto frames = parseScenario(std::string(R"({"frames": [], "canvas": )") + c.canvas + "}", "s.json");
    const auto flight =
        sandbox::parseFlightPlan(std::string(R"({"flight": [{"seconds": 1}], "canvas": )") + c.canvas + "}", "f.json");
    if (c.error) {
      ASSERT_FALSE(frames);
      ASSERT_FALSE(flight);
      EXPECT_EQ(frames.error(), std::string("s.json: ") + c.error);
      EXPECT_EQ(flight.error(), std::string("f.json: ") + c.error);
      continue;
    }
    ASSERT_TRUE(frames) << frames.error();
    ASSERT_TRUE(flight) << flight.error();
    EXPECT_EQ(frames->canvas.X, c.width);
    EXPECT_EQ(frames->canvas.Y, c.height);
    EXPECT_EQ(flight->canvas.X, c.width);
    EXPECT_EQ(flight->canvas.Y, c.height);
  }
}

// The token the JSON reader stopped at is echoed escaped and cut like any other outside text, in
// frames and flights alike: one short line whatever the file holds.
TEST(Scenario, TheTokenAJsonErrorEchoesIsShownSafeAndShort) {
  // 1 << 20 is 1048576. The bad key token is a quote, those letters and the 0xff byte: 1048578
  // bytes. It is echoed as its first 160 bytes (the quote and 159 letters) plus the cut note.
  const std::string mega(1 << 20, 'a');
  const std::string cut = std::string(159, 'a') + "...[cut, 1048578 bytes in all]";
  struct Case {
    std::string rest;   // after {"frames": [],  or {"flight": [],
    std::string error;  // after "<file>: invalid JSON: "
  };
  // The invalid byte is echoed as \xff and a backslash is doubled, so the message holds only
  // printable text.
  const Case cases[] = {
      {"\"ab\xff\": 1}",
       "parse error at line 1, column 19: syntax error while parsing object key - invalid string: ill-formed UTF-8 "
       "byte; last read: '\"ab\\xff'; expected string literal"},
      {"\"" + mega + "\xff\": 1}",
       "parse error at line 1, column 1048593: syntax error while parsing object key - invalid string: ill-formed "
       "UTF-8 byte; last read: '\"" +
           cut + "'; expected string literal"},
      {"\"a\\q\": 1}",
       "parse error at line 1, column 19: syntax error while parsing object key - invalid string: forbidden "
       "character after backslash; last read: '\"a\\\\q'; expected string literal"},
      {"\"x\": 1e400}", "number overflow parsing '1e400'"},
      {"\"x\": 1" + std::string(1 << 20, '0') + "}",
       "number overflow parsing '1" + std::string(159, '0') + "...[cut, 1048577 bytes in all]'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.substr(0, 80));
    // `{"frames": [], ` and `{"flight": [], ` are both 15 bytes long, so the same column fits
    // both. In the first case the quote sits at column 16 and 0xff at 19.
    const auto frames = parseScenario(R"({"frames": [], )" + c.rest, "s.json");
    const auto flight = sandbox::parseFlightPlan(R"({"flight": [], )" + c.rest, "f.json");
    ASSERT_FALSE(frames);
    ASSERT_FALSE(flight);
    EXPECT_EQ(frames.error(), "s.json: invalid JSON: " + c.error);
    EXPECT_EQ(flight.error(), "f.json: invalid JSON: " + c.error);
  }
}

// The loop adds kMaxScenarioFrames objects after the first, giving 144001 frames, one past the
// limit.
TEST(Scenario, FramesAreCapped) {
  std::string text = R"({"frames": [{})";
  for (std::size_t i = 1; i <= sandbox::kMaxScenarioFrames; ++i) text += ",{}";
  text += "]}";
  const auto s = parseScenario(text, "s.json");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "s.json: frames: 144001 frames, more than the 144000 a scenario may hold");
}

// The array holds kMaxJsonValues + 1 numbers, past the cap counted while parsing. The error
// therefore names no field, and the frame list is never checked.
TEST(Scenario, JsonValuesAreCappedWhileParsing) {
  std::string text = R"({"frames": [], "cvars": {"a": [0)";
  for (std::size_t i = 0; i < sandbox::kMaxJsonValues; ++i) text += ",0";
  text += "]}}";
  const auto s = parseScenario(text, "s.json");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "s.json: more than 4194304 JSON values, the most an input may hold");
}

TEST(Scenario, MissingFileIsAnError) {
  // A path that does not exist. The message ends with the system's reason for the failed open.
  const auto s = sandbox::loadScenarioFile("/nonexistent/scene.json");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "/nonexistent/scene.json: cannot open scenario file: No such file or directory");
  EXPECT_EQ(s.failure().kind, sandbox::Failure::Kind::BadInput);
}

}  // namespace
