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
  // The HTML as one quoted JSON string, in parts as it was written: the answers that carry it send
  // the parts as they are, so a large rendering is held once, in the form it is sent in.
  std::vector<std::string> html_json;
  std::vector<TocEntry> toc;         // empty for files that are not Markdown
  std::optional<std::string> title;  // the renderer's title, when it found one

  Rendering() = default;
  Rendering(std::vector<std::string> html_json, std::vector<TocEntry> toc, std::optional<std::string> title);
  Rendering(const Rendering&) = delete;
  Rendering& operator=(const Rendering&) = delete;
  // A large rendering gives its memory back to the system when it goes.
  ~Rendering();

  // The memory it holds, about.
  std::size_t bytes() const { return bytes_; }

 private:
  std::size_t bytes_ = 0;
};

// Never changed once made: a new content or version is a new OpenDocument.
struct OpenDocument : LoadedDocument {
  std::shared_ptr<const Rendering> rendering;
  std::string title;
  std::uint64_t version = 0;
  // The DocumentInfo answer, serialised once: `info_head`, the rendering's `html_json`, `info_tail`.
  std::string info_head;
  std::string info_tail;

  OpenDocument() = default;
  OpenDocument(const OpenDocument&) = delete;
  OpenDocument& operator=(const OpenDocument&) = delete;
  // A large document gives its memory back to the system when it goes.
  ~OpenDocument();

  std::size_t info_size() const;
  // The answer whole, for callers that need it in one piece.
  std::string info_json() const;
  // The answer as gzip, compressed by the first caller and then shared by all.
  const std::string& info_json_gzip() const;

 private:
  mutable std::once_flag gzip_once_;
  mutable std::string info_json_gzip_;
};

}  // namespace sorvel
