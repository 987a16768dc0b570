#pragma once
// Requests whose framing two readers could take differently. Answering them would let a body be
// read as a second request (smuggling) or let a second Host slip past the guard.
#include <boost/beast/http/message.hpp>

namespace sorvel::server {

// True for more than one Host, a transfer coding other than "chunked" alone, or Transfer-Encoding
// together with Content-Length. Such a request gets 400 and its connection is closed.
bool has_ambiguous_framing(const boost::beast::http::request_header<>& head);

}  // namespace sorvel::server
