#include "shell/event_sender.hpp"

#include <glib.h>

namespace sorvel::shell {

namespace {

struct Posted {
  std::weak_ptr<EventHandler> handler;
  ShellEvent event;
};

gboolean deliver(gpointer data) {
  auto* posted = static_cast<Posted*>(data);
  if (auto handler = posted->handler.lock()) handler->handle(std::move(posted->event));
  return G_SOURCE_REMOVE;
}

void release(gpointer data) {
  delete static_cast<Posted*>(data);
}

}  // namespace

void EventSender::post(ShellEvent event) const {
  // g_idle_add is safe from any thread and wakes the default main context.
  g_idle_add_full(G_PRIORITY_DEFAULT, deliver, new Posted{handler_, std::move(event)}, release);
}

}  // namespace sorvel::shell
