#pragma once
#include <cstdint>
#include <string>
#include <variant>

namespace sorvel {

// The current document got a new version.
struct DocumentChanged {
  std::uint64_t version;
};
// Re-reading the current document failed; the text is the load error's display text.
struct DocumentError {
  std::string message;
};
using DocumentEvent = std::variant<DocumentChanged, DocumentError>;

// A watcher's request to re-read the current document; it carries no data.
struct ReloadRequest {};

}  // namespace sorvel
