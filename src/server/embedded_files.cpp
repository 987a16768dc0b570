#include "server/embedded_files.hpp"

#include <string>

#include "util/mime.hpp"
#include "util/text.hpp"

namespace sorvel::server {

namespace {

// No base element may redirect the document's relative links and images (and the token in them).
constexpr std::string_view kPagePolicy =
    "default-src 'self'; img-src 'self' data: https:; style-src 'self' 'unsafe-inline'; "
    "script-src 'self'; connect-src 'self'; font-src 'self' data:; base-uri 'none'";

std::string fill_version(std::string_view page) {
  constexpr std::string_view kPlaceholder = "{{SORVEL_VERSION}}";
  std::string out = to_valid_utf8(page);
  for (auto at = out.find(kPlaceholder); at != std::string::npos;
       at = out.find(kPlaceholder, at + kProgramVersion.size()))
    out.replace(at, kPlaceholder.size(), kProgramVersion);
  return out;
}

}  // namespace

Response serve_embedded(std::string_view requested, bool is_page) {
  std::string name(requested);
  for (char& c : name)
    if (c == '\\') c = '/';
  const std::string* content = embedded_assets().find(name);
  if (!content)
    return text_response(
        404, "frontend not built \xE2\x80\x94 run `npm ci && node build.mjs` in web/, then rebuild");
  Response response{.status = 200, .content_type = std::string(mime_type_for(name))};
  response.headers.emplace_back("x-content-type-options", "nosniff");
  if (is_page) {
    response.body = fill_version(*content);
    response.headers.emplace_back("content-security-policy", std::string(kPagePolicy));
  } else {
    // Embedded files live for the whole run: share them without an owner.
    response.shared_body = {std::shared_ptr<const std::string>(std::shared_ptr<void>(), content)};
  }
  return response;
}

}  // namespace sorvel::server
