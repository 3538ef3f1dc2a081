// The settings and tables of an environment, shared by the templates it
// compiled (copy-on-write in Environment).
//   auto state = std::make_shared<EnvironmentState>();
#pragma once
#include "tazu/jinja/environment_options.hpp"
#include "tazu/jinja/function.hpp"
#include "tazu/jinja/sandbox_policy.hpp"

namespace tazu::jinja::detail {

struct EnvironmentState {
  EnvironmentOptions options;
  SandboxPolicy policy;
  FilterTable filters;
  TestTable tests;
  GlobalTable globals;
};

}  // namespace tazu::jinja::detail
