#include "sandbox/process/crash_capture.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>
#include <unwind.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

namespace sandbox {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGILL, SIGFPE};
constexpr int kMaxFrames = 64;
// 2 KiB was seen to fail silently under the unwinder; a stack overflow needs all of this.
constexpr std::size_t kAltStackBytes = 256 * 1024;

int captureFd = -1;
alignas(16) char altStack[kAltStackBytes];

void writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n == -1 && errno != EINTR) {
      return;
    }
  }
}

// A line buffer filled without allocation, for the handler.
struct Line {
  char text[96];
  std::size_t size = 0;
  void add(const char* s) {
    while (*s != '\0' && size < sizeof text) text[size++] = *s++;
  }
  void addHex(std::uintptr_t v) {
    add("0x");
    char digits[16];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[v & 15];
      v >>= 4;
    } while (v != 0);
    while (n > 0 && size < sizeof text) text[size++] = digits[--n];
  }
  void addNumber(int v) {
    char digits[12];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (n > 0 && size < sizeof text) text[size++] = digits[--n];
  }
  void send() {
    add("\n");
    writeAll(captureFd, text, size);
  }
};

struct Walk {
  std::array<std::uintptr_t, kMaxFrames> frames;
  int count = 0;
  bool reached = false;  // past the handler's own frames, at the one the signal interrupted
  bool deeper = false;   // frames left after kMaxFrames
};

// Only the interrupted frame is marked as a signal frame (its address is exact), so the handler's
// own frames before it are skipped.
_Unwind_Reason_Code step(_Unwind_Context* context, void* data) {
  Walk& walk = *static_cast<Walk*>(data);
  int exact = 0;
  const std::uintptr_t ip = _Unwind_GetIPInfo(context, &exact);
  if (!walk.reached && exact == 0) return _URC_NO_REASON;
  walk.reached = true;
  if (ip == 0) return _URC_END_OF_STACK;
  if (walk.count == kMaxFrames) {
    walk.deeper = true;
    return _URC_END_OF_STACK;
  }
  walk.frames[static_cast<std::size_t>(walk.count++)] = ip;
  return _URC_NO_REASON;
}

// One "object" line for each loaded object that holds a frame, found without a lock.
void sendObjects(const Walk& walk) {
  const link_map* sent[16] = {};
  std::size_t sentCount = 0;
  for (int i = 0; i < walk.count; ++i) {
    dl_find_object found{};
    if (::_dl_find_object(reinterpret_cast<void*>(walk.frames[static_cast<std::size_t>(i)]), &found) != 0) continue;
    const link_map* map = found.dlfo_link_map;
    bool known = map == nullptr || sentCount == std::size(sent);
    for (std::size_t k = 0; k < sentCount && !known; ++k) known = sent[k] == map;
    if (known) continue;
    sent[sentCount++] = map;
    Line line;
    line.add("object ");
    line.addHex(map->l_addr);
    line.add(" ");
    writeAll(captureFd, line.text, line.size);
    const char* name = map->l_name != nullptr ? map->l_name : "";
    writeAll(captureFd, name, std::strlen(name));
    writeAll(captureFd, "\n", 1);
  }
}

void onSignal(int signal, siginfo_t* info, void*) {
  const int savedErrno = errno;
  Walk walk;
  _Unwind_Backtrace(step, &walk);
  Line head;
  head.add(signal == kHangCaptureSignal ? "hang " : "fault ");
  head.addNumber(signal);
  head.add(" ");
  head.addHex(reinterpret_cast<std::uintptr_t>(info->si_addr));
  head.send();
  for (int i = 0; i < walk.count; ++i) {
    Line frame;
    frame.add("frame ");
    frame.addHex(walk.frames[static_cast<std::size_t>(i)]);
    frame.send();
  }
  sendObjects(walk);
  if (walk.deeper) writeAll(captureFd, "deeper\n", 7);
  Line end;
  end.add("end");
  end.send();
  errno = savedErrno;
  // The handler was reset on entry: the signal now ends the process as it would have.
  if (signal != kHangCaptureSignal) ::raise(signal);
}

_Unwind_Reason_Code countFrame(_Unwind_Context*, void*) { return _URC_NO_REASON; }

std::uintptr_t hexValue(std::string_view text) {
  if (text.starts_with("0x")) text.remove_prefix(2);
  std::uintptr_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return value;
}

}  // namespace

void installCrashCapture(int fd) {
  captureFd = fd;
  // The unwinder loads and caches what it needs now, not inside a handler.
  _Unwind_Backtrace(countFrame, nullptr);
  stack_t alt{};
  alt.ss_sp = altStack;
  alt.ss_size = sizeof altStack;
  ::sigaltstack(&alt, nullptr);
  struct sigaction action {};
  action.sa_sigaction = onSignal;
  sigemptyset(&action.sa_mask);
  // A second fault inside the handler ends the process by its default action.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
  for (const int signal : kFatalSignals) ::sigaction(signal, &action, nullptr);
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  ::sigaction(kHangCaptureSignal, &action, nullptr);
}

std::optional<CapturedStack> parseCrashReport(std::string_view text) {
  std::optional<CapturedStack> last;
  std::optional<CapturedStack> open;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    if (newline == std::string_view::npos) break;  // a line still being written
    std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline + 1);
    const std::size_t space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    const std::string_view rest = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
    const std::size_t gap = rest.find(' ');
    if (word == "fault" || word == "hang") {
      open = CapturedStack{};
      open->hang = word == "hang";
      std::from_chars(rest.data(), rest.data() + rest.size(), open->signal);
      if (gap != std::string_view::npos) open->faultAddress = hexValue(rest.substr(gap + 1));
    } else if (!open) {
      continue;
    } else if (word == "frame") {
      open->frames.push_back(hexValue(rest));
    } else if (word == "deeper") {
      open->deeper = true;
    } else if (word == "object" && gap != std::string_view::npos) {
      open->objects.push_back({hexValue(rest.substr(0, gap)), std::string(rest.substr(gap + 1))});
    } else if (word == "end") {
      last = std::move(open);
      open.reset();
    }
  }
  return last;
}

std::optional<std::uintptr_t> baseOf(const CapturedStack& stack, const std::string& modulePath) {
  std::error_code error;
  const auto wanted = std::filesystem::weakly_canonical(modulePath, error);
  for (const LoadedObject& object : stack.objects)
    if (!object.path.empty() && std::filesystem::weakly_canonical(object.path, error) == wanted) return object.base;
  return std::nullopt;
}

}  // namespace sandbox
