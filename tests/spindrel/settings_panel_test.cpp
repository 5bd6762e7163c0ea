// The settings panel through the loaded module, in a real ImGui context driven by mouse input:
// layout, the 22 bindings, writes only on change, colour scaling, slider ranges, context switches
// and balanced stacks.
#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/loaded_plugin_fixture.h"
#include "tests/support/page_driver.h"

namespace {

using sandbox::ScreenPoint;
using test_support::DrawnText;
using test_support::ScreenRect;
using SettingsWindow = test_support::PageDriver;
using Rgba = std::array<float, 4>;

// Selects the read op a binding's variable is expected to use (through readOp), and lets tests
// pick rows by widget type; the check-box test clicks only Switch rows.
enum class Kind { Switch, Integer, Colour };

// One widget of the page: label is the text the tests find it by, name is the console variable it
// reads and writes, and box is resolved to a window name by box().
struct Binding {
  const char* label;
  const char* name;
  Kind kind;
  unsigned box;  // child window id; 0 for the page's own window
};

// Every widget of the page, in the order of one pass.
const Binding kBindings[] = {
    {"Arrow 2 Enabled", "qdr_ar2_enabled", Kind::Switch, 1},
    {"Line Color1", "qdr_ar2_l", Kind::Colour, 1},
    {"Line 2 width", "qdr_ar2_l_thickness", Kind::Integer, 1},
    {"Tip Color1", "qdr_ar2_t", Kind::Colour, 1},
    {"Tip 2 width", "qdr_ar2_t_thickness", Kind::Integer, 1},
    {"extend Arrow 2", "qdr_arr2_extendL", Kind::Switch, 1},
    {"Arrow 1 Enabled", "qdr_ar1_enabled", Kind::Switch, 2},
    {"Line Color2", "qdr_ar1_l", Kind::Colour, 2},
    {"Line 1 width", "qdr_ar1_l_thickness", Kind::Integer, 2},
    {"Tip Color2", "qdr_ar1_t", Kind::Colour, 2},
    {"Tip 1 width", "qdr_ar1_t_thickness", Kind::Integer, 2},
    {"extend Arrow 1", "qdr_arr1_extendL", Kind::Switch, 2},
    {"switch Airroll Direction", "qdr_arr1_swtchAxisDir", Kind::Switch, 2},
    {"Highlighter", "qdr_highlighter", Kind::Switch, 0},
    {"enable segment line", "qdr_segmentlineenabled", Kind::Switch, 3},
    {"enable segment", "qdr_segmentenabled", Kind::Switch, 3},
    {"segment distance", "qdr_segmentdistance", Kind::Integer, 3},
    {"segment offset", "qdr_segmentoffset", Kind::Integer, 3},
    {"custom segment color", "qdr_segmentcustomcolor", Kind::Switch, 3},
    {"segment color", "qdr_segmentcustomcolorcolor", Kind::Colour, 3},
    {"segment line color", "qdr_segmentLinecolor", Kind::Colour, 3},
    {"mix segment line with airroll axis", "qdr_segmentMix", Kind::Switch, 3},
};

// Maps a kind to the op name the recorder logs for its read; for example, a Colour row must show
// getCvar and then getColorValue in the untouched-pass test.
const char* readOp(Kind kind) {
  switch (kind) {
    case Kind::Switch:
      return "getBoolValue";
    case Kind::Integer:
      return "getIntValue";
    case Kind::Colour:
      return "getColorValue";
  }
  // Reached only for a value outside the three enumerators; an empty op matches no recorded read,
  // so such a row could not pass.
  return "";
}

// An empty spot of the page's window, away from every widget.
constexpr ScreenPoint kEmptySpot{710, 150};

// Wraps the loaded module's settings window in a PageDriver and keeps three ImGui style metrics,
// so tests can turn a drawn label's position into the point of its check box, swatch or slider
// frame.
class SettingsPanelTest : public LoadedPluginTest {
 protected:
  void SetUp() override {
    LoadedPluginTest::SetUp();
    // If the module failed to load, plugin_ must not be dereferenced below.
    if (HasFatalFailure()) return;
    window_ = std::make_unique<SettingsWindow>(*plugin_->settingsWindow());
    // One frame runs before any test, so drawn texts and window rects already exist when tests
    // look them up.
    window_->runFrame();
    // GetStyle and GetFontSize read the current context, so the driver's context is made current
    // first.
    ImGui::SetCurrentContext(window_->context());
    const ImGuiStyle& style = ImGui::GetStyle();
    // Height of a framed widget, the font size plus padding above and below; a 13-pixel font with
    // 3 pixels of padding gives 19.
    frame_ = ImGui::GetFontSize() + style.FramePadding.y * 2;
    padY_ = style.FramePadding.y;
    inner_ = style.ItemInnerSpacing.x;
  }
  // Every test also checks that no frame it ran left a stack unbalanced; the driver is destroyed
  // before the base teardown runs.
  void TearDown() override {
    if (window_) {
      EXPECT_EQ(window_->unbalancedFrames(), 0) << "a pass left an ImGui stack unbalanced";
    }
    window_.reset();
    LoadedPluginTest::TearDown();
  }

