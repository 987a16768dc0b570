/*
 * Appends address and token as they come and percent-encodes only the optional paths, where a "&"
 * in a file name would otherwise start a new parameter.
 */
#include "main/start_url.hpp"

#include "util/text.hpp"

namespace sorvel {

std::string start_url(std::string_view address, std::string_view token, const std::optional<std::string>& file,
                      const std::optional<std::string>& folder) {
  std::string url = "http://";
  url.append(address).append("/?token=").append(token);
  if (file) url.append("&file=").append(percent_encode(*file));
  if (folder) url.append("&folder=").append(percent_encode(*folder));
  return url;
}

}  // namespace sorvel
