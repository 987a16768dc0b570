#pragma once
// Placeholder until the current-document work lands.
#include <memory>

#include "app/app_state.hpp"

namespace sorvel {
class Runtime;
void spawn_reread_task(Runtime& runtime, std::shared_ptr<AppState> state, ReloadQueue::Receiver receiver);
}  // namespace sorvel