  // Id 0 names the page's own window and any other id names a child window, matching Binding::box.
  std::string box(unsigned id) const { return id == 0 ? window_->pluginName() : window_->childWindowName(id); }

  // Optionally limited to one window; a missing text records a non-fatal failure and returns a
  // shared static empty DrawnText, so callers can read fields without a null check.
  const DrawnText& text(const std::string& label, const std::string& window = {}) const {
    static const DrawnText missing;
    const DrawnText* found = window_->findText(label, window);
    EXPECT_NE(found, nullptr) << "'" << label << "' not drawn" << (window.empty() ? "" : " in " + window);
    return found != nullptr ? *found : missing;
  }
  // Check boxes and colour edits put a frame-high square left of their label.
  ScreenPoint squareLeftOf(const std::string& label) const {
    const DrawnText& t = text(label);
    // The square ends inner_ left of the label and the label sits padY_ below the frame top; text
    // at (50, 30) with frame 19, inner 4 and padding 3 gives (36.5, 36.5).
    return {t.x - inner_ - frame_ / 2, t.y - padY_ + frame_ / 2};
  }
  // The slider frame ends inner_ left of its label; its width is not read from the page, so
  // callers pass the width the page gives it (40 or 140 here).
  ScreenRect sliderFrame(const std::string& label, float width) const {
    const DrawnText& t = text(label);
    return {t.x - inner_ - width, t.y - padY_, width, frame_};
  }

  // Returns every SetValue recorded since the recorder was last cleared, which is why tests clear
  // it right before the action they check.
  std::vector<sandbox::SetValue> writes() const { return sandbox::allCallsOf<sandbox::SetValue>(host_.calls()); }
  // A write's value, if it is of that type.
  static std::optional<int> intValue(const sandbox::SetValue& write) {
    // get_if yields null when the variant holds another type, so a write of the wrong type
    // compares as nullopt and fails.
    const int* value = std::get_if<int>(&write.value);
    return value != nullptr ? std::optional<int>(*value) : std::nullopt;
  }
  static std::optional<Rgba> colourValue(const sandbox::SetValue& write) {
    const LinearColor* c = std::get_if<LinearColor>(&write.value);
    // Channels in R, G, B, A order, so whole colours compare as arrays.
    return c != nullptr ? std::optional<Rgba>(Rgba{c->R, c->G, c->B, c->A}) : std::nullopt;
  }
  // The variable a look-up or read names, as (op, name).
  static std::pair<std::string, std::string> readOf(const sandbox::CallRecord& record) {
    return std::visit(
        [](const auto& call) -> std::pair<std::string, std::string> {
          // Checked at compile time: call types without a name member report an empty name, so
          // every record can still be compared as a pair.
          if constexpr (requires { call.name; })
            return {call.kOp, call.name};
          else
            return {call.kOp, ""};
        },
        record.call);
  }
  // Sets the raw number directly, unlike setFromText; the ASSERT only returns from this helper,
  // and the calling test goes on.
  void setStoredNumber(const char* name, float value) {
    sandbox::ConsoleVariable* var = host_.cvars().find(name);
    ASSERT_NE(var, nullptr) << name;
    var->number = value;  // past the registered limits, as an older config could leave it
  }

