#pragma once
// Writing a document export the page built as HTML.
#include <string>

namespace sorvel::shell {

// Writes `html` to the chosen path (its extension made ".html") and answers the script that tells
// the page how it went.
std::string write_html_export(const std::string& path, const std::string& html);

}  // namespace sorvel::shell
