/*
 * Assembles the shared state: settings and history are loaded from the data directory and moved
 * into their slots, while the reload queue is split between the state, which keeps the sender, and
 * the re-read task, which gets the receiver.
 */
#include "app/app_state.hpp"

#include "app/current_document.hpp"
#include "settings/history_store.hpp"
#include "settings/settings_store.hpp"

namespace sorvel {

AppState::AppState(std::string token_, std::filesystem::path data_dir_, ReloadQueue::Sender reload_sender,
                   Settings settings_, History history_)
    : token(std::move(token_)),
      data_dir(std::move(data_dir_)),
      reload_requests(std::move(reload_sender)),
      settings(std::move(settings_)),
      history(std::move(history_)) {}

std::shared_ptr<AppState> AppState::create(std::string token, std::filesystem::path data_dir,
                                           Runtime& runtime) {
  auto [sender, receiver] = ReloadQueue::make(kReloadCapacity);
  Settings settings = load_settings(data_dir);
  History history = load_history(data_dir);
  // `data_dir` is moved away here, so both loads must come before.
  auto state = std::make_shared<AppState>(std::move(token), std::move(data_dir), std::move(sender),
                                          std::move(settings), std::move(history));
  spawn_reread_task(runtime, state, std::move(receiver));
  return state;
}

}  // namespace sorvel
