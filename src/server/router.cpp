/*
 * Keeps one entry per path with the routes of its methods, and resolves a request to a route, a
 * wrong method or nothing. A Found result points into the table, so add all routes before
 * matching: a later add may reallocate the vectors and leave that pointer dangling.
 */
#include "server/router.hpp"

#include <algorithm>

namespace sorvel::server {

void Router::add(Method method, std::string_view pattern, Handler handler, Access access, Runs runs) {
  bool wildcard = false;
  std::string path(pattern);
  // "/files/{*name}" is stored as "/files/"; keeping the slash stops "/filesystem" from matching.
  if (auto open = path.rfind("/{*"); open != std::string::npos && path.ends_with("}")) {
    path.resize(open + 1);
    wildcard = true;
  }
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return e.path == path && e.wildcard == wildcard; });
  if (it == entries_.end()) it = entries_.insert(entries_.end(), Entry{path, wildcard, {}});
  it->routes.push_back(Route{method, std::move(handler), access, runs});
}

Router::Match Router::match(std::string_view path, Method method) const {
  const Entry* found = nullptr;
  std::string_view rest;
  for (const auto& entry : entries_) {
    if (!entry.wildcard && entry.path == path) {
      found = &entry;
      break;
    }
    // A wildcard needs at least one character after the prefix.
    if (entry.wildcard && path.size() > entry.path.size() && path.starts_with(entry.path) && !found) {
      found = &entry;
      rest = path.substr(entry.path.size());
    }
  }
  if (!found) return NotFound{};
  // If a method was added twice for one path, the earlier route answers.
  for (const auto& route : found->routes)
    if (route.method == method) return Found{&route, std::string(rest)};
  return MethodNotAllowed{};
}

}  // namespace sorvel::server
