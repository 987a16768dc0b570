#pragma once
// The plain request and response records that handlers see. The connection code translates them
// to and from the wire; handlers never touch sockets, except through a ResponseStream.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvel::server {

enum class Method { get, post, del, put, patch, head, options, other };

struct Request {
  Method method = Method::get;
  std::string path;      // percent-decoded
  std::string query;     // raw, without the "?"
  std::string wildcard;  // the rest of the path for a route ending in "{*name}", decoded
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;

  // The first header with that (lower-case) name.
  std::optional<std::string_view> header(std::string_view name) const;
};

class ResponseStream;  // server/response_stream.hpp

struct Response {
  unsigned status = 200;
  std::string content_type;  // empty: no content-type header
  std::string body;
  // Content owned elsewhere (an embedded file, the current document's answer), sent without a
  // copy instead of `body`: the parts one after the other.
  std::vector<std::shared_ptr<const std::string>> shared_body;
  std::vector<std::pair<std::string, std::string>> headers;
  // A long-lived body (server-sent events): the head is sent, then the stream's chunks until it
  // ends or the client goes away. `body` is ignored when set.
  std::shared_ptr<ResponseStream> stream;
};

Response text_response(unsigned status, std::string body);
Response empty_response(unsigned status);

}  // namespace sorvel::server
