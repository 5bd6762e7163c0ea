// Load and unload hooks: the registrations, the drawable, the two log lines, a failing host.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <set>
#include <string>

#include "sandbox/render/plugin_variables.h"
#include "tests/support/loaded_plugin_fixture.h"

namespace {

// The exact console lines that onLoad and onUnload log; the load-order and unload tests compare
// them whole, so any change to the text fails both.
constexpr const char* kLoadLine = ">>>>>>>>>>>>>>>> QDR Plugin 2.0 loaded!";
constexpr const char* kUnloadLine = ">>>>>>>>>>>>>>>> QDR Plugin 2.0 unloaded!";

// Printed with every failure of a test of the registration table.
constexpr const char* kContract =
    "The registration table is the plugin's public contract: players' saved configs and the host rely on "
    "these names, defaults, descriptions and limits. If this change is intended, change the plugin's table "
    "(spindrel/settings_variables.h), the sandbox's (sandbox/render/plugin_variables.h) and kPublicNames here.";

// The names players' configs know, in registration order: written out here, so that a rename in both
// tables still fails.
constexpr const char* kPublicNames[] = {
    "qdr_active",
    "qdr_ar2_l",
    "qdr_ar2_t",
    "qdr_ar1_l",
    "qdr_ar1_t",
    "qdr_ar2_enabled",
    "qdr_ar1_enabled",
    "qdr_ar2_l_thickness",
    "qdr_ar2_t_thickness",
    "qdr_ar1_l_thickness",
    "qdr_ar1_t_thickness",
    "qdr_arr2_extendL",
    "qdr_arr1_extendL",
    "qdr_arr1_swtchAxisDir",
    "qdr_highlighter",
    "qdr_segmentenabled",
    "qdr_segmentlineenabled",
    "qdr_segmentnum",
    "qdr_segmentsize",
    "qdr_segmentdistance",
    "qdr_segmentoffset",
    "qdr_segmentcustomcolor",
    "qdr_segmentcustomcolorcolor",
    "qdr_segmentLinecolor",
    "qdr_segmentMix",
};
// 25, counted from the list above. It serves as the number of registerCvar calls at load, the size
// of the sandbox's table, and the number of variables still registered after unload.
constexpr std::size_t kRegistrations = std::size(kPublicNames);

using LoadUnloadTest = LoadedPluginTest;

// Index i pairs the i-th recorded registration with the i-th table row and kPublicNames[i], so the
// order is checked as well as the contents. The set catches a name registered twice.
TEST_F(LoadUnloadTest, RegistersThePublicNamesInOrderAsTheSandboxsTableSays) {
  SCOPED_TRACE(kContract);
  // Frame -1 selects the calls recorded at load, before any frame is drawn.
  const auto registrations = callsOf<sandbox::RegisterCvar>(-1);
  ASSERT_EQ(registrations.size(), kRegistrations);
  ASSERT_EQ(sandbox::kPluginVariables.size(), kRegistrations);
  std::set<std::string> seen;
  for (std::size_t i = 0; i < sandbox::kPluginVariables.size(); ++i) {
    const sandbox::PluginVariable& row = sandbox::kPluginVariables[i];
    const sandbox::CvarRegistration& call = registrations[i].registration;
    SCOPED_TRACE(row.name);
    EXPECT_EQ(call.name, kPublicNames[i]);
    EXPECT_EQ(call.name, row.name);
    EXPECT_EQ(call.defaultValue, row.defaultValue);
    EXPECT_EQ(call.description, row.description);
    EXPECT_TRUE(call.searchable);
    // A row has one hasLimits flag, and it must drive both hasMin and hasMax.
    EXPECT_EQ(call.hasMin, row.hasLimits);
    EXPECT_EQ(call.min, row.min);
    EXPECT_EQ(call.hasMax, row.hasLimits);
    EXPECT_EQ(call.max, row.max);
    EXPECT_TRUE(call.saveToCfg);
    EXPECT_TRUE(seen.insert(row.name).second) << "registered twice";
  }
}

TEST_F(LoadUnloadTest, LoadOrderIsVariablesThenDrawableThenLogLine) {
  const auto ops = opsOf(-1);
  // With 25 names this is 27 ops: 25 registerCvar calls, then RegisterDrawable, then the log line,
  // in that order.
  ASSERT_EQ(ops.size(), kRegistrations + 2);
  for (std::size_t i = 0; i < kRegistrations; ++i) EXPECT_EQ(ops[i], "registerCvar") << i;
  EXPECT_EQ(ops[kRegistrations], "RegisterDrawable");
  EXPECT_EQ(ops[kRegistrations + 1], "log");
  EXPECT_EQ(host_.drawableCount(), 1u);
  ASSERT_EQ(host_.consoleLog().size(), 1u);
  EXPECT_EQ(host_.consoleLog()[0], kLoadLine);
}

// Reads the defaults through the sandbox's typed readers, so a default string that parses to the
// wrong value fails here even when the raw text matches the table.
TEST_F(LoadUnloadTest, DefaultsReadAsTheOverlayExpects) {
  SCOPED_TRACE(kContract);
  auto& vars = host_.cvars();
  using sandbox::ConsoleVariables;
  namespace cvar = sandbox::cvar;
  // find's result is dereferenced unchecked; the ASSERT loop below runs first and stops the test
  // before a missing name could be dereferenced.
  auto boolOf = [&](const char* name) { return ConsoleVariables::boolValue(*vars.find(name)); };
  auto intOf = [&](const char* name) { return ConsoleVariables::intValue(*vars.find(name)); };
  for (const sandbox::PluginVariable& row : sandbox::kPluginVariables)
    ASSERT_NE(vars.find(row.name), nullptr) << row.name << " is not registered";
  EXPECT_FALSE(boolOf(cvar::kRotationArrowEnabled));
  EXPECT_FALSE(boolOf(cvar::kAirrollArrowEnabled));
  EXPECT_FALSE(boolOf(cvar::kHighlighter));
  EXPECT_TRUE(boolOf(cvar::kSegmentEnabled));
  EXPECT_TRUE(boolOf(cvar::kSegmentLineEnabled));
  EXPECT_EQ(intOf(cvar::kSegmentNum), 4);
  EXPECT_EQ(intOf(cvar::kSegmentSize), 25);
  EXPECT_EQ(intOf(cvar::kSegmentDistance), 40);
  EXPECT_EQ(intOf(cvar::kSegmentOffset), 55);
  EXPECT_FALSE(boolOf(cvar::kSegmentCustomColor));
  EXPECT_FALSE(boolOf(cvar::kSegmentMix));
  // The segment line's default colour, with each channel checked on its own: R 0, G 255, B 255, A
  // 255.
  const LinearColor line = ConsoleVariables::colorValue(*vars.find(cvar::kSegmentLineColor));
  EXPECT_EQ(line.R, 0);
  EXPECT_EQ(line.G, 255);
  EXPECT_EQ(line.B, 255);
  EXPECT_EQ(line.A, 255);
}

// onUnload is called directly. It must add exactly one call, a Log, and leave the drawable and all
// 25 variables registered.
TEST_F(LoadUnloadTest, UnloadAddsOnlyTheUnloadLine) {
  const std::size_t before = host_.calls().size();
  plugin_->plugin()->onUnload();
  const auto& calls = host_.calls();
  ASSERT_EQ(calls.size(), before + 1);
  EXPECT_NE(sandbox::callAs<sandbox::Log>(calls.back()), nullptr);
  ASSERT_EQ(host_.consoleLog().size(), 2u);
  EXPECT_EQ(host_.consoleLog()[1], kUnloadLine);
  EXPECT_EQ(host_.drawableCount(), 1u);
  EXPECT_EQ(host_.cvars().size(), kRegistrations);
}

// With freeplay off, the frame stops after its first question. A live Canvas count of 0 shows that
// the canvas handed to the drawable was released even on this early return.
TEST_F(LoadUnloadTest, TheDrawableReachesTheObjectAndReleasesItsCanvas) {
  host_.game().freeplay = false;
  host_.runFrame(0);
  // onDraw ran once: it asked whether the game is in freeplay, and nothing else.
  EXPECT_EQ(opsOf(0), std::vector<std::string>{"IsInFreeplay"});
  EXPECT_EQ(sandbox::liveHandles(sandbox::HandleKind::Canvas), 0);
}

// The tenth registration fails, and onLoad must stop right there. No drawable is registered, no
// log line is written, and the load reports BadInput with "onLoad failed" in its message.
TEST(LoadFailure, TenthRegistrationFailing) {
  sandbox::SandboxHost host;
  host.failRegistrationAt(10);
  auto plugin = sandbox::LoadedPlugin::load(sandbox::defaultModulePath(), host);
  ASSERT_FALSE(plugin);
  EXPECT_NE(plugin.error().find("onLoad failed"), std::string::npos) << plugin.error();
  EXPECT_EQ(plugin.failure().kind, sandbox::Failure::Kind::BadInput);
  // 9 variables: the registrations that succeeded before the failing tenth.
  EXPECT_EQ(host.cvars().all().size(), 9u);
  int attempts = 0;
  for (const auto& record : host.calls()) {
    EXPECT_EQ(sandbox::callAs<sandbox::RegisterDrawable>(record), nullptr);
    EXPECT_EQ(sandbox::callAs<sandbox::Log>(record), nullptr);
    attempts += sandbox::callAs<sandbox::RegisterCvar>(record) != nullptr;
  }
  // 10 attempts: the nine that succeeded and the one that failed. Any further attempt would mean
  // onLoad went on past the failure.
  EXPECT_EQ(attempts, 10);
  EXPECT_TRUE(host.consoleLog().empty());
}

// Three inputs that are not a plugin, each checked against its exact error text.
TEST(LoadFailure, ClearErrorsForWhatIsNotAPlugin) {
  sandbox::SandboxHost host;
  const auto missing = sandbox::LoadedPlugin::load("/nonexistent/spindrel.so", host);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "/nonexistent/spindrel.so: cannot open module: No such file or directory");
  // A real library that is not a plugin, by its full path.
  Dl_info libm{};
  // dladdr on the address of cos gives the path of the shared library that provides it. The cast
  // picks the double(double) overload so the address is unambiguous.
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(static_cast<double (*)(double)>(&::cos)), &libm), 0);
  const std::string libmPath = libm.dli_fname;
  const auto notPlugin = sandbox::LoadedPlugin::load(libmPath, host);
  ASSERT_FALSE(notPlugin);
  EXPECT_EQ(notPlugin.error(), libmPath + ": not a plugin module (no 'exports' descriptor)");
  // A bare name is a file in the current folder, never a library the loader would search for.
  const auto bareName = sandbox::LoadedPlugin::load("libm.so.6", host);
  ASSERT_FALSE(bareName);
  EXPECT_EQ(bareName.error(), "./libm.so.6: cannot open module: No such file or directory");
  EXPECT_EQ(bareName.failure().kind, sandbox::Failure::Kind::BadInput);
}

}  // namespace
