// Test fixture: a sandbox host with the built plugin module loaded, as the host loads it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "module_loader.h"
#include "sandbox_host.h"
#include "recorder.h"

class LoadedPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    plugin_ = sandbox::LoadedPlugin::load(sandbox::defaultModulePath(), host_, error);
    ASSERT_TRUE(plugin_) << error;
  }
  void TearDown() override { plugin_.reset(); }

  // Host calls of frame `frame` with op `op` (every op when empty).
  std::vector<sandbox::TraceJson> callsOf(int frame, const std::string& op = "") const {
    std::vector<sandbox::TraceJson> out;
    for (const auto& call : host_.recorder().calls())
      if (call["frame"] == frame && (op.empty() || call["op"] == op)) out.push_back(call);
    return out;
  }
  // The ops of frame `frame`, in call order.
  std::vector<std::string> opsOf(int frame) const {
    std::vector<std::string> out;
    for (const auto& call : callsOf(frame)) out.push_back(call["op"].get<std::string>());
    return out;
  }

  // Declared first so that it outlives the plugin.
  mutable sandbox::SandboxHost host_;
  std::unique_ptr<sandbox::LoadedPlugin> plugin_;
};
