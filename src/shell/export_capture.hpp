#pragma once
// The web engine's own captures of the export view: the document printed to PDF, and a snapshot of
// the document as PNG. Both complete on the main thread.
#include <webkit2/webkit2.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

namespace sorvel::shell {

// The file's bytes, or the error text the user sees.
using CaptureDone = std::function<void(std::expected<std::string, std::string>)>;

// Printed on A4 pages without a dialog, through a private temporary file.
void capture_pdf(WebKitWebView* view, CaptureDone done);

// The top `height` px of the document at the view's width, as PNG.
void capture_png(WebKitWebView* view, std::uint32_t height, CaptureDone done);

}  // namespace sorvel::shell
