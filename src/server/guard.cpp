/*
 * Checks a request in two steps: the Host name first, then the token. A wrong host is refused with
 * 403 whatever token comes with it. A header token that is missing or does not match is no refusal
 * yet, as the query may still carry the right one.
 */
#include "server/guard.hpp"

#include "util/text.hpp"

namespace sorvel::server {

namespace {

bool visible_ascii(std::string_view text) {
  for (unsigned char c : text)
    if (c != '\t' && (c < 32 || c > 126)) return false;
  return true;
}

// Compares without an early exit so the time taken does not reveal how much of the token
// matched; the length is public (always 32 digits).
bool same_secret(std::string_view given, std::string_view token) {
  // An empty token would equal an empty guess, so it matches nothing.
  if (token.empty() || given.size() != token.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < given.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ token[i]);
  return diff == 0;
}

bool host_allowed(const Request& request) {
  auto host = request.header("host");
  if (!host || !visible_ascii(*host)) return false;
  std::string_view name = *host;
  // Drops the port: "localhost:8080" is compared as "localhost".
  if (auto colon = name.rfind(':'); colon != std::string_view::npos) name = name.substr(0, colon);
  return name == "127.0.0.1" || name == "localhost" || name == "[::1]";
}

bool query_token_matches(std::string_view query, std::string_view token) {
  while (true) {
    auto amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    auto eq = piece.find('=');
    // The name is compared undecoded and whole, and the first such piece decides; a later "token"
    // is not looked at.
    if (piece.substr(0, eq) == "token") {
      if (eq == std::string_view::npos) return false;
      return same_secret(to_valid_utf8(form_decode(piece.substr(eq + 1))), token);
    }
    if (amp == std::string_view::npos) return false;
    query.remove_prefix(amp + 1);
  }
}

}  // namespace

std::optional<Response> guard(const Request& request, std::string_view token) {
  if (!host_allowed(request)) return text_response(403, "forbidden host");
  if (auto header = request.header("x-sorvel-token"); header && visible_ascii(*header) && same_secret(*header, token))
    return std::nullopt;
  if (query_token_matches(request.query, token)) return std::nullopt;
  return text_response(401, "invalid or missing token");
}

}  // namespace sorvel::server
