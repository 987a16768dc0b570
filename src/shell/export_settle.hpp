#pragma once
// Waiting until a document in the export view has stopped changing: the load event comes before
// web fonts are in, images decoded and the last layout done, so a height taken then can still grow.
#include <webkit2/webkit2.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

namespace sorvel::shell {

// The document's height in px, or the error text the user sees.
using SettleDone = std::function<void(std::expected<std::uint32_t, std::string>)>;

// Waits for the fonts, every image's decoding and two frames in a row with the same height, then
// answers that height. Completes on the main thread.
void settle_document(WebKitWebView* view, SettleDone done);

}  // namespace sorvel::shell
