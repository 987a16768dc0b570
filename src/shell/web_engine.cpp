#include "shell/web_engine.hpp"

#include <webkit2/webkit2.h>

namespace sorvel::shell {

void configure_web_engine() {
  // The window shows one page from the loopback service and never goes back in history: caching
  // pages and resources for a browser's sake only costs memory.
  webkit_web_context_set_cache_model(webkit_web_context_get_default(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
}

}  // namespace sorvel::shell
