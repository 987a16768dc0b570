/*
 * Passes a history change on to change_history and turns a failed save into a logged warning, so
 * the caller gets no error.
 */
#include "app/change_history.hpp"

#include "util/log.hpp"

namespace sorvel {

void change_history_or_warn(AppState& state, const std::function<void(History&)>& change) {
  auto saved = change_history(state, change);
  if (!saved)
    logger("sorvel::app")
        ->warn("failed to persist history path=\"{}\" error=\"{}\"", (state.data_dir / kHistoryFileName).string(),
               saved.error().message());
}

}  // namespace sorvel
