// A stand-in for spindrel-plugin-host that speaks the message framing but loads no module, and
// misbehaves on the channel as SPINDREL_STAND_IN says:
//   "refuse-values"  refuses every console value, which a real console would have taken
//   "trickle"        writes each frame answer a byte at a time, SPINDREL_STAND_IN_PAUSE_MS apart
//   "stall"          writes the first bytes of a frame answer, then nothing more
// Its console holds one variable, qdr_segmentnum (2 to 10).
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sandbox/process/message_channel.h"
#include "sandbox/process/plugin_messages.h"

namespace {

using namespace sandbox;

void writeAll(int fd, const std::string& bytes, std::size_t piece, std::chrono::milliseconds pause) {
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    if (at > 0) std::this_thread::sleep_for(pause);
    (void)::send(fd, bytes.data() + at, std::min(piece, bytes.size() - at), MSG_NOSIGNAL);
  }
}

std::vector<ConsoleVariable> console() {
  ConsoleVariable segments;
  segments.registration = CvarRegistration{"qdr_segmentnum", "4", "ring points", true, true, 2, true, 10, true};
  segments.text = "4";
  segments.number = 4;
  return {segments};
}

}  // namespace

int main() {
  const int fd = 3;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // a stalled one never outlives its test
  const std::string mode = std::getenv("SPINDREL_STAND_IN") != nullptr ? std::getenv("SPINDREL_STAND_IN") : "";
  const char* pauseText = std::getenv("SPINDREL_STAND_IN_PAUSE_MS");
  const std::chrono::milliseconds pause(pauseText != nullptr ? std::atoi(pauseText) : 0);
  MessageChannel channel(fd);
  for (;;) {
    std::string body;
    if (channel.receive(body, {}).kind != Transfer::Done) return 0;
    const auto request = decodeRequest(body);
    if (!request) return 2;
    PluginAnswer answer;
    answer.kind = answerTo(kindOf(*request));
    if (answer.kind == MessageKind::LoadAnswer) {
      answer.loaded = LoadedModule{DescriptorCopy{95, "stand_in.cpp", "standin", "Stand-in", "1.0", 1}, false};
      answer.cvars = console();
    }
    if (answer.kind == MessageKind::SetValueAnswer && mode == "refuse-values")
      answer.failure = Failure::badInput("the stand-in refuses every value");
    const std::string bytes = encodeAnswer(answer);
    if (answer.kind != MessageKind::FrameAnswer) {
      writeAll(fd, bytes, bytes.size(), pause);
    } else if (mode == "trickle") {
      writeAll(fd, bytes, 1, pause);
    } else if (mode == "stall") {
      writeAll(fd, bytes.substr(0, kMessageHeaderBytes + 1), 1, pause);
      for (;;) ::pause();
    } else {
      writeAll(fd, bytes, bytes.size(), pause);
    }
  }
}
