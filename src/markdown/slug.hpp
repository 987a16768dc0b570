#pragma once
// Heading anchors.
#include <string>
#include <string_view>

namespace sorvel {

// Letters and numbers of any script, lower-cased with the full Unicode mapping; runs of ASCII
// spaces, tabs, "-" and "_" become one "-"; everything else is dropped; "section" when nothing is left.
std::string slugify_heading(std::string_view text);

}  // namespace sorvel
