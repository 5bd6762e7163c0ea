// The sandbox's table of the plugin's variables: each row's kind agrees with its default and limits,
// a name is found only as the host knows it, and the preview's guides are its switches. (Against the module itself:
// tests/spindrel/load_unload_test.cpp.)
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "sandbox/core/console_value_text.h"
#include "sandbox/render/plugin_variables.h"
#include "sandbox/scenario/config_file.h"
#include "sandbox/scenario/scenario_runner.h"

namespace {

using sandbox::PluginValueKind;

TEST(PluginVariables, EachRowsKindAgreesWithItsDefaultAndLimits) {
  std::set<std::string> names;
  for (const sandbox::PluginVariable& row : sandbox::kPluginVariables) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(names.insert(row.name).second) << "listed twice";
    EXPECT_TRUE(sandbox::isPluginLine(row.name)) << "a config file's line for it would be passed over";
    EXPECT_NE(std::string(row.meaning), "");
    switch (row.kind) {
      case PluginValueKind::Colour:
        EXPECT_TRUE(sandbox::parseColorText(row.defaultValue)) << row.defaultValue;
        EXPECT_FALSE(row.hasLimits);
        EXPECT_EQ(row.min, 0.0f);
        EXPECT_EQ(row.max, 0.0f);
        break;
      case PluginValueKind::Switch:
        EXPECT_TRUE(row.hasLimits);
        EXPECT_EQ(row.min, 0.0f);
        EXPECT_EQ(row.max, 1.0f);
        EXPECT_TRUE(std::string(row.defaultValue) == "0" || std::string(row.defaultValue) == "1") << row.defaultValue;
        break;
      case PluginValueKind::Integer: {
        EXPECT_TRUE(row.hasLimits);
        const auto value = sandbox::parseNumberText(row.defaultValue);
        ASSERT_TRUE(value) << row.defaultValue;
        EXPECT_EQ(*value, std::floor(*value));
        EXPECT_GE(*value, row.min);
        EXPECT_LE(*value, row.max);
        EXPECT_LT(row.min, row.max);
        break;
      }
    }
  }
}

TEST(PluginVariables, NamesAreFoundExactlyAsRegistered) {
  struct Case {
    const char* name;
    const char* found;  // null: not the plugin's
  };
  const Case cases[] = {
      {"qdr_active", "qdr_active"},
      {"qdr_segmentMix", "qdr_segmentMix"},
      {"qdr_segmentLinecolor", "qdr_segmentLinecolor"},
      {"qdr_segmentlinecolor", nullptr},  // capitals are part of the name
      {"qdr_arr1_swtchAxisDir", "qdr_arr1_swtchAxisDir"},
      {"qdr_ar1_swtchAxisDir", nullptr},  // the double r is too
      {"qdr_ar2_l ", nullptr},
      {"qdr_", nullptr},
      {"", nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const sandbox::PluginVariable* row = sandbox::findPluginVariable(k.name);
    if (k.found == nullptr) {
      EXPECT_EQ(row, nullptr);
    } else {
      ASSERT_NE(row, nullptr);
      EXPECT_STREQ(row->name, k.found);
    }
  }
}

// The preview's guides are switches the plugin registers, each turned on by its own console line.
TEST(PluginVariables, ThePreviewsGuidesAreThePluginsSwitches) {
  for (const char* name : sandbox::kPreviewGuides) {
    SCOPED_TRACE(name);
    const sandbox::PluginVariable* row = sandbox::findPluginVariable(name);
    ASSERT_NE(row, nullptr) << "not one of the plugin's variables";
    EXPECT_EQ(row->kind, sandbox::PluginValueKind::Switch);
    EXPECT_EQ(sandbox::previewGuideLine(name), std::string(name) + " 1");
  }
}

}  // namespace
