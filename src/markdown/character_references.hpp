#pragma once
// Decoding of HTML character references (named, decimal, hexadecimal) as a browser does in an
// attribute value.
#include <string>
#include <string_view>

namespace sorvel {

std::string decode_character_references(std::string_view text);

}  // namespace sorvel
