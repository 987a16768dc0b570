/*
 * Turns a request's body or query string into values for handlers, or into the refusal to send
 * back. The body's content type is checked before any parsing, and the query is split on "&"
 * before decoding, so an encoded "&" or "=" stays part of its value.
 */
#include "server/extract.hpp"

#include "util/text.hpp"

namespace sorvel::server {

namespace {

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// "application/json", or any "application/<x>+json", with optional parameters.
bool is_json_content_type(std::string_view value) {
  // Parameters are cut off first: "Application/Problem+JSON; charset=utf-8" becomes
  // "application/problem+json", whose subtype ends in "+json" and passes.
  std::string mime = lower_ascii(value.substr(0, value.find(';')));
  while (!mime.empty() && (mime.back() == ' ' || mime.back() == '\t')) mime.pop_back();
  if (!mime.starts_with("application/")) return false;
  // 12 is the length of "application/".
  std::string_view subtype = std::string_view(mime).substr(12);
  return subtype == "json" || subtype.ends_with("+json");
}

}  // namespace

std::expected<nlohmann::json, Response> parse_json_body(const Request& request) {
  auto type = request.header("content-type");
  if (!type || !is_json_content_type(*type))
    return std::unexpected(text_response(415, "Expected request with `Content-Type: application/json`"));
  // The false turns exceptions off; malformed input comes back as a discarded value instead.
  auto json = nlohmann::json::parse(request.body, nullptr, false);
  if (json.is_discarded())
    return std::unexpected(text_response(400, "Failed to parse the request body as JSON"));
  return json;
}

std::expected<Query, Response> Query::parse(const Request& request,
                                            std::initializer_list<std::string_view> fields) {
  Query query;
  std::string_view rest = request.query;
  while (!rest.empty()) {
    auto amp = rest.find('&');
    std::string_view piece = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    if (piece.empty()) continue;
    auto eq = piece.find('=');
    std::string name = to_valid_utf8(form_decode(piece.substr(0, eq)));
    // Split at the first "=" only, so "a=b=c" gives the value "b=c"; a name without "=" gets an
    // empty value.
    std::string value = eq == std::string_view::npos ? "" : to_valid_utf8(form_decode(piece.substr(eq + 1)));
    if (std::find(fields.begin(), fields.end(), name) == fields.end()) continue;
    // emplace leaves an existing entry alone and reports false, which is how a repeated field is
    // noticed. Unlisted names were skipped above, so they may repeat.
    if (!query.values_.emplace(name, std::move(value)).second)
      return std::unexpected(
          text_response(400, "Failed to deserialize query string: duplicate field `" + name + "`"));
  }
  return query;
}

std::optional<std::string> Query::get(std::string_view name) const {
  if (auto it = values_.find(name); it != values_.end()) return it->second;
  return std::nullopt;
}

}  // namespace sorvel::server