  // Built in SetUp over the module's settings window; shared by every helper above.
  std::unique_ptr<SettingsWindow> window_;
  // Style metrics in pixels, taken from the driver's context in SetUp; they are zero before then.
  float frame_ = 0;
  float padY_ = 0;
  float inner_ = 0;
};

TEST_F(SettingsPanelTest, UntouchedPassLooksUpAndReadsEachVariableOnceAndWritesNothing) {
  // The count is compared with the fixture's own baseline, not with zero.
  const long handlesBefore = sandbox::liveHandles(sandbox::HandleKind::CVar);
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass));
    // Tags records with the pass number, so recordsOf(pass) sees only that pass; both passes must
    // repeat the full pattern, so nothing is cached between passes.
    host_.recorder().setFrame(pass);
    window_->runFrame();
    const auto made = recordsOf(pass);
    // Two records per binding in kBindings order, a look-up and then a typed read: 22 bindings
    // give 44.
    ASSERT_EQ(made.size(), 2 * std::size(kBindings));
    for (std::size_t i = 0; i < std::size(kBindings); ++i) {
      SCOPED_TRACE(kBindings[i].name);
      EXPECT_EQ(readOf(made[2 * i]), std::make_pair(std::string("getCvar"), std::string(kBindings[i].name)));
      EXPECT_EQ(readOf(made[2 * i + 1]),
                std::make_pair(std::string(readOp(kBindings[i].kind)), std::string(kBindings[i].name)));
    }
  }
  EXPECT_TRUE(writes().empty());
  EXPECT_EQ(sandbox::liveHandles(sandbox::HandleKind::CVar), handlesBefore) << "handles kept past the pass";
}

TEST_F(SettingsPanelTest, ReadsThroughTheObjectsOwnCvarManagerReference) {
  // A second host with the same variables stands in behind the object's reference only;
  // sharedCvarManager still points at the first.
  sandbox::SandboxHost other;
  // Copies every registration, so every look-up through the swapped-in manager finds a variable.
  for (const sandbox::ConsoleVariable* var : host_.cvars().all()) other.cvars().registerCvar(var->registration);
  auto own = plugin_->plugin()->cvarManager;
  // Restored right after the frame, so later frames and teardown go through the original manager.
  plugin_->plugin()->cvarManager = other.makeCvarManager();
  host_.recorder().clear();
  window_->runFrame();
  plugin_->plugin()->cvarManager = own;

  // No call reached the first host, and the second saw one look-up per binding, 22 in all.
  EXPECT_TRUE(host_.calls().empty());
  EXPECT_EQ(sandbox::allCallsOf<sandbox::GetCvar>(other.calls()).size(), std::size(kBindings));
}

