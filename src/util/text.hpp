#pragma once
// Text helpers shared by the renderer, the server and the exported pages.
#include <cstddef>
#include <string>
#include <string_view>

namespace sorvel {

// "&", "<", ">" and '"' become entities; everything else, the single quote included, is copied.
std::string escape_html(std::string_view text);
void append_escaped_html(std::string& out, std::string_view text);
// As append_escaped_html, and the single quote becomes "&#39;" too (code shown as text).
void append_escaped_code(std::string& out, std::string_view text);

// Every byte outside A-Z a-z 0-9 and "-._~/" becomes %XX (upper-case hex).
std::string percent_encode(std::string_view text);

// Form-style decoding: "+" is a space, "%XX" is that byte, a stray "%" stays as it is.
std::string form_decode(std::string_view text);

// Path-style decoding: like form_decode but "+" stays a plus.
std::string percent_decode(std::string_view text);

// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// How many leading bytes form valid UTF-8; the whole size when all of it does.
std::size_t valid_utf8_prefix_length(std::string_view bytes);

}  // namespace sorvel
