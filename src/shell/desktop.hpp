#pragma once
// The desktop program: one instance per user session, one window whose whole content is a web
// view showing the service's page.
#include <optional>
#include <string>

namespace sorvel::shell {

struct WindowStart {
  std::string address;  // the service's "127.0.0.1:<port>"
  std::string token;
  std::optional<std::string> file;
  std::optional<std::string> folder;
};

}  // namespace sorvel::shell
