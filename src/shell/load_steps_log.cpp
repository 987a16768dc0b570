/*
 * Logs once when called and then once per load signal of the view, with no state kept between
 * lines.
 */
#include "shell/load_steps_log.hpp"

#include "util/log.hpp"

namespace sorvel::shell {

namespace {

const char* step_name(WebKitLoadEvent event) {
  switch (event) {
    case WEBKIT_LOAD_STARTED: return "started";
    case WEBKIT_LOAD_REDIRECTED: return "redirected";
    case WEBKIT_LOAD_COMMITTED: return "committed";
    case WEBKIT_LOAD_FINISHED: return "finished";
  }
  // Reached only by a value outside the four cases, so the log line still gets a word.
  return "changed";
}

}  // namespace

void log_load_steps(WebKitWebView* view) {
  logger("sorvel")->debug("window: web view created");
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                     logger("sorvel")->debug("window: page load {}", step_name(event));
                   }),
                   nullptr);
}

}  // namespace sorvel::shell
