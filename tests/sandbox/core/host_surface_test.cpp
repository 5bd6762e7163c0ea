// The host surface's handles as value objects: every copy, assignment and release is counted and
// records nothing, and the camera's own pose reads answer and record as the actor reads do.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bakkesmod/wrappers/Engine/ActorWrapper.h"
#include "bakkesmod/wrappers/GameObject/CameraWrapper.h"
#include "bakkesmod/wrappers/GameObject/CarWrapper.h"
#include "bakkesmod/wrappers/GameWrapper.h"
#include "bakkesmod/wrappers/canvaswrapper.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"
#include "bakkesmod/wrappers/cvarwrapper.h"
#include "sandbox/core/sandbox_host.h"

namespace {

using sandbox::HandleKind;
using sandbox::liveHandles;

// The "~..." release records, in order.
std::vector<std::string> releases(const sandbox::SandboxHost& host) {
  // Keeps the names of the records whose operation begins with '~', in the order they were
  // recorded.
  std::vector<std::string> out;
  for (const auto& record : host.calls()) {
    const std::string op = sandbox::opName(record.call);
    if (op.front() == '~') out.push_back(op);
  }
  return out;
}

// Fixture: gives the game a camera and a car pose, then takes a game wrapper and a cvar manager
// from the host.
class HostSurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The camera's location and rotation are what the pose test below expects back.
    host_.game().camera = sandbox::CameraState{{-1000.0f, 20.0f, 300.0f}, {-2000, 512, 7}, 100.0f};
    sandbox::CarState car;
    car.location = {1.0f, 2.0f, 17.0f};
    car.rotation = {3, 16384, 5};
    host_.game().car = car;
    game_ = host_.makeGameWrapper();
    cvarManager_ = host_.makeCvarManager();
  }

  // Declared first: the host outlives every handle it gave out.
  sandbox::SandboxHost host_;
  std::shared_ptr<GameWrapper> game_;
  std::shared_ptr<CVarManagerWrapper> cvarManager_;
};

// The handle counts are compared with their values at the start of the test rather than with zero.
TEST_F(HostSurfaceTest, CameraAndCarHandlesAreCountedThroughEveryCopyAssignmentAndRelease) {
  const long cameras = liveHandles(HandleKind::Camera);
  const long cars = liveHandles(HandleKind::Car);
  {
    // Each get adds one live handle of its own kind.
    CameraWrapper camera = game_->GetCamera();
    CarWrapper car = game_->GetLocalCar();
    // The record count is taken after the gets, so the later check shows that copies, assignments
    // and releases add no records.
    const std::size_t callsAfterGets = host_.calls().size();
    EXPECT_EQ(liveHandles(HandleKind::Camera), cameras + 1);
    EXPECT_EQ(liveHandles(HandleKind::Car), cars + 1);
    {
      // Copy construction adds one handle. Assigning onto a handle of the same kind changes no
      // count, so each kind ends at +2.
      CameraWrapper cameraCopy(camera);
      CarWrapper carCopy = car;
      cameraCopy = camera;
      carCopy = car;
      EXPECT_EQ(liveHandles(HandleKind::Camera), cameras + 2);
      EXPECT_EQ(liveHandles(HandleKind::Car), cars + 2);

      // An actor handle moved from the car to the camera gives its count over with it.
      ActorWrapper actor(car);
      // An actor handle copied from the car counts as a car.
      EXPECT_EQ(liveHandles(HandleKind::Car), cars + 3);
      // Assigning the camera moves the actor's count from car to camera: car goes to +2, camera to
      // +3.
      actor = camera;
      EXPECT_EQ(liveHandles(HandleKind::Camera), cameras + 3);
      EXPECT_EQ(liveHandles(HandleKind::Car), cars + 2);

      // Self-assignment goes through a reference, and the count must stay the same.
      ActorWrapper& same = actor;
      actor = same;
      EXPECT_EQ(liveHandles(HandleKind::Camera), cameras + 3) << "self-assignment";
      EXPECT_EQ(actor.memory_address, camera.memory_address);
    }
    // Leaving the inner scope releases both copies and the actor handle, so each kind is back to
    // +1.
    EXPECT_EQ(liveHandles(HandleKind::Camera), cameras + 1);
    EXPECT_EQ(liveHandles(HandleKind::Car), cars + 1);
    EXPECT_EQ(host_.calls().size(), callsAfterGets) << "copies, assignments and releases are no host calls";
  }
  EXPECT_EQ(liveHandles(HandleKind::Camera), cameras);
  EXPECT_EQ(liveHandles(HandleKind::Car), cars);
}

