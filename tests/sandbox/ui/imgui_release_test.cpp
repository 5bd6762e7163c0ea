// The release adapter: a frame that a page left unbalanced is unwound, by the library where it can
// and by hand, down to the fallback window, and the next frame runs as usual.
#include "sandbox/ui/imgui_release.h"
#include "tests/support/drawn_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Recovery = void (*)(std::vector<std::string>&);

class ImguiReleaseTest : public ::testing::Test {
 protected:
  // Gives each case a fresh current context, with no settings file and a built font atlas, so that
  // frames can begin.
  void SetUp() override {
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(320, 200);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  void TearDown() override { ImGui::DestroyContext(context_); }

  // One frame with a page window in which `page` runs, then `recover`; returns its messages.
  std::vector<std::string> frame(const std::function<void()>& page, Recovery recover) {
    // The page window is begun and never ended here, so unless page calls End itself, each frame
    // hands recover at least one open window.
    ImGui::NewFrame();
    ImGui::Begin("page");
    page();
    std::vector<std::string> messages;
    recover(messages);
    const ImGuiContext& g = *context_;
    // The stacks are measured before Render ends the frame; one window means only the fallback
    // window that NewFrame opens.
    depthAfterRecovery_ = g.CurrentWindowStack.Size;
    colorsAfterRecovery_ = sandbox::styleColorStackSize(g);
    varsAfterRecovery_ = sandbox::styleVarStackSize(g);
    groupsAfterRecovery_ = sandbox::groupStackSize(g);
    ImGui::Render();
    return messages;
  }

  ImGuiContext* context_ = nullptr;
  // Each starts at -1 so that a frame that never measured cannot pass the checks for 0.
  int depthAfterRecovery_ = -1;
  int colorsAfterRecovery_ = -1;
  int varsAfterRecovery_ = -1;
  int groupsAfterRecovery_ = -1;
};

// One thing a page pushes and never pops, on top of the page window it also leaves open.
struct LeftOpen {
  const char* what;
  std::function<void()> page;
  const char* missingCall;  // named by one of the recovery messages
};

// The last case nests a colour inside an open child window, and its expected message names
// EndChild, not PopStyleColor.
const LeftOpen kLeftOpen[] = {
    {"style colour", [] { ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(1, 0, 0, 1)); }, "PopStyleColor"},
    {"style variable", [] { ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.5f); }, "PopStyleVar"},
    {"ID", [] { ImGui::PushID(7); }, "PopID"},
    {"group", [] { ImGui::BeginGroup(); }, "EndGroup"},
    {"child window", [] { ImGui::BeginChild(1u, ImVec2(100, 50), true); }, "EndChild"},
    {"colour inside a child window",
     [] {
       ImGui::BeginChild(2u, ImVec2(100, 50), true);
       ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0, 1, 0, 1));
     },
     "EndChild"},
};

// Passes when any single message contains the call's name as a substring.
void expectNamed(const std::vector<std::string>& messages, const char* missingCall) {
  bool named = false;
  for (const std::string& m : messages) named = named || m.find(missingCall) != std::string::npos;
  EXPECT_TRUE(named) << "no message names " << missingCall;
}

TEST_F(ImguiReleaseTest, UnwindsWhatAPageLeftOpenAndTheNextFrameRuns) {
  const struct {
    const char* name;
    Recovery recover;
  } recoveries[] = {{"this release's recovery", sandbox::recoverUnbalancedFrame},
                    {"by hand", sandbox::unwindFrameByHand}};
  // Both recoveries face every case, and after each one a balanced frame, whose page calls End
  // itself, must give no messages; this shows the repair left the context usable.
  for (const auto& recovery : recoveries) {
    for (const LeftOpen& c : kLeftOpen) {
      SCOPED_TRACE(std::string(recovery.name) + ": " + c.what);
      const auto messages = frame(c.page, recovery.recover);
      EXPECT_EQ(depthAfterRecovery_, 1) << "only the fallback window stays open";
      EXPECT_EQ(colorsAfterRecovery_, 0);
      EXPECT_EQ(varsAfterRecovery_, 0);
      EXPECT_EQ(groupsAfterRecovery_, 0);
      expectNamed(messages, c.missingCall);
      // A balanced frame needs no repair.
      EXPECT_TRUE(frame([] { ImGui::End(); }, recovery.recover).empty());
    }
  }
}

// A bare context; the atlas must be built before lookup so the glyphs it returns are the
// rasterised ones.
TEST(ImguiReleaseGlyphs, ASpaceHasNoInkAndALetterHas) {
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  const ImFont* font = io.Fonts->AddFontDefault();
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  const ImFontGlyph* space = font->FindGlyphNoFallback(' ');
  const ImFontGlyph* letter = font->FindGlyphNoFallback('V');
  // A null here means the default font lacks the character, so nothing else about it could be
  // checked.
  ASSERT_NE(space, nullptr);
  ASSERT_NE(letter, nullptr);
  EXPECT_FALSE(test_support::glyphHasInk(*space));
  EXPECT_TRUE(test_support::glyphHasInk(*letter));
  ImGui::DestroyContext(context);
}

}  // namespace
