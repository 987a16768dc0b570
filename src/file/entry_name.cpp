/*
 * Tests a name in one expression, emptiness first because front() needs a character.
 */
#include "file/entry_name.hpp"

#include "util/unicode_space.hpp"

namespace sorvel {

bool is_valid_entry_name(std::string_view name) {
  // The explicit length 3 keeps the NUL in the set.
  return !name.empty() && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos &&
         name.front() != '.' && trim_unicode_space(name).size() == name.size();
}

}  // namespace sorvel
