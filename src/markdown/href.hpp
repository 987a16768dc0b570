#pragma once
// Writing a URL into an href or src attribute.
#include <string>
#include <string_view>

namespace sorvel {

// "&" becomes "&amp;", the single quote "&#x27;", and bytes outside the URL-safe set (letters, digits
// and -_.+!*(),%#@?=;:/$~) become %XX.
void append_escaped_href(std::string& out, std::string_view url);

}  // namespace sorvel
