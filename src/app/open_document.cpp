/*
 * Measures renderings and joins a document's answer from its stored pieces, plain or as gzip. Both
 * forms read info_head, the rendering's parts and info_tail, so write_document_info must have run
 * before either is asked for.
 */
#include "app/open_document.hpp"

#include "util/compression.hpp"
#include "util/memory_release.hpp"

namespace sorvel {

Rendering::Rendering(std::vector<std::string> html_json, std::vector<TocEntry> toc,
                     std::optional<std::string> title)
    : html_json(std::move(html_json)), toc(std::move(toc)), title(std::move(title)) {
  bytes_ = sizeof(Rendering);
  // The parameter of the same name has been moved from, so the member must be named through
  // `this`.
  for (const std::string& part : this->html_json) bytes_ += part.capacity();
  for (const TocEntry& entry : this->toc) bytes_ += sizeof(TocEntry) + entry.text.capacity() + entry.id.capacity();
}

Rendering::~Rendering() {
  if (bytes_ >= kLargeRelease) release_free_memory_soon();
}

OpenDocument::~OpenDocument() {
  if (content.size() >= kLargeRelease) release_free_memory_soon();
}

std::size_t OpenDocument::info_size() const {
  std::size_t size = info_head.size() + info_tail.size();
  for (const std::string& part : rendering->html_json) size += part.size();
  return size;
}

std::string OpenDocument::info_json() const {
  std::string whole;
  whole.reserve(info_size());
  whole += info_head;
  for (const std::string& part : rendering->html_json) whole += part;
  whole += info_tail;
  return whole;
}

const std::string& OpenDocument::info_json_gzip() const {
  // Callers arriving together wait for the first one's result; if compressing throws, the next
  // call tries again.
  std::call_once(gzip_once_, [this] { info_json_gzip_ = gzip_fast(info_json()); });
  return info_json_gzip_;
}

}  // namespace sorvel