TEST_F(SettingsPanelTest, LaysOutBoxesAndWidgetsWhereThePageSays) {
  struct BoxRow {
    unsigned id;
    ScreenRect rect;
    unsigned char backgroundAlpha;  // 0-255
    const char* title;
  };
  // The alphas are the box alphas times 255, rounded: 0.15 gives 38.25, which becomes 38, and 0.25
  // gives 63.75, which becomes 64.
  const BoxRow boxes[] = {
      {1, {0, 25, 200, 200}, 38, "Rotation Axis Arrow"},  // alpha 0.15
      {2, {200, 25, 200, 200}, 38, "Airroll Axis Arrow"},
      {3, {425, 25, 275, 225}, 64, "Segment"},  // alpha 0.25
  };
  for (const BoxRow& row : boxes) {
    SCOPED_TRACE(row.title);
    const auto rect = window_->windowRect(box(row.id));
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->x, row.rect.x);
    EXPECT_EQ(rect->y, row.rect.y);
    EXPECT_EQ(rect->width, row.rect.width);
    EXPECT_EQ(rect->height, row.rect.height);
    // Its background, (0.28, 0.45, 0.70) with the box's alpha, spans the box (ImGui puts a child
    // window's background in its parent's draw list).
    const ImU32 background = IM_COL32(71, 115, 179, row.backgroundAlpha);
    // Searches every draw list for a vertex of the background colour at exactly that point;
    // finding both the top-left and the bottom-right corner shows the fill spans the box.
    const auto hasCorner = [&](float x, float y) {
      const ImDrawData& data = window_->drawData();
      for (int i = 0; i < data.CmdListsCount; ++i)
        for (const ImDrawVert& v : data.CmdLists[i]->VtxBuffer)
          if (v.col == background && v.pos.x == x && v.pos.y == y) return true;
      return false;
    };
    EXPECT_TRUE(hasCorner(row.rect.x, row.rect.y));
    EXPECT_TRUE(hasCorner(row.rect.x + row.rect.width, row.rect.y + row.rect.height));
    // The title sits in the menu bar, 10 pixels in.
    const DrawnText& title = text(row.title, box(row.id));
    EXPECT_EQ(title.x, row.rect.x + 10);
    // Menu-bar text sits one frame padding below the box top.
    EXPECT_EQ(title.y, row.rect.y + padY_);
  }

  // Where each text starts, relative to its window, from the cursor positions of the page.
  struct TextRow {
    const char* text;
    unsigned box;
    float x, y;
  };
  // Check boxes and colour edits draw their label after a frame-wide square plus the inner
  // spacing.
  const float square = frame_ + inner_;  // check box or swatch, then the label
  std::vector<TextRow> rows;
  // Both arrow boxes share one layout: box 1 carries the Arrow 2 names, and box 2 carries the
  // Arrow 1 names.
  for (unsigned id : {1u, 2u}) {
    const bool rotation = id == 1;
    rows.push_back({rotation ? "Arrow 2 Enabled" : "Arrow 1 Enabled", id, 10 + square, 25 + padY_});
    // Five identical "|" texts, 13 pixels apart, are the reason the matching below consumes each
    // candidate it uses.
    for (float y : {48.0f, 61.0f, 74.0f, 87.0f, 100.0f}) rows.push_back({"|", id, 12, y});
    rows.push_back({"V", id, 10, 113});
    rows.push_back({rotation ? "Line Color1" : "Line Color2", id, 20 + square, 48 + padY_});
    // The 40-pixel sliders start at x 20, so their labels start at 60 plus the inner spacing.
    rows.push_back({rotation ? "Line 2 width" : "Line 1 width", id, 20 + 40 + inner_, 68 + padY_});
    rows.push_back({rotation ? "Tip Color1" : "Tip Color2", id, 20 + square, 88 + padY_});
    rows.push_back({rotation ? "Tip 2 width" : "Tip 1 width", id, 20 + 40 + inner_, 108 + padY_});
    rows.push_back({rotation ? "extend Arrow 2" : "extend Arrow 1", id, 10 + square, 128 + padY_});
  }
  rows.push_back({"switch Airroll Direction", 2, 10 + square, 148 + padY_});
  rows.push_back({"Highlighter", 0, 0 + square, 230 + padY_});
  rows.push_back({"Plugin by Orlek", 0, 2, 210});
  rows.push_back({"(QDR 1.0)", 0, 342, 29});
  rows.push_back({"(QDR 2.0)", 0, 642, 29});
  // The segment box flows from below its menu bar, one frame-high row after another.
  ImGui::SetCurrentContext(window_->context());
  const ImGuiStyle& style = ImGui::GetStyle();
  const float flowX = style.WindowPadding.x;
  // Content starts below a frame-high menu bar plus the window padding.
  const float flowY = frame_ + style.WindowPadding.y;  // the menu bar is one frame high
  // Each row is one frame high and is followed by the item spacing.
  const float rowStep = frame_ + style.ItemSpacing.y;
  const char* flow[] = {
      "enable segment line",  "enable segment", "segment distance",   "segment offset",
      "custom segment color", "segment color",  "segment line color", "mix segment line with airroll axis"};
  for (int i = 0; i < 8; ++i) {
    const bool slider = i == 2 || i == 3;
    // Sliders here are 140 wide; for example, "segment distance" (i = 2) starts at flowX + 140 +
    // inner_ and flowY + 2 * rowStep + padY_.
    rows.push_back({flow[i], 3, flowX + (slider ? 140 + inner_ : square), flowY + i * rowStep + padY_});
  }

  // "|" repeats, so walk the texts of each window in drawing order.
  std::vector<const DrawnText*> unmatched;
  // Pointers into the driver's drawn texts; a matched one is set to null, so one drawn "|" cannot
  // satisfy two rows.
  for (const DrawnText& t : window_->drawnText()) unmatched.push_back(&t);
  for (const TextRow& row : rows) {
    SCOPED_TRACE(std::string(row.text) + " in " + box(row.box) + " at " + std::to_string(row.x) + ", " +
                 std::to_string(row.y));
    const auto origin = window_->windowRect(box(row.box));
    ASSERT_TRUE(origin);
    bool found = false;
    for (auto& candidate : unmatched) {
      if (candidate == nullptr || candidate->text != row.text || candidate->window != box(row.box)) continue;
      // Exact comparison in screen space: the row's offset is added to its window's origin.
      if (candidate->x != origin->x + row.x || candidate->y != origin->y + row.y) continue;
      candidate = nullptr;
      found = true;
      break;
    }
    EXPECT_TRUE(found);
  }

  // The credit line and the tags are half-transparent grey.
  for (const char* faint : {"Plugin by Orlek", "(QDR 1.0)", "(QDR 2.0)"}) {
    SCOPED_TRACE(faint);
    // 0.5 grey at 0.5 alpha gives 128 on the 8-bit scale.
    EXPECT_EQ(text(faint).rgba, (std::array<std::uint8_t, 4>{128, 128, 128, 128}));
  }
}

