#include "app/document_info.hpp"

namespace sorvel {

nlohmann::ordered_json toc_json(const std::vector<TocEntry>& toc) {
  auto entries = nlohmann::ordered_json::array();
  for (const TocEntry& entry : toc)
    entries.push_back({{"level", entry.level}, {"text", entry.text}, {"id", entry.id}});
  return entries;
}

nlohmann::ordered_json document_info(const OpenDocument& document) {
  nlohmann::ordered_json info;
  info["path"] = document.path.string();
  info["title"] = document.title;
  info["html"] = document.rendering->html;
  info["toc"] = toc_json(document.rendering->toc);
  info["modifiedAt"] = unix_millis(document.modified);
  info["size"] = document.size;
  info["encoding"] = document.encoding;
  if (document.warning) info["warning"] = *document.warning;
  info["version"] = document.version;
  return info;
}

}  // namespace sorvel
