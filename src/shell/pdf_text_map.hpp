#pragma once
// The text layer of a PDF printed by the web engine, mended for Chinese: CJK fonts draw a Kangxi
// radical (⼀, U+2F00) and the ideograph it looks like (一, U+4E00) with one glyph, and the engine
// names each glyph by the lowest character that maps to it, so copying or searching the PDF finds
// radicals where the document has ideographs. Here every such radical in the PDF's character maps
// (its ToUnicode streams) becomes the ideograph it stands for.
#include <string>

namespace sorvel::shell {

// `pdf` with its text layer naming ideographs instead of the radicals that share their glyphs.
// A file laid out otherwise than the engine writes it (an incremental update, a cross-reference
// stream, a map it cannot read) comes back unchanged.
std::string with_unified_ideographs(std::string pdf);

}  // namespace sorvel::shell
