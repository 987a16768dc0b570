#include "server/routes/document.hpp"

#include "app/app_state.hpp"
#include "app/current_document.hpp"
#include "app/document_info.hpp"
#include "app/render_for.hpp"
#include "file/read_file.hpp"
#include "server/content_coding.hpp"
#include "server/extract.hpp"
#include "server/json_response.hpp"
#include "server/routes/load_error_response.hpp"
#include "server/routes/save_document.hpp"
#include "util/mime.hpp"

namespace sorvel::server {

namespace fs = std::filesystem;

namespace {

// Answers smaller than a packet gain nothing from compression; larger than this, compressing even
// once costs more than sending the bytes over loopback.
constexpr std::size_t kMinCompressedAnswer = 1400;
constexpr std::size_t kMaxCompressedAnswer = 1 << 20;

// The answer is serialised once per document, compressed at most once, and shared with every
// request for it; its html member is sent from the rendering itself.
Response document_response(const Request& request, const std::shared_ptr<const OpenDocument>& document) {
  Response response{
      .status = 200, .content_type = "application/json", .headers = {{"vary", "accept-encoding"}}};
  const std::size_t size = document->info_size();
  auto part = [&](const std::string& text) { return std::shared_ptr<const std::string>(document, &text); };
  if (size >= kMinCompressedAnswer && size <= kMaxCompressedAnswer && accepts_gzip(request)) {
    response.shared_body = {part(document->info_json_gzip())};
    response.headers.emplace_back("content-encoding", "gzip");
  } else {
    response.shared_body.push_back(part(document->info_head));
    for (const std::string& html : document->rendering->html_json) response.shared_body.push_back(part(html));
    response.shared_body.push_back(part(document->info_tail));
  }
  return response;
}

Response get_document(Request& request, AppState& state) {
  auto query = Query::parse(request, {"path", "anchor", "folder"});
  if (!query) return std::move(query.error());
  // "anchor" is the page's business: it scrolls there itself.
  if (auto path = query->get("path")) {
    auto opened = open_document(state, *path, query->get("folder"));
    if (!opened) return error_response(to_service_error(opened.error()));
    return document_response(request, *opened);
  }
  auto current = current_document(state);
  if (!current) return error_response(ServiceError::no_document());
  return document_response(request, current);
}

Response get_source(Request&, AppState& state) {
  auto current = current_document(state);
  if (!current) return error_response(ServiceError::no_document());
  return json_response(nlohmann::ordered_json{
      {"path", current->path.string()},
      {"source", current->content},
      {"encoding", current->encoding},
      {"modifiedAt", unix_millis(current->modified)},
  });
}

struct PreviewPayload {
  std::string content;
  static PreviewPayload from_json(const nlohmann::json& json) {
    return {required_field<std::string>(json, "content")};
  }
};

// Renders editor text the way the current document is rendered; touches no state.
Response post_preview(Request& request, AppState& state) {
  auto payload = json_body<PreviewPayload>(request);
  if (!payload) return std::move(payload.error());
  const auto current = current_document(state);
  const auto rendering = render_for(current ? current->path : fs::path(), payload->content, state.token);
  Response response{.status = 200, .content_type = "application/json", .body = "{\"html\":"};
  for (const std::string& html : rendering->html_json) response.body += html;
  response.body += ",\"toc\":";
  response.body += toc_json(rendering->toc).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  response.body += '}';
  return response;
}

SaveRequest save_request_from_json(const nlohmann::json& json) {
  return {
      .path = required_field<std::string>(json, "path"),
      .content = required_field<std::string>(json, "content"),
      .expected_modified_at = optional_field<std::int64_t>(json, "expectedModifiedAt"),
      .force = optional_field<bool>(json, "force").value_or(false),
  };
}

struct SavePayload {
  SaveRequest request;
  static SavePayload from_json(const nlohmann::json& json) { return {save_request_from_json(json)}; }
};

Response post_save(Request& request, AppState& state) {
  auto payload = json_body<SavePayload>(request);
  if (!payload) return std::move(payload.error());
  auto saved = save_document(payload->request);
  if (!saved) return error_response(saved.error());
  auto loaded = load_document(saved->path);
  if (!loaded) return error_response(to_service_error(loaded.error()));
  return document_response(request, set_document(state, std::move(*loaded)));
}

// A local page, drawing or XML file opened from a document would otherwise run its scripts on the
// service's origin, with the whole API. Sandboxed, it runs none and has an origin of its own; its
// images and styles still load.
constexpr std::string_view kLocalPagePolicy =
    "sandbox; default-src 'none'; img-src 'self' data: https:; style-src 'self' 'unsafe-inline'; "
    "font-src 'self' data:";

bool renders_as_page(std::string_view type) {
  return type == "text/html" || type == "application/xhtml+xml" || type == "image/svg+xml" ||
         type == "text/xml";
}

// Runs on the blocking pool: whole-file reads of arbitrary size stay off the request workers.
Response get_asset(Request& request, AppState&) {
  auto query = Query::parse(request, {"path"});
  if (!query) return std::move(query.error());
  const auto requested = query->get("path");
  if (!requested) return text_response(400, "Failed to deserialize query string: missing field `path`");
  std::error_code ec;
  const fs::path path =
      requested->find('\0') == std::string::npos ? fs::canonical(*requested, ec) : fs::path();
  if (ec || path.empty()) return error_response(ServiceError::not_found("asset not found: " + *requested));
  if (!fs::is_regular_file(path, ec)) return error_response(ServiceError::not_found("not a file"));
  try {
    auto bytes = read_file(path);
    if (!bytes) return error_response(ServiceError::io(bytes.error()));
    Response response{.status = 200,
                      .content_type = std::string(mime_type_for(path.filename().string())),
                      .body = std::move(*bytes)};
    if (renders_as_page(response.content_type))
      response.headers.emplace_back("content-security-policy", std::string(kLocalPagePolicy));
    return response;
  } catch (const std::exception&) {
    return error_response(ServiceError::io("background task failed"));
  }
}

}  // namespace

void add_document_routes(Router& router) {
  router.add(Method::get, "/api/document", get_document, Access::guarded, Runs::blocking_pool_with_query);
  router.add(Method::get, "/api/source", get_source);
  router.add(Method::post, "/api/preview", post_preview, Access::guarded, Runs::blocking_pool);
  router.add(Method::post, "/api/save", post_save, Access::guarded, Runs::blocking_pool);
  router.add(Method::get, "/api/assets", get_asset, Access::guarded, Runs::blocking_pool);
}

}  // namespace sorvel::server
