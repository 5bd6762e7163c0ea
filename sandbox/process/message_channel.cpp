#include "sandbox/process/message_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

#include "sandbox/process/plugin_messages.h"

namespace sandbox {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point deadlineAfter(std::chrono::milliseconds timeout) {
  return timeout.count() < 0 ? Clock::time_point::max() : Clock::now() + timeout;
}

// Waits for `events` on `fd`: Done when ready, or why not.
Transfer waitFor(int fd, short events, Clock::time_point deadline, const ChannelWait& wait) {
  constexpr int kLimitLook = 100;  // ms between looks at overLimit
  for (;;) {
    int ms = -1;
    if (deadline != Clock::time_point::max()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      ms = static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
    }
    const bool looks = wait.overLimit && (ms < 0 || ms > kLimitLook);
    pollfd p[2] = {{fd, events, 0}, {wait.peerExited, POLLIN, 0}};
    const int ready = ::poll(p, wait.peerExited >= 0 ? 2 : 1, looks ? kLimitLook : ms);
    // What the other end wrote before it exited is read first.
    if (ready > 0) return p[0].revents != 0 ? Transfer{} : Transfer{Transfer::Ended};
    if (wait.overLimit && wait.overLimit()) return {Transfer::OverLimit};
    if (ready == 0 && looks) continue;
    if (ready == 0) return {Transfer::Hung};
    if (errno != EINTR) return {};  // the read or write that follows says what is wrong
    if (wait.stopRequested)
      if (const int signal = wait.stopRequested(); signal != 0) return {Transfer::Stopped, signal};
  }
}

// Moves `size` bytes through `step` (a send or a recv of the rest from an offset); the deadline
// restarts whenever bytes move.
template <typename Step>
Transfer pump(int fd, short events, std::size_t size, const ChannelWait& wait, Clock::time_point& deadline, Step step) {
  for (std::size_t moved = 0; moved < size;) {
    const ssize_t n = step(moved, size - moved);
    if (n > 0) {
      moved += static_cast<std::size_t>(n);
      deadline = deadlineAfter(wait.timeout);
    } else if (n == -1 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (Transfer waited = waitFor(fd, events, deadline, wait); waited.kind != Transfer::Done) return waited;
    } else if (n == 0 || errno != EINTR) {
      return {Transfer::Ended};  // the end of the stream, EPIPE, ECONNRESET: the other end has gone
    }
  }
  return {};
}

}  // namespace

MessageChannel::MessageChannel(int fd) : fd_(fd) { ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK); }

MessageChannel& MessageChannel::operator=(MessageChannel&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void MessageChannel::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Transfer MessageChannel::send(std::string_view bytes, const ChannelWait& wait) {
  auto deadline = deadlineAfter(wait.timeout);
  return pump(fd_, POLLOUT, bytes.size(), wait, deadline,
              [&](std::size_t at, std::size_t n) { return ::send(fd_, bytes.data() + at, n, MSG_NOSIGNAL); });
}

Transfer MessageChannel::receive(std::string& body, const ChannelWait& wait) {
  auto deadline = deadlineAfter(wait.timeout);
  unsigned char header[kMessageHeaderBytes];
  Transfer got = pump(fd_, POLLIN, sizeof header, wait, deadline,
                      [&](std::size_t at, std::size_t n) { return ::recv(fd_, header + at, n, 0); });
  if (got.kind != Transfer::Done) return got;
  auto length = messageLength(header);
  if (!length) return {Transfer::Malformed, 0, length.error()};
  body.resize(*length);
  return pump(fd_, POLLIN, body.size(), wait, deadline,
              [&](std::size_t at, std::size_t n) { return ::recv(fd_, body.data() + at, n, 0); });
}

}  // namespace sandbox
