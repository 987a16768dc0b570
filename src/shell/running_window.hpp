#pragma once
// The session's one window, reached over the session bus with GIO alone: a launch that only hands
// its files to the window already running never loads the window's libraries.
#include <gio/gio.h>

#include <expected>
#include <span>
#include <string>

namespace sorvel::shell {

inline constexpr const char* kApplicationId = "org.sorvel.Sorvel";

// True when a window of this program already runs in the session and was handed `targets` (paths
// or file:// addresses, in order), or asked to come forward when there are none. False when this
// launch is to show the window itself. Fails without a display or a session bus.
std::expected<bool, std::string> hand_over_to_running_window(std::span<const std::string> targets);

// Sends `targets` to the instance that `app` (registered, remote) stands for and waits until the
// message has left.
void forward_targets(GApplication* app, std::span<const std::string> targets);

}  // namespace sorvel::shell
