// The plugin host process's messages: every call record and every message kind comes back as it
// went, floats to the bit; bytes that are cut short, too long, of an unknown kind or out of range
// are refused with one line, and nothing malformed reaches the painter.
#include "sandbox/process/plugin_messages.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "sandbox/scenario/trace_json.h"

namespace {

using namespace sandbox;

// The body of a whole message: what follows its length field.
std::string bodyOf(const std::string& message) { return message.substr(kMessageHeaderBytes); }

CvarRegistration someRegistration() {
  // The 10.0f is the registration's max, which the load-answer test reads back after a round trip.
  return CvarRegistration{"qdr_segmentnum", "4", "ring points", true, true, 2.0f, true, 10.0f, false};
}

// One record of every kind, with values that a lossy codec would change: negative zero, NaN with a
// payload, denormals, the largest ints, texts with zero bytes and bytes past ASCII.
std::vector<CallRecord> everyKindOfRecord() {
  // This bit pattern is a quiet NaN with nonzero payload bits. The GetInput check below compares
  // those bits exactly, because a NaN never equals itself.
  const float nan = std::bit_cast<float>(0x7FC12345u);
  const float denormal = std::numeric_limits<float>::denorm_min();
  ControllerInput input{};
  input.Throttle = 1.0f;
  // -0.0f compares equal to 0.0f, so its sign is checked after decoding with signbit.
  input.Steer = -0.0f;
  input.Pitch = 0.25f;
  input.Yaw = nan;
  input.Roll = denormal;
  input.DodgeForward = -1.0f;
  input.DodgeStrafe = 3.0e38f;
  // Handbrake, ActivateBoost and Jumped are set and the other two are clear. This gives the 1 + 4
  // + 16 sum checked after the round trip.
  input.Handbrake = 1;
  input.Jump = 0;
  input.ActivateBoost = 1;
  input.HoldingBoost = 0;
  input.Jumped = 1;
  // It differs from the first record only in its second field, so both values of that field are
  // encoded.
  RegisterCvar failed{someRegistration(), true};
  // The order matters. The GetCvar record sits at index 2 and GetInput at index 24, and those
  // indices are read back below.
  return {
      {-1, RegisterCvar{someRegistration(), false}},
      {-1, failed},
      {0, GetCvar{std::string("qdr_\0odd\xc3\xa9", 10), false}},
      {1, GetBoolValue{"qdr_ar1_enabled", true}},
      {2, GetIntValue{"qdr_segmentnum", std::numeric_limits<int>::min()}},
      {3, GetFloatValue{"qdr_width", -0.0f}},
      {4, GetColorValue{"qdr_ar2_l", LinearColor{255.0f, nan, denormal, -1.0f}}},
      {5, SetValue{"a", 7}},
      {5, SetValue{"b", 2.5f}},
      {5, SetValue{"c", std::string("#FF6601")}},
      {5, SetValue{"d", LinearColor{1, 2, 3, 4}}},
      {-1, Log{"QDR Plugin loaded!\n"}},
      {-1, CvarManagerReleased{}},
      {-1, GameWrapperReleased{std::numeric_limits<long>::max()}},
      {-1, RegisterDrawable{}},
      {6, IsInFreeplay{true}},
      {6, GetCamera{true}},
      {6, GetLocalCar{false}},
      {6, IsNull{Actor::Car, true}},
      {6, OperatorBool{Actor::Camera, false}},
      {7, GetLocation{Actor::Car, Vector{1.5f, -2.0f, nan}}},
      {7, GetRotation{Actor::Camera, Rotator{-16384, 32767, std::numeric_limits<int>::max()}}},
      {7, GetAngularVelocity{Actor::Car, Vector{denormal, 0.0f, -0.0f}}},
      {7, GetFOV{Actor::Camera, 55.0f}},
      {7, GetInput{Actor::Car, input}},
      {8, GetSize{Vector2{1920, -1}}},
      {8, SetColor{LinearColor{255, 102, 1, 200}}},
      {8, ProjectF{Vector{0, 0, 600}, Vector2F{480.5f, std::numeric_limits<float>::infinity()}}},
      {8, DrawLine{Vector2F{1, 2}, Vector2F{3, 4}, std::nullopt}},
      {8, DrawLine{Vector2F{1, 2}, Vector2F{3, 4}, 2.5f}},
  };
}

TEST(PluginMessagesTest, EveryCallRecordComesBackBitForBit) {
  const std::vector<CallRecord> records = everyKindOfRecord();
  // There is one flag per HostCall alternative. A call kind added to HostCall without a record in
  // everyKindOfRecord fails here.
  std::vector<bool> kindSeen(std::variant_size_v<HostCall>, false);
  for (const CallRecord& r : records) kindSeen[r.call.index()] = true;
  for (std::size_t kind = 0; kind < kindSeen.size(); ++kind)
    EXPECT_TRUE(kindSeen[kind]) << "no record of kind " << kind;

  PluginAnswer answer;
  answer.kind = MessageKind::FrameAnswer;
  answer.records = records;
  // encodeAnswer produces a whole message with its length header. bodyOf strips the header,
  // because decodeAnswer takes only the body.
  const auto back = decodeAnswer(bodyOf(encodeAnswer(answer)));
  ASSERT_TRUE(back) << back.error();
  ASSERT_EQ(back->records.size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(std::string("record ") + std::to_string(i) + " " + opName(records[i].call));
    EXPECT_EQ(back->records[i].frame, records[i].frame);
    EXPECT_EQ(back->records[i].call.index(), records[i].call.index());
    // The trace line prints every field, floats to the bit: equal lines, equal records.
    EXPECT_EQ(traceLine(back->records[i]), traceLine(records[i]));
  }
  // The fields the trace line may not show exactly.
  const auto* input = callAs<GetInput>(back->records[24]);
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(input->result.Yaw), 0x7FC12345u);
  EXPECT_TRUE(std::signbit(input->result.Steer));
  // Each flag is weighted by a distinct power of two, so a lost or swapped bit changes the sum
  // away from 21.
  EXPECT_EQ(input->result.Handbrake + 2 * input->result.Jump + 4 * input->result.ActivateBoost +
                8 * input->result.HoldingBoost + 16 * input->result.Jumped,
            1 + 4 + 16);
  const auto* name = callAs<GetCvar>(back->records[2]);
  ASSERT_NE(name, nullptr);
  // The name is built with an explicit length of 10, so the zero byte and the bytes after it are
  // kept. A C string would end at the zero.
  EXPECT_EQ(name->name, std::string("qdr_\0odd\xc3\xa9", 10));
}