TEST_F(SettingsPanelTest, EveryCheckBoxWritesOneWhenTickedAndZeroWhenUnticked) {
  // Only Switch rows are clicked; each is clicked twice, so it ends as it started.
  for (const Binding& b : kBindings) {
    if (b.kind != Kind::Switch) continue;
    SCOPED_TRACE(b.label);
    const int before = sandbox::ConsoleVariables::intValue(*host_.cvars().find(b.name));
    // The expectations come from the stored value, so the test holds whatever the default is: a
    // stored 0 expects 1 and then 0.
    for (int expected : {1 - before, before}) {
      host_.recorder().clear();
      window_->click(squareLeftOf(b.label));
      const auto made = writes();
      // Exactly one write per click, for the clicked variable alone.
      ASSERT_EQ(made.size(), 1u);
      EXPECT_EQ(made[0].name, b.name);
      EXPECT_EQ(intValue(made[0]), expected);
    }
  }
}

TEST_F(SettingsPanelTest, TickingHighlighterByItsLabelWritesOneThenZero) {
  // Starts from the value the fixture loads with, which is expected to be off.
  for (int expected : {1, 0}) {
    host_.recorder().clear();
    const DrawnText& label = text("Highlighter");
    // Clicking the label's centre rather than the square; ImGui check boxes toggle from their
    // label too.
    window_->click({label.x + label.width / 2, label.y + label.height / 2});
    const auto made = writes();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].name, "qdr_highlighter");
    EXPECT_EQ(intValue(made[0]), expected);
    // Read back from the variable, so the write reached it.
    EXPECT_EQ(sandbox::ConsoleVariables::intValue(*host_.cvars().find("qdr_highlighter")), expected);
  }
}

