/*
 * Fills a 16-byte buffer from the kernel, however many calls that takes, then spells it as hex.
 */
#include "main/token.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace sorvel {

std::expected<std::string, std::string> generate_token() {
  std::array<unsigned char, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      // A signal came before any byte was delivered; what earlier rounds gathered stays in place.
      if (errno == EINTR) continue;
      return std::unexpected(std::string("cannot read random bytes: ") + std::strerror(errno));
    }
    filled += static_cast<std::size_t>(n);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    // High half first: 0x3F becomes "3f".
    token.push_back(kDigits[b >> 4]);
    token.push_back(kDigits[b & 15]);
  }
  return token;
}

}  // namespace sorvel
