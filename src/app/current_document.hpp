#pragma once
// The one current document: opening, setting, re-reading after changes on disk, and its
// announcement to every event stream.
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/app_state.hpp"
#include "file/load_document.hpp"

namespace sorvel {

class Runtime;

// Loads the file, makes it the current document with a watcher of its own, and remembers it in
// the recent list (unless it lies inside `folder`). On a load error nothing changes.
std::expected<std::shared_ptr<const OpenDocument>, LoadError> open_document(
    AppState& state, const std::filesystem::path& path, const std::optional<std::string>& folder);

// Renders (or takes the cached rendering), gives the next version, replaces the current document
// and announces the change. Keeps the running watcher.
std::shared_ptr<const OpenDocument> set_document(AppState& state, LoadedDocument loaded);

// The current document, or null before the first open.
std::shared_ptr<const OpenDocument> current_document(const AppState& state);

// The re-read task: one for the whole run, on the blocking pool. It holds the state only weakly
// and ends when every reload sender is gone, the state is gone, or the run time stops.
void spawn_reread_task(Runtime& runtime, std::shared_ptr<AppState> state, ReloadQueue::Receiver receiver);

}  // namespace sorvel
