#pragma once
// The route table: exact paths, or a path ending in one trailing wildcard segment "{*name}".
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "server/http.hpp"

namespace sorvel {
struct AppState;
}

namespace sorvel::server {

// Handlers run on a worker thread (or the blocking pool) and may block briefly on file I/O.
using Handler = std::function<Response(Request&, AppState&)>;

enum class Access { guarded, open };
enum class Runs { worker, blocking_pool };

struct Route {
  Method method;
  Handler handler;
  Access access = Access::guarded;
  Runs runs = Runs::worker;
};

class Router {
 public:
  void add(Method method, std::string_view pattern, Handler handler, Access access = Access::guarded,
           Runs runs = Runs::worker);

  struct NotFound {};
  struct MethodNotAllowed {};
  struct Found {
    const Route* route;
    std::string wildcard;  // the matched rest, for wildcard routes
  };
  using Match = std::variant<NotFound, MethodNotAllowed, Found>;

  // `path` is already percent-decoded.
  Match match(std::string_view path, Method method) const;

 private:
  struct Entry {
    std::string path;  // without the wildcard segment, ending in "/" when `wildcard` is set
    bool wildcard = false;
    std::vector<Route> routes;
  };
  std::vector<Entry> entries_;
};

}  // namespace sorvel::server