// The editor's working colour is what a drag from its swatch carries.
TEST_F(SettingsPanelTest, ColourEditorGetsEachChannelDividedBy255) {
  struct Row {
    const char* stored;
    Rgba inEditor;
  };
  // Each channel is divided by 255: 0x66 is 102, and 102 / 255 = 0.4.
  const Row rows[] = {
      {"#FF6601", {1.0f, 0.4f, 1.0f / 255.0f, 1.0f}},
      {"(127.5, 0, 510, 51)", {0.5f, 0.0f, 2.0f, 0.2f}},  // not rounded, not clamped, alpha scaled too
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.stored);
    ASSERT_TRUE(host_.cvars().setFromText("qdr_ar2_l", row.stored));
    // One frame, so the page reads the new value before the drag starts.
    window_->runFrame();
    host_.recorder().clear();
    const ScreenPoint swatch = squareLeftOf("Line Color1");
    window_->moveMouse(swatch);
    window_->setMouseDown(true);
    window_->runFrame();
    // Moving 40 pixels with the button held starts a drag from the swatch, and its payload is the
    // editor's working colour.
    window_->moveMouse({swatch.x + 40, swatch.y + 40});
    window_->runFrame();
    const auto carried = window_->draggedColor();
    ASSERT_TRUE(carried);
    EXPECT_EQ(*carried, row.inEditor);
    // Released over an empty spot, so nothing takes the drop.
    window_->moveMouse(kEmptySpot);
    window_->runFrame();
    window_->setMouseDown(false);
    window_->runFrame();
    // A drag that changes nothing writes nothing.
    EXPECT_TRUE(writes().empty());
  }
}

// ImGui's colour drag and drop sets the editor to an exact colour; the pixel-snapped picker cannot
// reach a value of exactly 0.5 (see ColourPickerEditsAreWrittenOnThe255Scale).
TEST_F(SettingsPanelTest, ColourEditIsWrittenBackTimes255Unrounded) {
  struct Row {
    const char* label;
    const char* name;
    Rgba edited;
    Rgba written;
  };
  const Row rows[] = {
      {"Tip Color1", "qdr_ar2_t", {0.5f, 0.4f, 0.0f, 1.0f}, {127.5f, 102.0f, 0.0f, 255.0f}},
      {"segment line color", "qdr_segmentLinecolor", {0.25f, 1.5f, 0.2f, 0.2f}, {63.75f, 382.5f, 51.0f, 51.0f}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // The driver offers a swatch of this exact colour as a drag source; dropping it on the page's
    // swatch changes the edit once.
    window_->offerColor(row.edited);
    window_->runFrame();
    host_.recorder().clear();
    window_->drag(window_->offeredColorSwatch(), squareLeftOf(row.label));
    const auto made = writes();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].name, row.name);
    // Each channel times 255: 0.25 gives 63.75, and 1.5 gives 382.5.
    EXPECT_EQ(colourValue(made[0]), (Rgba{row.written[0], row.written[1], row.written[2], row.written[3]}));
  }
}

TEST_F(SettingsPanelTest, ColourPickerEditsAreWrittenOnThe255Scale) {
  // 0xFFCC00 gives (255, 204, 0).
  ASSERT_TRUE(host_.cvars().setFromText("qdr_ar1_t", "#FFCC00"));
  window_->click(squareLeftOf("Tip Color2"));
  window_->runFrame();  // a new popup shows from its second frame
  const std::string popup = window_->openPopup();
  ASSERT_FALSE(popup.empty()) << "clicking the swatch opens the picker";
  // The saturation-value square starts below the popup's label, level with the "Current" preview.
  const ScreenPoint square{text("Tip Color2", popup).x, text("Current", popup).y};
  host_.recorder().clear();
  // Past the square's top-right corner: full saturation and value, the hue kept.
  window_->drag({square.x + 50, square.y + 50}, {square.x + 600, square.y - 100});
  const auto made = writes();
  ASSERT_FALSE(made.empty());
  for (const auto& call : made) {
    EXPECT_EQ(call.name, "qdr_ar1_t");
    // value_or turns a non-colour write into zeros, failing the check rather than throwing.
    EXPECT_EQ(colourValue(call).value_or(Rgba{})[3], 255.0f);
  }
  const Rgba last = colourValue(made.back()).value_or(Rgba{});
  EXPECT_EQ(last[0], 255.0f);
  // Only near: the hue kept from 204 on 255 passes through float conversions.
  EXPECT_NEAR(last[1], 204.0f, 0.01f);
  EXPECT_EQ(last[2], 0.0f);
}

