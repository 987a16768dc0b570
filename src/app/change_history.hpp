#pragma once
// Every change of the history is written to history.json while its lock is held, so saves never
// interleave and the file follows memory after each one.
#include <expected>
#include <functional>
#include <system_error>

#include "app/app_state.hpp"
#include "settings/history_store.hpp"

namespace sorvel {

template <class Change>
std::expected<void, std::error_code> change_history(AppState& state, Change&& change) {
  return state.history.with([&](History& history) {
    change(history);
    return save_history(state.data_dir, history);
  });
}

// For a change that rides on an action which has already succeeded: a failed save is logged and
// the change stays in memory for the next save to write.
void change_history_or_warn(AppState& state, const std::function<void(History&)>& change);

}  // namespace sorvel
