// The host calls each committed fuzz input makes, held against a committed record of them.
//
// Every input of fuzz/corpus/frame_pass_fuzz runs one frame through the loaded module, and every
// input of fuzz/corpus/world_line_fuzz runs its lines through WorldLine::draw, decoded exactly as
// the fuzz targets decode them. The recorded calls (ops, arguments and results, floats by their
// bits) are hashed per input and compared with tests/spindrel/corpus_host_calls.txt, which was written
// from a build whose output is known good. Any change in a projected point, a line end, a width, a
// colour or the order of the calls shows as a changed hash. The corpora are small and lean to
// unusual values, so a seeded sweep of ordinary scenes (a camera near the car, every setting in
// its range, lines around the frustum) is held the same way. After an intended change of output,
// scripts/rerecord (SPINDREL_WRITE_CORPUS_CALLS=1 here) writes the file anew from the current build.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/frame_pass_input.h"
#include "fuzz/world_line_input.h"
#include "geometry/quaternion.h"
#include "sandbox/core/module_loader.h"
#include "sandbox/core/recorder.h"
#include "sandbox/core/sandbox_host.h"
#include "sandbox/scenario/trace_json.h"
#include "tests/support/record_difference.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = SPINDREL_SOURCE_DIR;
const fs::path kRecordFile = kSourceDir / "tests/spindrel/corpus_host_calls.txt";
constexpr int kSweepFrames = 400;
constexpr int kSweepFrusta = 40;
constexpr int kSweepLines = 50;  // per frustum

// One record as text: its trace line, then every float the plugin handed to or got from the canvas
// by its bits, so that a changed last bit, a NaN's sign or payload, or a zero's sign all show (the
// trace prints NaN as null).
void appendCanonical(const sandbox::CallRecord& record, std::string& out) {
  const auto bits = [&out](std::initializer_list<float> values) {
    for (const float f : values) out += fmt::format(" f{:08x}", std::bit_cast<std::uint32_t>(f));
  };
  out += sandbox::traceLine(record);
  if (const auto* c = sandbox::callAs<sandbox::SetColor>(record))
    bits({c->color.R, c->color.G, c->color.B, c->color.A});
  if (const auto* c = sandbox::callAs<sandbox::ProjectF>(record))
    bits({c->point.X, c->point.Y, c->point.Z, c->result.X, c->result.Y});
  if (const auto* c = sandbox::callAs<sandbox::DrawLine>(record)) {
    bits({c->from.X, c->from.Y, c->to.X, c->to.Y});
    if (c->width) bits({*c->width});
  }
}

struct CallsDigest {
  std::size_t calls = 0;
  std::uint64_t hash = 0;
  std::string text;  // kept to show a changed input's calls
};

CallsDigest digestOf(const std::vector<sandbox::CallRecord>& calls) {
  CallsDigest digest;
  digest.calls = calls.size();
  for (const auto& call : calls) {
    appendCanonical(call, digest.text);
    digest.text += '\n';
  }
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a, 64 bits
  for (const unsigned char c : digest.text) hash = (hash ^ c) * 1099511628211ull;
  digest.hash = hash;
  return digest;
}

