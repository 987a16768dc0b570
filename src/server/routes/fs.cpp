/*
 * Serves the file operations of the page: create, rename, reveal, delete, copy and move. A shared
 * wrapper parses the body into a payload, passes the operation the currently opened folder and
 * turns its result into a response. Operations that take a path away from its place also update
 * the history, but only after they have succeeded.
 */
#include "server/routes/fs.hpp"

#include "app/app_state.hpp"
#include "app/change_history.hpp"
#include "file/file_ops.hpp"
#include "file/path_guard.hpp"
#include "server/extract.hpp"
#include "server/json_response.hpp"
#include "server/service_error.hpp"

namespace sorvel::server {

namespace fs = std::filesystem;

namespace {

struct CreatePayload {
  std::string parent, name;
  bool isDir;
  static CreatePayload from_json(const nlohmann::json& json) {
    return {required_field<std::string>(json, "parent"), required_field<std::string>(json, "name"),
            required_field<bool>(json, "isDir")};
  }
};

// Shared by reveal and delete, which need nothing but the path.
struct PathPayload {
  std::string path;
  static PathPayload from_json(const nlohmann::json& json) {
    return {required_field<std::string>(json, "path")};
  }
};

struct RenamePayload {
  std::string path, newName;
  static RenamePayload from_json(const nlohmann::json& json) {
    return {required_field<std::string>(json, "path"), required_field<std::string>(json, "newName")};
  }
};

// Shared by copy and move; `destDir` is the folder to put the entry into, not its new full path.
struct TransferPayload {
  std::string src, destDir;
  static TransferPayload from_json(const nlohmann::json& json) {
    return {required_field<std::string>(json, "src"), required_field<std::string>(json, "destDir")};
  }
};

// The operation's result type picks the overload. This one reports the resulting path, so that
// after a rename or move the page learns where the entry is now.
Response answer(const PathResult& result) {
  if (!result) return error_response(ServiceError::message(result.error()));
  return ok_response({{"path", display_path(*result)}});
}

// For operations with nothing to report but success: the answer is just {"ok": true}.
Response answer(const std::expected<void, std::string>& result) {
  if (!result) return error_response(ServiceError::message(result.error()));
  return ok_response();
}

// Reads the body, then runs the operation against the opened folder as it is at this moment.
template <class Payload, class Operation>
Handler operation(Operation run) {
  // `run` is captured by value because the handler lives on in the router long after this factory
  // has returned.
  return [run](Request& request, AppState& state) -> Response {
    auto payload = json_body<Payload>(request);
    if (!payload) return std::move(payload.error());
    return answer(run(state, state.opened_folder.get(), *payload));
  };
}

// A renamed or moved file or folder keeps its recent entries and reading positions. The old path
// is resolved before the operation, which takes it away.
template <class Relocate>
PathResult relocate(AppState& state, const fs::path& source, Relocate run) {
  // If the old path cannot be resolved, the operation still runs and reports its own outcome; only
  // the history update is left out.
  auto from = canonical_path(source);
  auto result = run();
  if (result && from)
    change_history_or_warn(state, [&](History& history) { follow_moved_path(history, *from, *result); });
  // The operation's result is returned whatever became of the history update, since the entry has
  // already moved on disk.
  return result;
}

}  // namespace

// Each route runs on the blocking pool because the operations work on files. Those that ignore the
// AppState argument leave the history as it is.
void add_fs_routes(Router& router) {
  router.add(Method::post, "/api/fs/create",
             operation<CreatePayload>([](AppState&, const OpenedFolder& opened, const CreatePayload& p) {
               return create_entry(opened, p.parent, p.name, p.isDir);
             }),
             Access::guarded, Runs::blocking_pool);
  router.add(Method::post, "/api/fs/rename",
             operation<RenamePayload>([](AppState& state, const OpenedFolder& opened, const RenamePayload& p) {
               return relocate(state, p.path, [&] { return rename_entry(opened, p.path, p.newName); });
             }),
             Access::guarded, Runs::blocking_pool);
  router.add(Method::post, "/api/fs/reveal",
             operation<PathPayload>([](AppState&, const OpenedFolder& opened, const PathPayload& p) {
               return reveal_entry(opened, p.path);
             }),
             Access::guarded, Runs::blocking_pool);
  router.add(Method::post, "/api/fs/delete",
             operation<PathPayload>([](AppState& state, const OpenedFolder& opened, const PathPayload& p) {
               // Resolved before the entry goes to the trash, as the path can no longer be
               // resolved afterwards; the history forgets it only if trashing succeeded.
               auto trashed = canonical_path(p.path);
               auto result = trash_entry(opened, p.path);
               if (result && trashed)
                 change_history_or_warn(state, [&](History& history) { forget_trashed_path(history, *trashed); });
               return result;
             }),
             Access::guarded, Runs::blocking_pool);
  // The source stays where it is, so its history entries remain valid and need no update.
  router.add(Method::post, "/api/fs/copy",
             operation<TransferPayload>([](AppState&, const OpenedFolder& opened, const TransferPayload& p) {
               return copy_entry(opened, p.src, p.destDir);
             }),
             Access::guarded, Runs::blocking_pool);
  router.add(Method::post, "/api/fs/move",
             operation<TransferPayload>([](AppState& state, const OpenedFolder& opened, const TransferPayload& p) {
               return relocate(state, p.src, [&] { return move_entry(opened, p.src, p.destDir); });
             }),
             Access::guarded, Runs::blocking_pool);
}

}  // namespace sorvel::server
