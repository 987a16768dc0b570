#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace sorvel {

// The page address: "http://<address>/?token=<token>", then "&file=" and "&folder=" with the
// percent-encoded paths exactly as given on the command line.
std::string start_url(std::string_view address, std::string_view token, const std::optional<std::string>& file,
                      const std::optional<std::string>& folder);

}  // namespace sorvel
