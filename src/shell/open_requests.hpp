#pragma once
// Files handed to the running program by a later launch or by the desktop.
#include <gio/gio.h>

#include <span>

#include "shell/event_sender.hpp"

namespace sorvel::shell {

// One `OpenFolder` for each folder and one `OpenFile` for anything else, in order; the last one
// stays on screen. Non-local files are skipped.
void post_open_requests(const EventSender& events, std::span<GFile*> files);

}  // namespace sorvel::shell
