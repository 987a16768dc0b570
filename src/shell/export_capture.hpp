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

// The document at the view's width, as PNG, with `space_below` px of empty page under it.
void capture_png(WebKitWebView* view, std::uint32_t document_height, std::uint32_t space_below, CaptureDone done);

}  // namespace sorvel::shell
