#pragma once
// Which addresses the main web view may load: only the service's own pages.
#include <string_view>

namespace sorvel::shell {

enum class Navigation {
  allow,
  deny,
  open_in_browser,  // deny, and hand the address to the desktop's default browser
};

// `origin` is "http://127.0.0.1:<port>" without a trailing slash.
Navigation navigation_policy(std::string_view url, std::string_view origin);

}  // namespace sorvel::shell
