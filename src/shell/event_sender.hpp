#pragma once
// Posting `ShellEvent`s into the GLib main loop from any thread.
#include <memory>

#include "shell/shell_event.hpp"

namespace sorvel::shell {

// What the main loop hands each posted event to; it runs on the main thread only.
class EventHandler {
 public:
  virtual ~EventHandler() = default;
  virtual void handle(ShellEvent event) = 0;
};

// Copies may go to any thread. An event posted after the handler is gone is dropped.
class EventSender {
 public:
  explicit EventSender(std::weak_ptr<EventHandler> handler) : handler_(std::move(handler)) {}

  // Queues the event and wakes the main loop; never runs it inline, even on the main thread.
  void post(ShellEvent event) const;

 private:
  std::weak_ptr<EventHandler> handler_;
};

}  // namespace sorvel::shell
