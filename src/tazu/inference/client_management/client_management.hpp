// Client management in one include: teardown hooks and HookedClient, the
// ManagedClient interface, the caller-owned ClientManager and the
// PersistentClientMixin that gives invokers their provider clients.
//   #include "tazu/inference/client_management.hpp"
//   auto manager = std::make_shared<client_management::ClientManager>();
#pragma once
#include "tazu/inference/client_management/client_manager.hpp"
#include "tazu/inference/client_management/hooked_client.hpp"
#include "tazu/inference/client_management/managed_client.hpp"
#include "tazu/inference/client_management/persistent_client_mixin.hpp"
#include "tazu/inference/client_management/teardown_hook.hpp"
