#pragma once
// Writing JSON text directly, for answers too large to build as a JSON tree first.
#include <string>
#include <string_view>

namespace sorvel {

// `text` as a quoted JSON string, escaped the way nlohmann::json dumps it: '"', '\\' and control
// characters escaped, everything else (non-ASCII included) as it is. Invalid UTF-8 becomes U+FFFD.
void append_json_string(std::string& out, std::string_view text);
// The same without the quotes, for a string written in parts; parts must not split a character.
void append_json_string_content(std::string& out, std::string_view text);

}  // namespace sorvel
