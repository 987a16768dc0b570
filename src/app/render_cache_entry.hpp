#pragma once
// What the render cache holds for one document's bytes: a small rendering as the page is sent it,
// and a large one, while no document shows it, compressed.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/open_document.hpp"

namespace sorvel {

// A large rendering's parts compressed, a tenth of their size or less; unpacking takes tens of
// milliseconds where rendering again takes seconds.
class PackedRendering {
 public:
  // Compresses on as many threads as there are processors.
  explicit PackedRendering(const Rendering& rendering);
  // The rendering as it was; null where memory ran short.
  std::shared_ptr<const Rendering> unpack() const;
  std::size_t bytes() const { return bytes_; }

 private:
  struct Part {
    std::string compressed;
    std::size_t size = 0;
  };
  std::vector<Part> parts_;
  std::vector<TocEntry> toc_;
  std::optional<std::string> title_;
  std::size_t bytes_ = 0;
};

struct RenderCacheEntry {
  std::string key;  // canonical path, "|", content hash in decimal
  // Exactly one of the two.
  std::shared_ptr<const Rendering> rendering;
  std::shared_ptr<const PackedRendering> packed;

  std::size_t bytes() const { return rendering ? rendering->bytes() : packed->bytes(); }
};

}  // namespace sorvel
