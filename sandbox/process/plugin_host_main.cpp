// spindrel-plugin-host: the game's side of the plugin host process, holding the sandbox host, the
// module and the settings window, and answering the command's requests one at a time.
// Usage (the command starts it): spindrel-plugin-host --channel FD --parent PID [--crash-report FD]
#include <fcntl.h>
#include <imgui.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cfloat>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "sandbox/core/module_loader.h"
#include "sandbox/core/sandbox_host.h"
#include "sandbox/core/shown_text.h"
#include "sandbox/process/call_journal.h"
#include "sandbox/process/crash_capture.h"
#include "sandbox/process/message_channel.h"
#include "sandbox/process/plugin_messages.h"
#include "sandbox/ui/settings_window.h"

// In a sanitizer build, a crash in plugin code ends this process by its signal, as in any other
// build, rather than in the sanitizer's report and exit code: the command names the signal.
extern "C" const char* __asan_default_options() {
  return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0";
}

namespace sandbox {
namespace {

// ImGui keys that a page frame holds down sit at this offset in the key-down table; Enter keeps the
// settings window's own index.
constexpr int kPageKeyBase = 256;
static_assert(kPageKeyBase + ImGuiKey_COUNT <= static_cast<int>(sizeof(ImGuiIO::KeysDown) / sizeof(bool)),
              "the page's keys fit after the settings window's own in the key-down table");

// What one ImGui frame drew, as plain records, positions relative to the display's corner.
PageFrame pageFrameOf(const ImDrawData& data) {
  PageFrame out;
  out.displayWidth = data.DisplaySize.x;
  out.displayHeight = data.DisplaySize.y;
  const ImVec2 origin = data.DisplayPos;
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList& in = *data.CmdLists[n];
    PageDrawList& list = out.lists.emplace_back();
    list.vertices.reserve(static_cast<std::size_t>(in.VtxBuffer.Size));
    for (const ImDrawVert& v : in.VtxBuffer)
      list.vertices.push_back(PageVertex{v.pos.x - origin.x, v.pos.y - origin.y, v.uv.x, v.uv.y, v.col});
    list.indices.assign(in.IdxBuffer.begin(), in.IdxBuffer.end());
    for (const ImDrawCmd& cmd : in.CmdBuffer) {
      if (cmd.UserCallback != nullptr) continue;  // no callbacks on a settings page
      list.commands.push_back(PageCommand{cmd.ClipRect.x - origin.x, cmd.ClipRect.y - origin.y,
                                          cmd.ClipRect.z - origin.x, cmd.ClipRect.w - origin.y, cmd.IdxOffset,
                                          cmd.ElemCount, cmd.VtxOffset, cmd.TextureId != nullptr});
    }
  }
  return out;
}

class PluginHost {
 public:
  // With a journal, each record is also written to it as it is made (call_journal.h).
  PluginHost(int fd, CallJournal journal) : channel_(fd), journal_(std::move(journal)) {
    host_.setLogKept(false);
    if (journal_.isOpen())
      host_.recorder().setSink([this](const CallRecord& record) {
        PluginAnswer one;
        one.kind = MessageKind::FrameAnswer;
        one.records.push_back(record);
        journal_.append(encodeAnswer(one));
        journaled_.push_back(record);
      });
  }

  // Answers requests until the command closes the socket; the process's exit code.
  int serve() {
    for (;;) {
      std::string body;
      const Transfer got = channel_.receive(body, {});
      if (got.kind == Transfer::Malformed) return refuse(got.why);
      if (got.kind != Transfer::Done) return 0;  // the command is done
      auto request = decodeRequest(body);
      if (!request) return refuse(request.error());
      PluginAnswer answer;
      answer.kind = answerTo(kindOf(*request));
      journal_.clear();
      std::visit([&](auto& r) { handle(r, answer); }, *request);
      if (answer.kind != MessageKind::HelloAnswer) finishAnswer(answer);
      if (channel_.send(encodeAnswer(answer), {}).kind != Transfer::Done) return 0;
    }
  }

 private:
  static int refuse(const std::string& why) {
    std::fprintf(stderr, "spindrel-plugin-host: a malformed request: %s\n", why.c_str());
    return 2;
  }

  void handle(const HelloRequest&, PluginAnswer&) {}

  void handle(const LoadRequest& r, PluginAnswer& answer) {
    if (plugin_) {
      answer.failure = Failure::badInput("a plugin is loaded already");
      return;
    }
    // Every line of the loader and the plugin's hooks names the file the author built.
    shown_ = printableText(r.shownPath.empty() ? r.path : r.shownPath);
    auto loaded = LoadedPlugin::load(ModuleSource{r.path, r.shownPath, r.checked}, host_);
    if (!loaded) {
      answer.failure = loaded.failure();
      return;
    }
    plugin_ = std::move(*loaded);
    host_.setModuleName(shown_);
    answer.loaded = LoadedModule{plugin_->descriptor(), plugin_->settingsWindow() != nullptr};
  }

  void handle(const ConsoleLineRequest& r, PluginAnswer& answer) {
    if (auto done = host_.cvars().runConsoleLine(r.line); !done) answer.failure = done.failure();
  }

  void handle(const SetValueRequest& r, PluginAnswer& answer) {
    if (auto done = host_.cvars().setFromText(r.name, r.value); !done) answer.failure = done.failure();
  }

  void handle(const FrameRequest& r, PluginAnswer& answer) {
    host_.game() = r.state;
    host_.runFrame(r.index);
    if (host_.pluginFault()) answer.failure = host_.pluginFault();
  }