// Both variables are registered first so that getCvar finds them.
TEST_F(HostSurfaceTest, CvarAndCanvasHandlesAreCountedThroughEveryCopyAssignmentAndRelease) {
  cvarManager_->registerCvar("qdr_first", "1");
  cvarManager_->registerCvar("qdr_second", "2");
  const long cvars = liveHandles(HandleKind::CVar);
  const long canvases = liveHandles(HandleKind::Canvas);
  // handlesMade only ever rises. liveHandles falls again on each release.
  const long cvarsMade = sandbox::handlesMade(HandleKind::CVar);
  const long canvasesMade = sandbox::handlesMade(HandleKind::Canvas);
  {
    CVarWrapper first = cvarManager_->getCvar("qdr_first");
    const CVarWrapper second = cvarManager_->getCvar("qdr_second");
    const std::size_t callsAfterGets = host_.calls().size();
    // Built straight from a number rather than through the host, so it makes no host call.
    CanvasWrapper canvas(reinterpret_cast<std::uintptr_t>(&host_));
    CanvasWrapper canvasCopy(canvas);
    canvasCopy = canvas;
    CVarWrapper secondCopy(second);
    first = second;
    // first, second and secondCopy are live. The assignment to first replaces its handle without
    // adding one.
    EXPECT_EQ(liveHandles(HandleKind::CVar), cvars + 3);
    EXPECT_EQ(liveHandles(HandleKind::Canvas), canvases + 2);
    EXPECT_EQ(host_.calls().size(), callsAfterGets) << "copies and assignments are no host calls";
    // After the assignment, first names qdr_second, which was registered with "2".
    EXPECT_EQ(first.getIntValue(), 2) << "the assigned handle names the other variable";
  }
  EXPECT_EQ(liveHandles(HandleKind::CVar), cvars);
  EXPECT_EQ(liveHandles(HandleKind::Canvas), canvases);
  // Two look-ups, a copy, and the copy an assignment takes by value; likewise for the canvas.
  EXPECT_EQ(sandbox::handlesMade(HandleKind::CVar), cvarsMade + 4) << "made, released or not";
  // canvas, canvasCopy, and the copy that the assignment takes by value.
  EXPECT_EQ(sandbox::handlesMade(HandleKind::Canvas), canvasesMade + 3) << "made, released or not";
}