TEST(PluginMessagesTest, EveryRequestAndAnswerKindComesBack) {
  FrameRequest frame;
  frame.index = 12;
  frame.state.freeplay = false;
  frame.state.camera = CameraState{Vector{1, 2, 3}, Rotator{4, 5, 6}, 70.0f};
  frame.state.car = CarState{Vector{7, 8, 9}, Rotator{-1, -2, -3}, Vector{0.5f, 0, 0}, ControllerInput{}};
  frame.state.canvasSize = Vector2{960, 540};
  PageInput input;
  input.mouseX = 12.5f;
  input.mouseDown = true;
  input.keysDown = {1, 13};
  input.text = "é";
  const std::vector<PluginRequest> requests = {HelloRequest{},
                                               LoadRequest{"/tmp/m.so", "./m.so"},
                                               ConsoleLineRequest{"qdr_segmentnum 6"},
                                               SetValueRequest{"qdr_ar2_l", "#00FF00"},
                                               frame,
                                               PageRequest{input},
                                               UnloadRequest{}};
  for (const PluginRequest& request : requests) {
    SCOPED_TRACE(kindName(kindOf(request)));
    const std::string message = encodeRequest(request);
    // The 4-byte header must give exactly the body's size.
    auto length = messageLength(reinterpret_cast<const unsigned char*>(message.data()));
    ASSERT_TRUE(length) << length.error();
    EXPECT_EQ(*length, message.size() - kMessageHeaderBytes);
    const auto back = decodeRequest(bodyOf(message));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->index(), request.index());
    EXPECT_EQ(encodeRequest(*back), message);  // every field made it across
  }
  const auto frameBack = decodeRequest(bodyOf(encodeRequest(frame)));
  ASSERT_TRUE(frameBack);
  // This request is decoded again to check fields by value. Matching bytes alone would not show
  // that each value lands in its own member.
  const auto& state = std::get<FrameRequest>(*frameBack).state;
  EXPECT_EQ(std::get<FrameRequest>(*frameBack).index, 12);
  ASSERT_TRUE(state.camera && state.car);
  EXPECT_EQ(state.camera->fov, 70.0f);
  EXPECT_EQ(state.car->rotation.Roll, -3);
  EXPECT_EQ(state.canvasSize.Y, 540);

  PluginAnswer load;
  load.kind = MessageKind::LoadAnswer;
  load.loaded = LoadedModule{DescriptorCopy{95, "spindrel.cpp", "Spindrel", "QDR", "2.0", 1}, true};
  ConsoleVariable var;
  var.registration = someRegistration();
  var.text = "6";
  var.number = 6.0f;
  var.set = true;
  load.cvars = std::vector<ConsoleVariable>{var};
  // A load answer can carry a module, its console variables and a failure all at once. All three
  // must survive decoding.
  load.failure = Failure::environment("./m.so: cannot load module (no space)");
  const auto loadBack = decodeAnswer(bodyOf(encodeAnswer(load)));
  ASSERT_TRUE(loadBack) << loadBack.error();
  EXPECT_EQ(loadBack->kind, MessageKind::LoadAnswer);
  ASSERT_TRUE(loadBack->loaded && loadBack->cvars && loadBack->failure);
  EXPECT_EQ(loadBack->loaded->descriptor.className, "Spindrel");
  EXPECT_TRUE(loadBack->loaded->hasSettingsPage);
  EXPECT_EQ(loadBack->cvars->at(0).registration.max, 10.0f);
  EXPECT_EQ(loadBack->cvars->at(0).text, "6");
  EXPECT_TRUE(loadBack->cvars->at(0).set);
  EXPECT_EQ(loadBack->failure->kind, Failure::Kind::Environment);
  EXPECT_EQ(loadBack->failure->message, load.failure->message);

  PluginAnswer page;
  page.kind = MessageKind::PageAnswer;
  PageFrame frameDrawn;
  frameDrawn.displayWidth = 720;
  frameDrawn.lists.push_back(
      PageDrawList{{PageVertex{0, 0, 0.5f, 0.5f, 0xFF00FF00u}, PageVertex{10, 0, 0, 0, 1}, PageVertex{0, 10, 0, 0, 2}},
                   {0, 1, 2},
                   {PageCommand{0, 0, 720, 300, 0, 3, 0, false}}});
  // The atlas is 2 x 1 pixels in 8 bytes, which is 4 bytes a pixel. A size mismatch is refused in
  // the draw-command test.
  frameDrawn.atlas = PageAtlas{2, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
  frameDrawn.wantsText = true;
  page.page = frameDrawn;
  const auto pageBack = decodeAnswer(bodyOf(encodeAnswer(page)));
  ASSERT_TRUE(pageBack) << pageBack.error();
  ASSERT_TRUE(pageBack->page && pageBack->page->atlas);
  // Matching encodings of the decoded and the original page stand for matching fields.
  EXPECT_EQ(encodeAnswer(*pageBack), encodeAnswer(page));
  EXPECT_TRUE(pageBack->page->wantsText);
  EXPECT_EQ(pageBack->page->lists.at(0).vertices.at(0).color, 0xFF00FF00u);
}

