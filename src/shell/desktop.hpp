#pragma once
// The desktop program: one instance per user session, one window whose whole content is a web
// view showing the service's page.
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace sorvel::shell {

struct WindowStart {
  std::string address;  // the service's "127.0.0.1:<port>"
  std::string token;
  std::optional<std::string> file;
  std::optional<std::string> folder;
};

class DesktopInstance {
 public:
  virtual ~DesktopInstance() = default;
  // Shows the window and runs the main loop until the window closes or the program quits.
  virtual std::expected<void, std::string> run_window(const WindowStart& start) = 0;
};

// Another instance already runs in this session and was handed the targets (or asked to show
// its window when there are none); this process has nothing more to do.
struct Forwarded {};

using Claim = std::variant<Forwarded, std::unique_ptr<DesktopInstance>>;

// Connects to the display and the session bus and becomes the session's instance, or forwards
// `targets` (paths or file:// addresses, in order) to the one that runs. Fails without a display.
std::expected<Claim, std::string> claim_desktop_instance(std::span<const std::string> targets);

}  // namespace sorvel::shell