TEST_F(SettingsPanelTest, DraggingASliderStaysWithinItsRange) {
  struct Row {
    const char* label;
    const char* name;
    float width;
    int min, max;
  };
  const Row rows[] = {
      {"Line 2 width", "qdr_ar2_l_thickness", 40, 0, 10},
      {"segment distance", "qdr_segmentdistance", 140, 1, 100},
  };
  for (const Row& row : rows) {
    // 400 pixels is far beyond a 40- or 140-pixel frame, so each drag ends pinned at one end of
    // the range.
    for (const float pull : {400.0f, -400.0f}) {
      SCOPED_TRACE(std::string(row.label) + (pull > 0 ? " to the right" : " to the left"));
      const ScreenPoint centre = sliderFrame(row.label, row.width).centre();
      host_.recorder().clear();
      window_->drag(centre, {centre.x + pull, centre.y});
      const auto made = writes();
      ASSERT_FALSE(made.empty());
      for (const auto& call : made) {
        EXPECT_EQ(call.name, row.name);
        ASSERT_TRUE(intValue(call));
        EXPECT_GE(*intValue(call), row.min);
        EXPECT_LE(*intValue(call), row.max);
      }
      // The last write is the end the drag was pulled to.
      EXPECT_EQ(intValue(made.back()), pull > 0 ? row.max : row.min);
    }
  }
}

