// One end of the socket between a command and its plugin host process, used by both: whole messages
// (a u32 length, then the body) moved with a timeout that restarts whenever bytes move.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace sandbox {

// How a transfer went.
struct Transfer {
  enum Kind { Done, Ended, Hung, Stopped, Malformed, OverLimit };
  Transfer(Kind k = Done, int stopSignal = 0, std::string malformed = {})
      : kind(k), signal(stopSignal), why(std::move(malformed)) {}
  Kind kind;
  int signal;       // Stopped: the signal that asked the command to stop
  std::string why;  // Malformed: what is wrong with the length field
};

// What a transfer waits for besides the socket.
struct ChannelWait {
  std::chrono::milliseconds timeout{-1};  // no progress for this long is a hang; negative: none
  int peerExited = -1;                    // a pidfd: readable once the other end's process has exited
  std::function<int()> stopRequested;     // asked when a wait is interrupted; non-zero: stop
  std::function<bool()> overLimit;        // asked every 100 ms of a wait; true: OverLimit
};

class MessageChannel {
 public:
  MessageChannel() = default;
  explicit MessageChannel(int fd);  // owns `fd`, made non-blocking
  MessageChannel(MessageChannel&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  MessageChannel& operator=(MessageChannel&& other) noexcept;
  ~MessageChannel() { close(); }

  bool isOpen() const { return fd_ >= 0; }
  void close();
  // Writes `bytes`, whole messages.
  Transfer send(std::string_view bytes, const ChannelWait& wait);
  // Reads one message into `body` (what follows its length field).
  Transfer receive(std::string& body, const ChannelWait& wait);

 private:
  int fd_ = -1;
};

}  // namespace sandbox
