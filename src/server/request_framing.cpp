#include "server/request_framing.hpp"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/rfc7230.hpp>

namespace sorvel::server {

namespace http = boost::beast::http;

bool has_ambiguous_framing(const http::request_header<>& head) {
  if (head.count(http::field::host) > 1) return true;
  // Every Transfer-Encoding field together must name exactly one coding, "chunked": any other coding
  // is one this service cannot decode, so the body's end would be a guess.
  std::size_t codings = 0;
  bool chunked = false;
  const auto [first, last] = head.equal_range(http::field::transfer_encoding);
  for (auto field = first; field != last; ++field) {
    for (const auto coding : http::token_list(field->value())) {
      ++codings;
      chunked = boost::beast::iequals(coding, "chunked");
    }
  }
  const bool has_transfer_encoding = head.count(http::field::transfer_encoding) > 0;
  if (has_transfer_encoding && (codings != 1 || !chunked)) return true;
  return has_transfer_encoding && head.count(http::field::content_length) > 0;
}

}  // namespace sorvel::server
