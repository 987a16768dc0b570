// libFuzzer target: the HTML sanitizer on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "markdown/sanitize.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view fragment(reinterpret_cast<const char*>(data), size);
  const std::string sanitized = sorvel::sanitize_html(fragment);
  // Text is copied and tags only shrink, except for quotes added around values and &quot; escapes.
  if (sanitized.size() > 8 * fragment.size() + 8) __builtin_trap();
  return 0;
}
