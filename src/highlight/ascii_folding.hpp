#pragma once
// Case-insensitive patterns on ASCII text: Oniguruma compiles and searches them faster with
// ASCII-only case folding, which finds the same matches there when the pattern itself names only
// ASCII characters.
#include <string_view>

namespace sorvel::highlight {

// True when the source matches case-insensitively somewhere and names no character, class or
// property beyond ASCII: on text of ASCII characters alone, ASCII-only case folding then finds
// exactly the matches full Unicode folding finds.
bool ascii_folding_suffices(std::string_view source);

}  // namespace sorvel::highlight
