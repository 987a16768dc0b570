/*
 * Leaves out documents inside the given folder and records the others, changing and saving the
 * history under one lock.
 */
#include "app/record_document_opened.hpp"

#include "app/app_state.hpp"
#include "file/path_guard.hpp"
#include "settings/history_store.hpp"

namespace sorvel {

void record_document_opened(AppState& state, const std::filesystem::path& document,
                            const std::optional<std::string>& folder) {
  if (folder) {
    std::error_code ec;
    const auto canonical_folder = std::filesystem::canonical(*folder, ec);
    // A folder that cannot be resolved counts as not containing the document, which is then
    // recorded.
    if (!ec && is_same_or_inside(document, canonical_folder)) return;
  }
  state.history.with([&](History& history) {
    record_recent(history, document, "file", folder);
    (void)save_history(state.data_dir, history);
  });
}

}  // namespace sorvel
