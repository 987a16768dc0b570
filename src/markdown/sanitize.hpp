#pragma once
// Rewrites raw HTML from Markdown into markup that cannot run script or submit forms.
#include <string>
#include <string_view>

namespace sorvel {

// A single pass over the fragment, not a parser: text stays as written, comments, declarations and
// processing instructions go, active elements go with their content, form and document-level tags go
// without theirs, and kept tags lose event handlers and script URLs. Never fails.
std::string sanitize_html(std::string_view fragment);

// The first characters of a URL or attribute value as a browser reads it (character references
// decoded, tabs and line breaks removed, leading control characters and spaces removed, ASCII lower
// case): enough to tell its scheme.
std::string url_prefix_as_read(std::string_view value);

// Whether a URL or attribute value, read as a browser reads it (character references decoded, tabs
// and line breaks removed, leading control characters and spaces removed, any case), is a script or
// HTML-document URL.
bool has_rejected_url_prefix(std::string_view value);

// Whether a link target, read the same way, is refused: every URL above, and any data: URL, which
// would open content the document made up as if it were a page of its own. Images may still be
// data: URLs.
bool is_rejected_link_url(std::string_view value);

}  // namespace sorvel
