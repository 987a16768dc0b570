#pragma once
#include <memory>

#include "app/broadcast.hpp"
#include "app/document_event.hpp"
#include "server/response_stream.hpp"
#include "server/router.hpp"

namespace sorvel::server {

// GET /events: server-sent events announcing changes of the current document.
void add_event_routes(Router& router);

// The body of one event connection: "document_changed" and "document_error" events as they come
// through the subscription, ": ping" after 15 s without one. A subscriber that fell behind
// continues with the oldest event still kept.
std::shared_ptr<ResponseStream> make_event_stream(Broadcast<DocumentEvent>::Subscription subscription);

}  // namespace sorvel::server
