#include "server/routes/fs.hpp"

#include "app/app_state.hpp"
#include "file/file_ops.hpp"
#include "file/path_guard.hpp"
#include "server/extract.hpp"
#include "server/json_response.hpp"
#include "server/service_error.hpp"

namespace sorvel::server {

namespace {

struct CreatePayload {
  std::string parent, name;
  bool isDir;
  static CreatePayload from_json(const nlohmann::json& json) {
    return {required_field<std::string>(json, "parent"), required_field<std::string>(json, "name"),
            required_field<bool>(json, "isDir")};
  }
};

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

struct TransferPayload {
  std::string src, destDir;
  static TransferPayload from_json(const nlohmann::json& json) {
    return {required_field<std::string>(json, "src"), required_field<std::string>(json, "destDir")};
  }
};

Response answer(const PathResult& result) {
  if (!result) return error_response(ServiceError::message(result.error()));
  return ok_response({{"path", display_path(*result)}});
}

Response answer(const std::expected<void, std::string>& result) {
  if (!result) return error_response(ServiceError::message(result.error()));
  return ok_response();
}

// Reads the body, then runs the operation against the opened folder as it is at this moment.
template <class Payload, class Operation>
Handler operation(Operation run) {
  return [run](Request& request, AppState& state) -> Response {
    auto payload = json_body<Payload>(request);
    if (!payload) return std::move(payload.error());
    return answer(run(state.opened_folder.get(), *payload));
  };
}

}  // namespace

void add_fs_routes(Router& router) {
  router.add(Method::post, "/api/fs/create",
             operation<CreatePayload>([](const OpenedFolder& opened, const CreatePayload& p) {
               return create_entry(opened, p.parent, p.name, p.isDir);
             }),
             Access::guarded, Runs::blocking_pool);
  router.add(Method::post, "/api/fs/rename",
             operation<RenamePayload>([](const OpenedFolder& opened, const RenamePayload& p) {
               return rename_entry(opened, p.path, p.newName);
             }),
             Access::guarded, Runs::blocking_pool);
  router.add(Method::post, "/api/fs/reveal",
             operation<PathPayload>([](const OpenedFolder& opened, const PathPayload& p) {
               return reveal_entry(opened, p.path);
             }),
             Access::guarded, Runs::blocking_pool);
  router.add(Method::post, "/api/fs/delete",
             operation<PathPayload>([](const OpenedFolder& opened, const PathPayload& p) {
               return trash_entry(opened, p.path);
             }),
             Access::guarded, Runs::blocking_pool);
  router.add(Method::post, "/api/fs/copy",
             operation<TransferPayload>([](const OpenedFolder& opened, const TransferPayload& p) {
               return copy_entry(opened, p.src, p.destDir);
             }),
             Access::guarded, Runs::blocking_pool);
  router.add(Method::post, "/api/fs/move",
             operation<TransferPayload>([](const OpenedFolder& opened, const TransferPayload& p) {
               return move_entry(opened, p.src, p.destDir);
             }),
             Access::guarded, Runs::blocking_pool);
}

}  // namespace sorvel::server