  void handle(const PageRequest& r, PluginAnswer& answer) {
    if (!plugin_) {
      answer.failure = Failure::badInput("no plugin is loaded");
      return;
    }
    BakkesMod::Plugin::PluginSettingsWindow* page = plugin_->settingsWindow();
    if (page == nullptr) {
      answer.failure =
          Failure::badInput("the plugin '" + printableText(plugin_->descriptor().className) + "' has no settings page");
      return;
    }
    if (!window_) {
      window_ = std::make_unique<SettingsWindow>(*page);
      ImGui::SetCurrentContext(window_->context());
      for (int key = 0; key < ImGuiKey_COUNT; ++key)
        if (key != ImGuiKey_Enter) ImGui::GetIO().KeyMap[key] = kPageKeyBase + key;
    }
    applyInput(r.input);
    window_->runFrame();
    if (const auto& fault = window_->pluginFault()) {
      answer.failure = Failure::badInput(shown_ + ": " + fault->message);
      return;
    }
    ImGui::SetCurrentContext(window_->context());
    PageFrame frame = pageFrameOf(window_->drawData());
    frame.wantsText = ImGui::GetIO().WantTextInput;
    if (!atlasSent_) {
      unsigned char* pixels = nullptr;
      PageAtlas atlas;
      ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &atlas.width, &atlas.height);
      atlas.rgba.assign(pixels, pixels + static_cast<std::size_t>(atlas.width) * atlas.height * 4);
      frame.atlas = std::move(atlas);
      atlasSent_ = true;
    }
    answer.page = std::move(frame);
  }

  void handle(const UnloadRequest&, PluginAnswer& answer) {
    window_.reset();  // the page lives in the module
    if (!plugin_) return;
    if (auto done = plugin_->unload(); !done) answer.failure = done.failure();
    plugin_.reset();
  }

  void applyInput(const PageInput& input) {
    const bool onPage = input.mouseX >= 0 && input.mouseY >= 0;
    window_->moveMouse(onPage ? ScreenPoint{input.mouseX, input.mouseY} : ScreenPoint{-FLT_MAX, -FLT_MAX});
    window_->setMouseDown(input.mouseDown);
    window_->setCtrlDown(input.ctrl);
    bool enter = false;
    ImGui::SetCurrentContext(window_->context());
    ImGuiIO& io = ImGui::GetIO();
    io.KeyShift = input.shift;
    io.MouseWheel = input.wheel;
    io.DeltaTime = input.seconds > 0 ? input.seconds : 1.0f / 60;
    for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeysDown[kPageKeyBase + key] = false;
    for (const int key : input.keysDown) {
      if (key == ImGuiKey_Enter)
        enter = true;
      else if (key >= 0 && key < ImGuiKey_COUNT)
        io.KeysDown[kPageKeyBase + key] = true;
    }
    window_->setEnterDown(enter);
    if (!input.text.empty()) io.AddInputCharactersUTF8(input.text.c_str());
  }

  // Every answer but hello carries the records, and the console if it changed.
  void finishAnswer(PluginAnswer& answer) {
    answer.records = journal_.isOpen() ? std::exchange(journaled_, {}) : host_.recorder().take();
    // The table goes only when it changed since the last one sent: the counts tell, without a
    // comparison of every variable each frame.
    if (host_.cvars().changes() != cvarsSent_) {
      cvarsSent_ = host_.cvars().changes();
      answer.cvars.emplace();
      for (const ConsoleVariable* var : host_.cvars().all()) answer.cvars->push_back(*var);
    }
  }

  MessageChannel channel_;
  CallJournal journal_;
  std::vector<CallRecord> journaled_;  // the records of the request so far, with a journal
  SandboxHost host_;
  std::unique_ptr<LoadedPlugin> plugin_;
  std::unique_ptr<SettingsWindow> window_;
  std::string shown_;
  bool atlasSent_ = false;
  std::uint64_t cvarsSent_ = 0;  // the console table's change count when it was last sent
};

}  // namespace
}  // namespace sandbox

int main(int argc, char** argv) {
  int fd = -1;
  int reportFd = -1;
  int journalFd = -1;
  long parent = -1;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--channel") == 0) fd = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--crash-report") == 0) reportFd = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--journal") == 0) journalFd = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--parent") == 0) parent = std::atol(argv[i + 1]);
  }
  if (fd < 0 || parent < 0) {
    std::fprintf(stderr, "spindrel-plugin-host: started by hand; a spindrel-sandbox command starts it\n");
    return 2;
  }
  // What the plugin starts (a shell, a helper) gets no copy of the channel or the report pipe.
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  if (reportFd >= 0) {
    ::fcntl(reportFd, F_SETFD, FD_CLOEXEC);
    sandbox::installCrashCapture(reportFd);
  }
  // It dies with the command (under a wrapper, parent 0: with the wrapper), even when that is killed outright.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (parent > 0 && ::getppid() != static_cast<pid_t>(parent)) return 0;
  // The kernel's out-of-memory killer takes plugin code before the command and its window.
  if (const int score = ::open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC); score >= 0) {
    if (::write(score, "1000", 4) != 4) std::fprintf(stderr, "spindrel-plugin-host: oom_score_adj not set\n");
    ::close(score);
  }
  // What plugin code prints goes to stderr, never into a command's standard output (a trace).
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  std::signal(SIGPIPE, SIG_IGN);
  sandbox::PluginHost host(fd, journalFd >= 0 ? sandbox::CallJournal::attach(journalFd) : sandbox::CallJournal());
  return host.serve();
}
