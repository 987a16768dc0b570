#pragma once
// Debug lines for each step of a page load in the window (SORVEL_LOG=sorvel=debug), so that a
// slow start can be taken apart beside the service's own request lines.
#include <webkit2/webkit2.h>

namespace sorvel::shell {

void log_load_steps(WebKitWebView* view);

}  // namespace sorvel::shell
