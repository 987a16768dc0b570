/*
 * Decides from the Accept-Encoding headers whether a gzip body may be sent. Each list member is
 * split into a coding name and its parameters, and the weight among those parameters settles
 * whether the coding counts as accepted.
 */
#include "server/content_coding.hpp"

#include <optional>

#include "util/ascii.hpp"

namespace sorvel::server {
namespace {

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A weight as HTTP writes it: "0" or "1", then optionally "." and up to three digits ("1" allows
// only zeros). Nullopt when malformed.
std::optional<bool> weight_is_positive(std::string_view weight) {
  if (weight.empty() || (weight[0] != '0' && weight[0] != '1')) return std::nullopt;
  std::string_view decimals;
  if (weight.size() > 1) {
    // Five characters is the longest form, as in "0.125".
    if (weight[1] != '.' || weight.size() > 5) return std::nullopt;
    decimals = weight.substr(2);
  }
  if (decimals.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  // Empty decimals count as all zero, so "0" and "0." give false while "1" gives true; "1.5" is
  // malformed.
  const bool all_zero = decimals.find_first_not_of('0') == std::string_view::npos;
  if (weight[0] == '1') return all_zero ? std::optional(true) : std::nullopt;
  return !all_zero;
}

// A list member without a weight is acceptable; a malformed weight counts as zero.
bool acceptable(std::string_view member) {
  for (auto semicolon = member.find(';'); semicolon != std::string_view::npos;) {
    member.remove_prefix(semicolon + 1);
    // On the last parameter this becomes npos, so substr takes all that remains and the loop ends
    // after this pass.
    semicolon = member.find(';');
    const std::string_view parameter = trim(member.substr(0, semicolon));
    if (parameter.size() >= 2 && ascii_lower(parameter[0]) == 'q' && parameter[1] == '=')
      return weight_is_positive(parameter.substr(2)).value_or(false);
  }
  return true;
}

}  // namespace

bool accepts_gzip(const Request& request) {
  // Kept apart so that an explicit gzip entry beats the wildcard in either order: "gzip;q=0, *"
  // gives false. Within each, the last entry wins, also across repeated headers.
  std::optional<bool> named, wildcard;
  for (const auto& [name, value] : request.headers) {
    if (name != "accept-encoding") continue;
    std::string_view list = value;
    while (!list.empty()) {
      const auto comma = list.find(',');
      const std::string_view member = list.substr(0, comma);
      list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
      const std::string coding = ascii_lowercase(trim(member.substr(0, member.find(';'))));
      if (coding == "gzip" || coding == "x-gzip")
        named = acceptable(member);
      else if (coding == "*")
        wildcard = acceptable(member);
    }
  }
  return named.value_or(wildcard.value_or(false));
}

}  // namespace sorvel::server