std::vector<fs::path> corpusInputs(const std::string& target) {
  std::vector<fs::path> inputs;
  for (const auto& entry : fs::directory_iterator(kSourceDir / "fuzz/corpus" / target))
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

std::vector<std::uint8_t> bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Floats from the generator's own bits, so that the sweep is the same with every standard library.
class Sweep {
 public:
  float between(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(engine_() >> 8) * 0x1p-24f; }
  int between(int lo, int hi) { return lo + static_cast<int>(engine_() % static_cast<std::uint32_t>(hi - lo + 1)); }
  Vector around(Vector centre, float reach) {
    return Vector{centre.X + between(-reach, reach), centre.Y + between(-reach, reach),
                  centre.Z + between(-reach, reach)};
  }

 private:
  std::mt19937 engine_{20261214};
};

// A camera near the car looking at it, give or take, with every setting somewhere in its range.
void setSweepFrame(Sweep& sweep, sandbox::SandboxHost& host) {
  for (auto* var : host.cvars().all()) {
    auto& v = *host.cvars().find(var->registration.name);
    if (v.isColor) {
      host.cvars().setColor(v, LinearColor{sweep.between(0.0f, 255.0f), sweep.between(0.0f, 255.0f),
                                           sweep.between(0.0f, 255.0f), sweep.between(0.0f, 255.0f)});
    } else {
      const auto& r = v.registration;
      host.cvars().setInt(
          v, sweep.between(r.hasMin ? static_cast<int>(r.min) : 0, r.hasMax ? static_cast<int>(r.max) : 100));
    }
  }
  sandbox::GameState game;
  game.canvasSize = Vector2{1920, 1080};
  sandbox::CarState car;
  car.location = sweep.around(Vector{0.0f, 0.0f, 500.0f}, 3000.0f);
  car.rotation = Rotator{sweep.between(-32768, 32767), sweep.between(-32768, 32767), sweep.between(-32768, 32767)};
  car.angularVelocity = sweep.between(0, 5) == 0 ? Vector{} : sweep.around(Vector{}, 6.0f);
  car.input.Steer = sweep.between(0, 3) == 0 ? 0.0f : sweep.between(-1.0f, 1.0f);
  car.input.Pitch = sweep.between(0, 3) == 0 ? 0.0f : sweep.between(-1.0f, 1.0f);
  sandbox::CameraState camera;
  camera.location = sweep.around(car.location, 600.0f);
  const Vector look = car.location - camera.location;
  constexpr float kUnitsPerRadian = 32768.0f / 3.14159265f;
  camera.rotation = Rotator{
      static_cast<int>(std::atan2(look.Z, std::hypot(look.X, look.Y)) * kUnitsPerRadian) + sweep.between(-4000, 4000),
      static_cast<int>(std::atan2(look.Y, look.X) * kUnitsPerRadian) + sweep.between(-6000, 6000),
      sweep.between(-3000, 3000)};
  camera.fov = sweep.between(60.0f, 120.0f);
  game.car = car;
  game.camera = camera;
  host.game() = game;
}

// "<target>/<input>" -> digest, for every input of both corpora and every scene of the sweep.
std::map<std::string, CallsDigest> replayCorpora() {
  std::map<std::string, CallsDigest> out;

  sandbox::SandboxHost host;
  auto loaded = sandbox::LoadedPlugin::load(sandbox::defaultModulePath(), host);
  EXPECT_TRUE(loaded) << loaded.error();
  if (!loaded) return out;
  auto plugin = std::move(*loaded);
  std::vector<std::string> names;
  for (const auto* var : host.cvars().all()) names.push_back(var->registration.name);
  for (const fs::path& file : corpusInputs("frame_pass_fuzz")) {
    const auto bytes = bytesOf(file);
    fuzz::FuzzInput in(bytes.data(), bytes.size());
    fuzz::applyFrameInput(in, host, names);
    host.recorder().clear();
    host.runFrame(0);
    out["frame_pass_fuzz/" + file.filename().string()] = digestOf(host.calls());
  }
  Sweep sweep;
  for (int i = 0; i < kSweepFrames; ++i) {
    setSweepFrame(sweep, host);
    host.recorder().clear();
    host.runFrame(0);
    out[fmt::format("sweep/frame_{:03}", i)] = digestOf(host.calls());
  }
  EXPECT_TRUE(plugin->unload());
  plugin.reset();

  for (const fs::path& file : corpusInputs("world_line_fuzz")) {
    sandbox::SandboxHost lineHost;
    const auto bytes = bytesOf(file);
    fuzz::FuzzInput in(bytes.data(), bytes.size());
    lineHost.game().canvasSize = fuzz::worldLineCanvasSize(in.provider());
    lineHost.recorder().clear();
    const CanvasWrapper canvas(reinterpret_cast<std::uintptr_t>(&lineHost));
    const ViewFrustum frustum = fuzz::worldLineFrustum(in, canvas);
    const fuzz::WorldLineLines lines = fuzz::worldLines(in);
    for (int i = 0; i < lines.count; ++i) lines.lines[static_cast<std::size_t>(i)].draw(canvas, frustum);
    out["world_line_fuzz/" + file.filename().string()] = digestOf(lineHost.calls());
  }
  // Lines within a few thousand units of a camera, so that most of them cross a plane or two.
  for (int i = 0; i < kSweepFrusta; ++i) {
    sandbox::SandboxHost lineHost;
    lineHost.game().canvasSize = Vector2{sweep.between(320, 2560), sweep.between(240, 1440)};
    const CanvasWrapper canvas(reinterpret_cast<std::uintptr_t>(&lineHost));
    const Vector location = sweep.around(Vector{}, 1000.0f);
    const Rotator rotation{sweep.between(-16000, 16000), sweep.between(-32768, 32767), sweep.between(-8000, 8000)};
    const ViewFrustum frustum =
        buildViewFrustum(canvas, quatFromRotator(rotation), location, sweep.between(30.0f, 150.0f), 50.0f, 20000.0f);
    for (int j = 0; j < kSweepLines; ++j) {
      const Vector start = sweep.around(location, 3000.0f);
      const Vector end = sweep.between(0, 1) == 0 ? sweep.around(location, 3000.0f) : sweep.around(start, 200.0f);
      const float thickness = sweep.between(0, 1) == 0 ? 1.0f : sweep.between(0.0f, 4.0f);
      WorldLine{start, end, thickness}.draw(canvas, frustum);
    }
    out[fmt::format("sweep/lines_{:03}", i)] = digestOf(lineHost.calls());
  }
  return out;
}

struct RecordedDigest {
  std::size_t calls = 0;
  std::uint64_t hash = 0;
};

std::map<std::string, RecordedDigest> readRecord(std::string& error) {
  std::map<std::string, RecordedDigest> out;
  std::ifstream in(kRecordFile);
  if (!in) {
    error = fmt::format("{}: cannot open", kRecordFile.string());
    return out;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string input;
    RecordedDigest digest;
    if (!(fields >> input >> digest.calls >> std::hex >> digest.hash)) {
      error = fmt::format("{}:{}: expected '<input> <calls> <hash>'", kRecordFile.string(), number);
      return {};
    }
    out[input] = digest;
  }
  return out;
}

// The calls behind a passing run's hashes, kept beside the test program (not committed: the record
// holds only hashes), so that a later failing run can name the first call and field that changed.
fs::path keptCallsFile() { return fs::read_symlink("/proc/self/exe").parent_path() / "corpus_host_calls.kept.txt"; }

void keepCalls(const std::map<std::string, CallsDigest>& replayed) {
  std::ofstream out(keptCallsFile());
  for (const auto& [input, digest] : replayed)
    out << fmt::format("== {} {} {:016x}\n", input, digest.calls, digest.hash) << digest.text;
}

// The kept calls of one input, if they are the ones with the recorded hash.
std::optional<std::string> keptCalls(const std::string& input, std::uint64_t recordedHash) {
  std::ifstream in(keptCallsFile());
  const std::string header = "== " + input + " ";
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(header, 0) != 0) continue;
    if (!line.ends_with(fmt::format(" {:016x}", recordedHash))) return std::nullopt;
    std::string text;
    while (std::getline(in, line) && line.rfind("== ", 0) != 0) text += line + '\n';
    return text;
  }
  return std::nullopt;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The first input whose calls differ, told call by call where the calls behind the record were kept.
