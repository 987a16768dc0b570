#include "shell/open_targets.hpp"

#include "util/ascii.hpp"
#include "util/text.hpp"

namespace sorvel::shell {

namespace {

bool has_scheme(std::string_view target) {
  auto colon = target.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string_view scheme = target.substr(0, colon);
  if (!ascii_is_letter(scheme.front())) return false;
  for (char c : scheme)
    if (!ascii_is_letter(c) && !ascii_is_digit(c) && c != '+' && c != '-' && c != '.') return false;
  // "C:" style names and plain relative names with a colon stay paths: an address has "//".
  return target.substr(colon + 1).starts_with("//");
}

}  // namespace

std::optional<std::string> open_target_path(std::string_view target) {
  if (!has_scheme(target)) return std::string(target);
  auto colon = target.find(':');
  if (ascii_lowercase(target.substr(0, colon)) != "file") return std::nullopt;
  std::string_view rest = target.substr(colon + 3);
  auto slash = rest.find('/');
  std::string_view host = rest.substr(0, slash);
  if (!host.empty() && ascii_lowercase(host) != "localhost") return std::nullopt;
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view path = rest.substr(slash);
  path = path.substr(0, path.find_first_of("?#"));
  std::string decoded = percent_decode(path);
  // A "%00" would cut the path short wherever it is handed to the system.
  if (decoded.find('\0') != std::string::npos) return std::nullopt;
  return decoded;
}

}  // namespace sorvel::shell