// Runs once with a camera and once without. Without one, the reads must equal a default-built
// CameraState.
TEST_F(HostSurfaceTest, TheCamerasOwnPoseReadsAnswerAndRecordAsTheActorReadsDo) {
  struct Case {
    const char* name;
    std::optional<sandbox::CameraState> camera;
  };
  const Case cases[] = {
      {"a camera", sandbox::CameraState{{-1000.0f, 20.0f, 300.0f}, {-2000, 512, 7}, 100.0f}},
      {"no camera: zeros", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.game().camera = c.camera;
    // Clearing the recorder leaves only this pass's four reads to count.
    host_.recorder().clear();
    CameraWrapper camera = game_->GetCamera();
    const Vector location = camera.GetLocation();
    const Rotator rotation = camera.GetRotation();
    // Reading through an ActorWrapper reference must answer and record exactly as the camera's own
    // reads do.
    ActorWrapper& actor = camera;
    const Vector actorLocation = actor.GetLocation();
    const Rotator actorRotation = actor.GetRotation();

    const sandbox::CameraState expected = c.camera.value_or(sandbox::CameraState{});
    for (const Vector& v : {location, actorLocation}) {
      EXPECT_EQ(v.X, expected.location.X);
      EXPECT_EQ(v.Y, expected.location.Y);
      EXPECT_EQ(v.Z, expected.location.Z);
    }
    for (const Rotator& r : {rotation, actorRotation}) {
      EXPECT_EQ(r.Pitch, expected.rotation.Pitch);
      EXPECT_EQ(r.Yaw, expected.rotation.Yaw);
      EXPECT_EQ(r.Roll, expected.rotation.Roll);
    }
    const auto locations = sandbox::callsOf<sandbox::GetLocation>(host_.calls(), -1);
    const auto rotations = sandbox::callsOf<sandbox::GetRotation>(host_.calls(), -1);
    // Two of each: one through the camera and one through the actor reference. Both name the
    // Camera actor.
    ASSERT_EQ(locations.size(), 2u);
    ASSERT_EQ(rotations.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(locations[i].actor, sandbox::Actor::Camera);
      EXPECT_EQ(locations[i].result.Z, expected.location.Z);
      EXPECT_EQ(rotations[i].actor, sandbox::Actor::Camera);
      EXPECT_EQ(rotations[i].result.Yaw, expected.rotation.Yaw);
    }
  }
}

// Copies of the host's manager and game wrapper still reach the host, as the log shows, but
// destroying them records no release.
TEST(HostSurfaceSharedObjects, CopiesOfTheManagerAndGameWrapperReleaseNothingOfTheHosts) {
  sandbox::SandboxHost host;
  auto manager = host.makeCvarManager();
  auto game = host.makeGameWrapper();
  {
    CVarManagerWrapper managerCopy(*manager);
    GameWrapper gameCopy(*game);
    managerCopy = *manager;
    gameCopy = *game;
    managerCopy.log("through a copy");
  }
  EXPECT_EQ(host.consoleLog(), std::vector<std::string>{"through a copy"});
  EXPECT_TRUE(releases(host).empty());

  // The game is reset before the manager, so the releases are recorded in that order.
  game.reset();
  manager.reset();
  EXPECT_EQ(releases(host), (std::vector<std::string>{"~GameWrapper", "~CVarManagerWrapper"}));
  const auto gameReleases = sandbox::callsOf<sandbox::GameWrapperReleased>(host.calls(), -1);
  ASSERT_EQ(gameReleases.size(), 1u);
  // The game's release record sees the manager held once, by `manager`, which is not yet reset.
  EXPECT_EQ(gameReleases[0].cvarManagerUseCount, 1) << "the manager was still held when the game went";
}

// A frame's records leave the recorder in one take(); with a sink they go there and none are kept,
// and a host that keeps no log still records its lines.
TEST(HostSurfaceRecords, TakenOnceAndNeverKeptBesideASink) {
  sandbox::SandboxHost host;
  auto manager = host.makeCvarManager();
  // Records made after this carry frame 3.
  host.recorder().setFrame(3);
  manager->log("one");
  manager->log("two");
  // take hands over every record and empties the recorder, so a second take is empty.
  const auto taken = host.recorder().take();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[1].frame, 3);
  EXPECT_EQ(sandbox::callAs<sandbox::Log>(taken[1])->text, "two");
  EXPECT_TRUE(host.recorder().calls().empty());
  EXPECT_TRUE(host.recorder().take().empty());

  std::vector<std::string> sunk;
  // With a sink set, each record goes to it and the recorder keeps none.
  host.recorder().setSink([&](const sandbox::CallRecord& record) { sunk.push_back(sandbox::opName(record.call)); });
  // With the log not kept, "three" still reaches the sink but is not added to consoleLog.
  host.setLogKept(false);
  manager->log("three");
  EXPECT_EQ(sunk, std::vector<std::string>{"log"});
  EXPECT_TRUE(host.recorder().calls().empty());
  EXPECT_EQ(host.consoleLog(), (std::vector<std::string>{"one", "two"}));
  // The sink captures `sunk` by reference, and `sunk` is destroyed before `host`, so the sink is
  // cleared first.
  host.recorder().setSink(nullptr);
}

}  // namespace
