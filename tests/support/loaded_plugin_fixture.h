// Test fixture: a sandbox host with the built plugin module loaded, as the host loads it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sandbox/core/module_loader.h"
#include "sandbox/core/sandbox_host.h"

class LoadedPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto loaded = sandbox::LoadedPlugin::load(sandbox::defaultModulePath(), host_);
    ASSERT_TRUE(loaded) << loaded.error();
    plugin_ = std::move(*loaded);
  }
  void TearDown() override { plugin_.reset(); }

  // Every record of frame `frame`, in call order.
  std::vector<sandbox::CallRecord> recordsOf(int frame) const {
    std::vector<sandbox::CallRecord> out;
    for (const auto& record : host_.calls())
      if (record.frame == frame) out.push_back(record);
    return out;
  }
  // The calls of one kind made in frame `frame`, in call order.
  template <typename Call>
  std::vector<Call> callsOf(int frame) const {
    return sandbox::callsOf<Call>(host_.calls(), frame);
  }
  // The names of the calls of frame `frame`, in call order.
  std::vector<std::string> opsOf(int frame) const {
    std::vector<std::string> out;
    for (const auto& record : recordsOf(frame)) out.push_back(sandbox::opName(record.call));
    return out;
  }

  // Declared first so that it outlives the plugin.
  sandbox::SandboxHost host_;
  std::unique_ptr<sandbox::LoadedPlugin> plugin_;
};
