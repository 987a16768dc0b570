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

using Handler = std::function<Response(Request&, AppState&)>;

enum class Access { guarded, open };
// Where a handler runs. On its connection's event loop only when it answers from memory: anything
// that reads or writes files, renders or walks folders runs on the blocking pool, and the answer
// is sent from the loop when it is done, so one slow request never holds up the others.
// `blocking_pool_with_query`: a route that answers from memory unless its query asks for a file.
enum class Runs { worker, blocking_pool, blocking_pool_with_query };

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
