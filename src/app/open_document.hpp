#pragma once
// The current document and the renderings kept for it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "file/load_document.hpp"
#include "markdown/outline.hpp"

namespace sorvel {

// What a document looks like on the page; shared between the render cache and the documents
// made from it, so setting the same bytes again renders nothing.
struct Rendering {
  std::string html;
  std::vector<TocEntry> toc;         // empty for files that are not Markdown
  std::optional<std::string> title;  // the renderer's title, when it found one
};

struct RenderCacheEntry {
  std::string key;  // canonical path, "|", content hash in decimal
  std::shared_ptr<const Rendering> rendering;
};

// Never changed once made: a new content or version is a new OpenDocument.
struct OpenDocument : LoadedDocument {
  std::shared_ptr<const Rendering> rendering;
  std::string title;
  std::uint64_t version = 0;
  std::string info_json;  // the DocumentInfo answer, serialised once

  // `info_json` as gzip, compressed by the first caller and then shared by all.
  const std::string& info_json_gzip() const;

 private:
  mutable std::once_flag gzip_once_;
  mutable std::string info_json_gzip_;
};

}  // namespace sorvel