// Decoding `body` fails, and the line says `why`.
void expectRefused(const std::string& body, const std::string& why) {
  const auto answer = decodeAnswer(body);
  ASSERT_FALSE(answer) << "accepted";
  EXPECT_NE(answer.error().find(why), std::string::npos) << answer.error();
  // Every refusal must fit on one line.
  EXPECT_EQ(answer.error().find('\n'), std::string::npos) << answer.error();
}

TEST(PluginMessagesTest, BadBytesAreRefusedWithOneLine) {
  PluginAnswer frame;
  frame.kind = MessageKind::FrameAnswer;
  frame.records = {{3, DrawLine{Vector2F{1, 2}, Vector2F{3, 4}, 2.0f}}, {3, SetColor{LinearColor{1, 2, 3, 4}}}};
  const std::string good = bodyOf(encodeAnswer(frame));
  ASSERT_TRUE(decodeAnswer(good));
  // The first record's kind byte: 1 (answer kind) + 1 (no failure) + 4 (count) + 4 (frame).
  const std::size_t kindAt = 10;
  // DrawLine is HostCall's last alternative, so its kind byte is variant_size - 1. This pins
  // kindAt to the right offset.
  ASSERT_EQ(static_cast<unsigned char>(good[kindAt]), std::variant_size_v<HostCall> - 1);

  struct Case {
    const char* label;
    std::string body;
    std::string why;
  };
  std::string unknownCall = good;
  unknownCall[kindAt] = 99;
  std::string pastLastCall = good;
  // variant_size itself is the first value past the last call kind. With 25 alternatives, the
  // error names 25.
  pastLastCall[kindAt] = static_cast<char>(std::variant_size_v<HostCall>);
  std::string badFlag = good;
  // DrawLine's two Vector2F take 16 bytes after the kind byte, so the width's present byte is at
  // kindAt + 17.
  badFlag[kindAt + 17] = 2;  // DrawLine's width present byte
  std::string hugeCount = good;
  hugeCount[2] = '\xff';  // record count 0xFF + 2 records' worth
  // The count is little-endian at offsets 2 to 5. Its value 2 becomes 0xFFFF, which is 65535
  // records. That is under the limit but far more than the bytes hold.
  hugeCount[3] = '\xff';
  // The bytes 41 42 0F 00 read little-endian as 0x000F4241, which is 1000001, one past the allowed
  // count.
  std::string tooManyRecords = good.substr(0, 2) + std::string("\x41\x42\x0f\x00", 4) + good.substr(6);
  PluginAnswer hello;
  hello.kind = MessageKind::HelloAnswer;
  PluginAnswer withFailure = frame;
  withFailure.failure = Failure::badInput("x");
  std::string interrupted = bodyOf(encodeAnswer(withFailure));
  interrupted[2] = 2;  // the failure's kind: Interrupted is not sent
  std::string longText = bodyOf(encodeAnswer(withFailure));
  longText[3] = 100;  // the message's length, past the end
  const std::vector<Case> cases = {
      {"empty", "", "an empty message"},
      {"unknown answer kind", std::string("\x09", 1), "unknown answer kind 9"},
      {"a request where an answer is due", std::string("\x05", 1), "unknown answer kind 5"},
      {"cut short", good.substr(0, good.size() - 3), "cut short"},
      {"cut inside the count", good.substr(0, 4), "cut short"},
      {"left over", good + "x", "1 bytes left over"},
      {"unknown call kind", unknownCall, "record 0: unknown call kind 99"},
      {"the first call kind past the last", pastLastCall, "record 0: unknown call kind 25"},
      {"a yes/no byte of 2", badFlag, "record 0: 2 is not a yes/no byte"},
      {"a count beyond the bytes", hugeCount, "cannot fit"},
      {"more records than allowed", tooManyRecords, "more than 1000000"},
      {"an interruption as a failure", interrupted, "unknown failure kind 2"},
      {"a text past the end", longText, "a text of 100 bytes"},
      {"a hello answer cut short", bodyOf(encodeAnswer(hello)).substr(0, 5), "cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expectRefused(c.body, c.why);
  }
  // A request is checked the same way.
  const auto request = decodeRequest(std::string("\x85", 1));
  ASSERT_FALSE(request);
  EXPECT_EQ(request.error(), "unknown request kind 133");
}

// The controller's five one-bit fields travel in one byte, in a frame's car and in a GetInput record:
// the three bits above them are refused wherever that byte is.
TEST(PluginMessagesTest, EveryReservedBitOfTheControllerByteIsRefused) {
  ControllerInput allSet{};
  allSet.Handbrake = allSet.Jump = allSet.ActivateBoost = allSet.HoldingBoost = allSet.Jumped = 1;
  FrameRequest frame;
  frame.state.car = CarState{Vector{}, Rotator{}, Vector{}, allSet};
  const std::string request = bodyOf(encodeRequest(frame));
  // The canvas's two i32 take 8 bytes after the controller byte, making it the ninth byte from the
  // end.
  const std::size_t requestBits = request.size() - 9;  // before the canvas's two i32
  PluginAnswer answer;
  answer.kind = MessageKind::FrameAnswer;
  answer.records = {{0, GetInput{Actor::Car, allSet}}};
  const std::string answerBody = bodyOf(encodeAnswer(answer));
  const std::size_t answerBits = answerBody.size() - 2;  // before the absent console table
  ASSERT_EQ(request[requestBits], 0x1F);
  ASSERT_EQ(answerBody[answerBits], 0x1F);
  for (int bit = 0; bit < 8; ++bit) {
    SCOPED_TRACE("bit " + std::to_string(bit));
    // Bits 0 to 4 are already in 0x1F, so those bytes stay valid. Bits 5 to 7 give 0x3F, 0x5F and
    // 0x9F, which must be refused.
    const auto byte = static_cast<char>(0x1F | (1 << bit));
    std::string badRequest = request;
    badRequest[requestBits] = byte;
    std::string badAnswer = answerBody;
    badAnswer[answerBits] = byte;
    const auto requestBack = decodeRequest(badRequest);
    if (bit < 5) {
      EXPECT_TRUE(requestBack) << requestBack.error();
      EXPECT_TRUE(decodeAnswer(badAnswer));
      continue;
    }
    char bits[8];
    // %#x prints a 0x prefix and lowercase digits, for example 0x3f, matching the decoder's text.
    std::snprintf(bits, sizeof bits, "%#x", 0x1F | (1 << bit));
    const std::string why = std::string("controller bits ") + bits + " beyond the five known";
    ASSERT_FALSE(requestBack);
    EXPECT_NE(requestBack.error().find(why), std::string::npos) << requestBack.error();
    expectRefused(badAnswer, "record 0: " + why);
  }
}

TEST(PluginMessagesTest, TheLengthFieldIsBounded) {
  struct Case {
    std::uint32_t length;
    bool ok;
  };
  // Zero is refused, 1 and the limit are accepted, and one past the limit and the largest u32 are
  // refused.
  for (const Case c : {Case{0, false}, Case{1, true}, Case{kMaxMessageBytes, true}, Case{kMaxMessageBytes + 1, false},
                       Case{0xFFFFFFFFu, false}}) {
    SCOPED_TRACE(c.length);
    unsigned char header[4];
    // The header is little-endian: byte i holds bits 8i to 8i+7.
    for (int i = 0; i < 4; ++i) header[i] = static_cast<unsigned char>(c.length >> (8 * i));
    const auto length = messageLength(header);
    EXPECT_EQ(length.ok(), c.ok);
    if (length) {
      EXPECT_EQ(*length, c.length);
    }
  }
  unsigned char header[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  // 67108864 is kMaxMessageBytes in the error's text, so the limit itself is part of the expected
  // line.
  EXPECT_EQ(messageLength(header).error(), "a message of 4294967295 bytes, more than the 67108864 allowed");
}

TEST(PluginMessagesTest, DrawCommandsThatLeaveTheirListAreRefused) {
  auto pageWith = [](std::vector<std::uint32_t> indices, std::vector<PageCommand> commands,
                     std::optional<PageAtlas> atlas = std::nullopt) {
    PluginAnswer answer;
    answer.kind = MessageKind::PageAnswer;
    PageFrame frame;
    frame.lists.push_back(
        PageDrawList{{PageVertex{}, PageVertex{}, PageVertex{}}, std::move(indices), std::move(commands)});
    frame.atlas = std::move(atlas);
    answer.page = frame;
    return bodyOf(encodeAnswer(answer));
  };
  struct Case {
    const char* label;
    std::string body;
    std::string why;  // empty: accepted
  };
  // In PageCommand, the fifth, sixth and seventh fields are the index offset, index count and
  // vertex offset. For example, vertex offset 1 plus index 2 names vertex 3, and index offset 1
  // with count 3 reads indices 1 to 4.
  const std::vector<Case> cases = {
      {"in range", pageWith({0, 1, 2}, {PageCommand{0, 0, 1, 1, 0, 3, 0, true}}), ""},
      {"an index past the vertices", pageWith({0, 1, 3}, {PageCommand{0, 0, 1, 1, 0, 3, 0, true}}),
       "names vertex 3 of 3"},
      {"a vertex offset past the vertices", pageWith({0, 1, 2}, {PageCommand{0, 0, 1, 1, 0, 3, 1, true}}),
       "names vertex 3 of 3"},
      {"indices past the list", pageWith({0, 1, 2}, {PageCommand{0, 0, 1, 1, 1, 3, 0, true}}), "reads indices 1 to 4"},
      {"an offset that wraps", pageWith({0, 1, 2}, {PageCommand{0, 0, 1, 1, 0xFFFFFFFFu, 3, 0, true}}),
       "reads indices 4294967295"},
      {"ranges out of order",
       pageWith({0, 1, 2}, {PageCommand{0, 0, 1, 1, 0, 3, 0, true}, PageCommand{0, 0, 1, 1, 0, 3, 0, true}}),
       "the last command ended at 3"},
      {"an atlas of the wrong size", pageWith({}, {}, PageAtlas{2, 2, {1, 2, 3}}), "a font atlas of 2 x 2 pixels in 3"},
      {"an atlas of no pixels", pageWith({}, {}, PageAtlas{0, 5, {}}), "a font atlas of 0 x 5 pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // An empty `why` marks a case that must decode without error.
    if (c.why.empty()) {
      const auto answer = decodeAnswer(c.body);
      EXPECT_TRUE(answer) << answer.error();
    } else {
      expectRefused(c.body, c.why);
    }
  }
}

}  // namespace
