// The module boundary: descriptor, factory and teardown, and the order of module teardown.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "sandbox/core/module_loader.h"
#include "sandbox/core/sandbox_host.h"

namespace {

using BakkesMod::Plugin::BakkesModPlugin;
using PluginRef = std::shared_ptr<BakkesModPlugin>;

class PluginModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = sandbox::ModuleLibrary::open(sandbox::defaultModulePath());
    ASSERT_TRUE(opened) << opened.error();
    library_ = std::move(*opened);
    exports_ = static_cast<const BakkesMod::Plugin::PluginInfo*>(library_->symbol("exports"));
    ASSERT_NE(exports_, nullptr);
  }
  // Drawables hold module code: the host forgets them before the module goes.
  void TearDown() override {
    host_.clearDrawables();
    library_.reset();
  }

  PluginRef* getPlugin() const { return reinterpret_cast<PluginRef*>(exports_->initializeFunc()); }

  // Fills the references and runs onLoad, as a host does.
  void loadInto(BakkesModPlugin* plugin) {
    plugin->cvarManager = host_.makeCvarManager();
    plugin->gameWrapper = host_.makeGameWrapper();
    plugin->onLoad();
  }

  // The release records ("~GameWrapper", "~CVarManagerWrapper"), in order, as (op, manager users):
  // the manager's users are those left when the game reference went, -1 for the manager's own release.
  std::vector<std::pair<std::string, long>> releases() const {
    std::vector<std::pair<std::string, long>> out;
    for (const auto& record : host_.calls()) {
      if (const auto* game = sandbox::callAs<sandbox::GameWrapperReleased>(record))
        out.emplace_back(game->kOp, game->cvarManagerUseCount);
      if (const auto* manager = sandbox::callAs<sandbox::CvarManagerReleased>(record))
        out.emplace_back(manager->kOp, -1);
    }
    return out;
  }

  sandbox::SandboxHost host_;
  std::unique_ptr<sandbox::ModuleLibrary> library_;
  const BakkesMod::Plugin::PluginInfo* exports_ = nullptr;
};

TEST_F(PluginModuleTest, DescriptorFields) {
  EXPECT_EQ(exports_->apiBuildVersion, 95);
  const std::string file = exports_->fileName;
  EXPECT_TRUE(file.ends_with("/spindrel/spindrel.cpp") || file.ends_with("\\spindrel\\spindrel.cpp")) << file;
  EXPECT_EQ(std::string(exports_->className), "spindrel");
  EXPECT_EQ(std::string(exports_->pluginName), "Quendra");
  EXPECT_EQ(std::string(exports_->pluginVersion), "2.0.0.416");
  EXPECT_EQ(exports_->pluginType, 1UL);
  EXPECT_EQ(reinterpret_cast<void*>(exports_->initializeFunc), library_->symbol("getPlugin"));
  EXPECT_EQ(reinterpret_cast<void*>(exports_->delFunc), library_->symbol("deleteMe"));
}

TEST_F(PluginModuleTest, OnlyTheBoundaryIsExported) {
  for (const char* hidden : {"pluginInstance", "sharedCvarManager", "_ZN5ImGui15SetCurrentContextEP12ImGuiContext",
                             "_ZN8spindrel6onLoadEv"}) {
    SCOPED_TRACE(hidden);
    EXPECT_EQ(library_->symbol(hidden), nullptr);
  }
}

TEST_F(PluginModuleTest, GetPluginTwiceGivesOneObject) {
  PluginRef* first = getPlugin();
  PluginRef* second = getPlugin();
  EXPECT_EQ(first, second);
  ASSERT_TRUE(*first);
  EXPECT_EQ(first->use_count(), 1);
  EXPECT_EQ((*first)->cvarManager, nullptr);
  EXPECT_EQ((*first)->gameWrapper, nullptr);
  // The settings-window side is part of the same object.
  EXPECT_NE(dynamic_cast<BakkesMod::Plugin::PluginSettingsWindow*>(first->get()), nullptr);
  exports_->delFunc();
}

TEST_F(PluginModuleTest, DeleteMeWithoutObjectOrTwiceDoesNothing) {
  exports_->delFunc();
  PluginRef* ref = getPlugin();
  exports_->delFunc();
  EXPECT_FALSE(*ref);
  exports_->delFunc();
  EXPECT_FALSE(*ref);
}

TEST_F(PluginModuleTest, GetPluginAfterDeleteMeMakesAFreshObject) {
  PluginRef* ref = getPlugin();
  loadInto(ref->get());
  exports_->delFunc();
  EXPECT_FALSE(*ref);
  PluginRef* again = getPlugin();
  EXPECT_EQ(again, ref);
  ASSERT_TRUE(*again);
  EXPECT_EQ((*again)->cvarManager, nullptr);
  EXPECT_EQ((*again)->gameWrapper, nullptr);
  exports_->delFunc();
}

TEST_F(PluginModuleTest, DeleteMeDestroysTheObjectAndTeardownReleasesTheManager) {
  loadInto(getPlugin()->get());
  host_.clearDrawables();
  EXPECT_EQ(host_.cvarManagerUseCount(), 2);  // the object's reference and sharedCvarManager
  exports_->delFunc();
  auto after = releases();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].first, "~GameWrapper");
  EXPECT_EQ(after[0].second, 2);              // the object let go of the game first
  EXPECT_EQ(host_.cvarManagerUseCount(), 1);  // sharedCvarManager still holds the manager
  library_->close();
  after = releases();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[1].first, "~CVarManagerWrapper");
  EXPECT_EQ(host_.cvarManagerUseCount(), 0);
}

TEST_F(PluginModuleTest, TeardownWithoutDeleteMeReleasesTheManagerReferenceFirst) {
  loadInto(getPlugin()->get());
  host_.clearDrawables();
  library_->close();
  const auto after = releases();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].first, "~GameWrapper");
  // When the object went, sharedCvarManager had already let go: only the object's reference was left.
  EXPECT_EQ(after[0].second, 1);
  EXPECT_EQ(after[1].first, "~CVarManagerWrapper");
}

}  // namespace
