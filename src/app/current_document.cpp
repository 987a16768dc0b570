#include "app/current_document.hpp"

namespace sorvel {
void spawn_reread_task(Runtime&, std::shared_ptr<AppState>, ReloadQueue::Receiver) {}
}  // namespace sorvel
