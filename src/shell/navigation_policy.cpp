#include "shell/navigation_policy.hpp"

namespace sorvel::shell {

namespace {

// "http://127.0.0.1:8080" must not let "http://127.0.0.1:80800/" or "http://127.0.0.1:8080@evil/"
// through: the origin has to end right there, at a path, query or fragment.
bool is_under_origin(std::string_view url, std::string_view origin) {
  if (!url.starts_with(origin)) return false;
  std::string_view rest = url.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace

Navigation navigation_policy(std::string_view url, std::string_view origin) {
  if (is_under_origin(url, origin)) return Navigation::allow;
  if (url.empty()) return Navigation::deny;
  if (url.starts_with('#') || url == "about:blank") return Navigation::allow;
  if (url.starts_with("http://") || url.starts_with("https://")) return Navigation::open_in_browser;
  return Navigation::deny;
}

}  // namespace sorvel::shell
