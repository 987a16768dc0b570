#pragma once
// Shapes of Markdown for which the parser (cmark-gfm 0.29) takes more than linear time, found by a
// linear scan before parsing. Ordinary documents never come near the limits and parse unchanged.
#include <optional>
#include <string>
#include <string_view>

namespace sorvel {

// Whether the tables of `text` are safe to parse as tables. The parser's cost per table row grows
// with the square of its cells, and a body row short of cells is padded to the delimiter row's
// width, so a wide delimiter row over many one-character rows makes output far larger than the
// input. False when some table has a row of more than `kMaxTableRowCells` cells, or more cells
// (padding included) than four per byte of its text; the document is then parsed without tables.
bool tables_parse_in_linear_time(std::string_view text);
inline constexpr std::size_t kMaxTableRowCells = 128;

// The parser walks back over every unclosed image opener ("![") each time a link closes after
// them. For a paragraph where that walk would cost more than a few steps per byte, the text with
// that paragraph's "![" written as "!\[" (the same characters on the page, but no image); nothing
// when no paragraph needs it.
std::optional<std::string> without_runaway_image_openers(std::string_view text);

}  // namespace sorvel
