/*
 * Escapes a URL in one pass, copying runs of permitted bytes whole and replacing each other byte,
 * with the permitted set looked up in a table built at compile time.
 */
#include "markdown/href.hpp"

#include <array>

namespace sorvel {
namespace {

constexpr std::array<bool, 256> href_safe_table() {
  std::array<bool, 256> table{};
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
  for (int c = '0'; c <= '9'; ++c) table[c] = true;
  // Since % is kept, an existing %20 is not escaped again to %2520.
  for (char c : std::string_view("-_.+!*(),%#@?=;:/$~")) table[static_cast<unsigned char>(c)] = true;
  return table;
}
constexpr auto kHrefSafe = href_safe_table();

}  // namespace

void append_escaped_href(std::string& out, std::string_view url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t start = 0;
  for (std::size_t i = 0; i < url.size(); ++i) {
    // Unsigned, because a UTF-8 byte above 127 in a signed char would index before the table.
    const auto byte = static_cast<unsigned char>(url[i]);
    if (kHrefSafe[byte]) continue;
    out.append(url.substr(start, i - start));
    if (byte == '&') {
      out.append("&amp;");
    } else if (byte == '\'') {
      out.append("&#x27;");
    } else {
      const char escaped[3] = {'%', kHex[byte >> 4], kHex[byte & 15]};
      out.append(escaped, 3);
    }
    start = i + 1;
  }
  out.append(url.substr(start));
}

}  // namespace sorvel