std::string differenceOf(const std::string& input, const CallsDigest& now, const RecordedDigest& recorded) {
  std::string text = fmt::format("{}: {} calls, hash {:016x}; recorded {} calls, hash {:016x}\n", input, now.calls,
                                 now.hash, recorded.calls, recorded.hash);
  if (const auto kept = keptCalls(input, recorded.hash))
    return text + test_support::firstDifference(linesOf(*kept), linesOf(now.text));
  const auto lines = linesOf(now.text);
  text += fmt::format(
      "the recorded calls themselves were not kept ({} holds them after a passing run); the first of "
      "the {} calls now:\n",
      keptCallsFile().string(), lines.size());
  for (std::size_t i = 0; i < lines.size() && i < 8; ++i) text += "  " + lines[i] + '\n';
  return text;
}

TEST(CorpusCallsTest, EveryInputMakesTheRecordedCalls) {
  const auto replayed = replayCorpora();
  ASSERT_FALSE(replayed.empty());

  if (std::getenv("SPINDREL_WRITE_CORPUS_CALLS") != nullptr) {
    std::ofstream out(kRecordFile);
    out << "# Host calls per fuzz corpus input: <target>/<input> <number of calls> <FNV-1a 64 of their text>.\n"
           "# Written by corpus_calls_test with SPINDREL_WRITE_CORPUS_CALLS=1.\n";
    for (const auto& [input, digest] : replayed)
      out << fmt::format("{} {} {:016x}\n", input, digest.calls, digest.hash);
    ASSERT_TRUE(out.good()) << kRecordFile.string() << ": cannot write";
    keepCalls(replayed);
    GTEST_SKIP() << "wrote " << kRecordFile.string();
  }

  std::string error;
  const auto recorded = readRecord(error);
  ASSERT_TRUE(error.empty()) << error;
  std::vector<std::string> differing;
  std::string first;
  for (const auto& [input, digest] : replayed) {
    const auto it = recorded.find(input);
    if (it == recorded.end()) {
      ADD_FAILURE() << input << ": no recorded calls for this input (a new seed?); " << test_support::kRerecordHint;
      continue;
    }
    if (digest.calls == it->second.calls && digest.hash == it->second.hash) continue;
    if (differing.empty()) first = differenceOf(input, digest, it->second);
    differing.push_back(input);
  }
  for (const auto& [input, digest] : recorded)
    EXPECT_TRUE(replayed.count(input) == 1)
        << input << ": recorded, but no such corpus input; " << test_support::kRerecordHint;
  EXPECT_TRUE(differing.empty()) << fmt::format("{} of {} inputs make other calls than {} records", differing.size(),
                                                replayed.size(), kRecordFile.string())
                                 << (differing.size() > 1 ? fmt::format(" (the first {}, the last {})",
                                                                        differing.front(), differing.back())
                                                          : std::string())
                                 << "; the first:\n"
                                 << first << '\n'
                                 << test_support::kRerecordHint;
  if (!HasFailure()) keepCalls(replayed);
}

}  // namespace