TEST_F(SettingsPanelTest, StoredValueOutsideTheSliderRangeIsShownAndNotWrittenBack) {
  struct Row {
    const char* name;
    const char* label;
    float width;
    float stored;
    const char* shown;
    unsigned box;
  };
  const Row rows[] = {
      {"qdr_segmentdistance", "segment distance", 140, 250, "250", 3},
      {"qdr_ar2_l_thickness", "Line 2 width", 40, -3, "-3", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Outside the registered limits, below or above the slider range.
    setStoredNumber(row.name, row.stored);
    host_.recorder().clear();
    window_->moveMouse(sliderFrame(row.label, row.width).centre());  // hovering is not a change
    window_->runFrame();
    window_->runFrame();
    const ScreenRect frame = sliderFrame(row.label, row.width);
    // The slider shows the stored number unclamped, inside its frame.
    const DrawnText& value = text(row.shown, box(row.box));
    EXPECT_GE(value.x, frame.x);
    EXPECT_LE(value.x + value.width, frame.x + frame.width);
    // Hovering and redrawing an out-of-range value writes nothing.
    EXPECT_TRUE(writes().empty());
  }
}

TEST_F(SettingsPanelTest, ValueTypedIntoASliderIsWrittenAsTyped) {
  struct Row {
    const char* label;
    const char* name;
    float width;
    const char* typed;
    int written;
  };
  const Row rows[] = {
      {"segment distance", "qdr_segmentdistance", 140, "250", 250},
      {"Line 2 width", "qdr_ar2_l_thickness", 40, "-3", -3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    host_.recorder().clear();
    // Ctrl-click turns an ImGui slider into a text field.
    window_->setCtrlDown(true);
    window_->click(sliderFrame(row.label, row.width).centre());
    window_->setCtrlDown(false);
    window_->typeAndEnter(row.typed);
    const auto made = writes();
    ASSERT_FALSE(made.empty());
    for (const auto& call : made) {  // the field reports the edit as typed and again on Enter
      EXPECT_EQ(call.name, row.name);
      // Written as typed, even outside the slider's range.
      EXPECT_EQ(intValue(call), row.written);
    }
    // Leaves the text field before the next row.
    window_->click(kEmptySpot);
  }
}

TEST_F(SettingsPanelTest, SegmentBoxShowsAndEditsEveryWidgetWithItsSwitchesOff) {
  // Every segment switch off, including the custom colour switch.
  for (const char* name : {"qdr_segmentenabled", "qdr_segmentlineenabled", "qdr_segmentcustomcolor", "qdr_segmentMix"})
    ASSERT_TRUE(host_.cvars().setFromText(name, "0"));
  window_->runFrame();
  const auto segmentBox = window_->windowRect(box(3));
  ASSERT_TRUE(segmentBox);
  for (const Binding& b : kBindings) {
    if (b.box != 3) continue;
    SCOPED_TRACE(b.label);
    const DrawnText& label = text(b.label, box(3));
    EXPECT_LE(label.y + label.height, segmentBox->y + segmentBox->height) << "inside the box";
  }
  // Only a failure to find these texts counts; the returned values are unused.
  text("40", box(3));
  text("55", box(3));

  host_.recorder().clear();
  const ScreenPoint offset = sliderFrame("segment offset", 140).centre();
  window_->drag(offset, {offset.x + 400, offset.y});
  ASSERT_FALSE(writes().empty());
  EXPECT_EQ(writes().back().name, "qdr_segmentoffset");
  // Dragging far right pins the offset at 100, the slider's top.
  EXPECT_EQ(intValue(writes().back()), 100);

  window_->click(squareLeftOf("segment color"));
  window_->runFrame();
  EXPECT_FALSE(window_->openPopup().empty()) << "the custom colour's picker opens with the switch off";
}

TEST_F(SettingsPanelTest, EachPassDrawsIntoTheContextItWasLastGiven) {
  // A second driver over the same settings window, with a context of its own.
  SettingsWindow second(*plugin_->settingsWindow());
  // Alternates the drivers, so each pass must draw into the context it was last given rather than
  // an earlier one.
  for (SettingsWindow* w : {window_.get(), &second, window_.get()}) {
    w->runFrame();
    EXPECT_NE(w->findText("Highlighter", w->pluginName()), nullptr);
    EXPECT_NE(w->findText("Segment", w->childWindowName(3)), nullptr);
    EXPECT_TRUE(w->windowRect(w->childWindowName(1)));
  }
  // TearDown checks only window_, so the second driver's balance is checked here.
  EXPECT_EQ(second.unbalancedFrames(), 0);
}

TEST_F(SettingsPanelTest, LeavesEveryStackAsItFoundIt) {
  const auto expectBalanced = [this](const char* when) {
    SCOPED_TRACE(when);
    // The depths after the page must equal those before it, and the current window must be the
    // plugin's own.
    EXPECT_EQ(window_->depthsAfterPage(), window_->depthsBeforePage());
    EXPECT_EQ(window_->depthsAfterPage().currentWindow, window_->pluginName());
    EXPECT_TRUE(window_->recoveredErrors().empty());
  };
  window_->runFrame();
  expectBalanced("untouched");

  // Opening the picker leaves a popup open while the page is drawn.
  window_->click(squareLeftOf("Line Color2"));
  window_->runFrame();
  ASSERT_FALSE(window_->openPopup().empty());
  expectBalanced("with the colour picker open");
  // Clicking the empty spot closes the popup before the slider case.
  window_->click(kEmptySpot);
  ASSERT_TRUE(window_->openPopup().empty());

  const ScreenPoint slider = sliderFrame("segment offset", 140).centre();
  // Holding a slider keeps it the active item across frames.
  window_->moveMouse(slider);
  window_->setMouseDown(true);
  window_->runFrame();
  window_->moveMouse({slider.x + 30, slider.y});
  window_->runFrame();
  expectBalanced("while a slider is held");
  // Releases the mouse, so the held slider does not carry over into teardown.
  window_->setMouseDown(false);
  window_->runFrame();
}

using PluginNameTest = LoadedPluginTest;

TEST_F(PluginNameTest, IsSpindrelBeforeAnyContextAndAfterPasses) {
  // The name is read before any driver context exists, during a pass, and after that driver is
  // destroyed at the closing brace.
  BakkesMod::Plugin::PluginSettingsWindow* page = plugin_->settingsWindow();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetPluginName(), "spindrel");
  {
    SettingsWindow window(*page);
    window.runFrame();
    EXPECT_EQ(page->GetPluginName(), "spindrel");
  }
  EXPECT_EQ(page->GetPluginName(), "spindrel");
}

}  // namespace
