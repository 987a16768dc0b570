/*
 * Writes the document's answer as text around the rendering's html, which goes into neither
 * buffer; toc_json gives the outline alone as a JSON tree. The head ends at the html key's colon
 * and the tail begins with the comma after that value, so neither is valid JSON by itself.
 * Rendering, title and version must be set beforehand.
 */
#include "app/document_info.hpp"

#include <fmt/format.h>

#include "util/json_text.hpp"

namespace sorvel {

nlohmann::ordered_json toc_json(const std::vector<TocEntry>& toc) {
  auto entries = nlohmann::ordered_json::array();
  for (const TocEntry& entry : toc)
    entries.push_back({{"level", entry.level}, {"text", entry.text}, {"id", entry.id}});
  return entries;
}

// Written directly rather than through a JSON tree: the html member can be tens of megabytes, and
// it is not copied here at all but sent from the rendering.
void write_document_info(OpenDocument& document) {
  auto member = [](std::string& out, std::string_view key) {
    // An empty buffer opens the object and any other gets a comma; the tail already holds text by
    // its first call here, so it never opens a second object.
    out.append(out.empty() ? "{" : ",");
    append_json_string(out, key);
    out.push_back(':');
  };
  auto number = [](std::string& out, auto value) { out.append(fmt::format_int(value).c_str()); };

  std::string& head = document.info_head;
  head.clear();
  member(head, "path");
  append_json_string(head, document.path.native());
  member(head, "title");
  append_json_string(head, document.title);
  member(head, "html");

  std::string& tail = document.info_tail;
  tail.assign(",\"toc\":[");
  for (const TocEntry& entry : document.rendering->toc) {
    // The last character is the bracket only before the first entry; later it is the previous
    // entry's closing brace.
    if (tail.back() != '[') tail.push_back(',');
    tail.append("{\"level\":");
    number(tail, entry.level);
    tail.append(",\"text\":");
    append_json_string(tail, entry.text);
    tail.append(",\"id\":");
    append_json_string(tail, entry.id);
    tail.push_back('}');
  }
  tail.push_back(']');
  member(tail, "modifiedAt");
  number(tail, unix_millis(document.modified));
  member(tail, "size");
  number(tail, document.size);
  member(tail, "encoding");
  append_json_string(tail, document.encoding);
  if (document.warning) {
    member(tail, "warning");
    append_json_string(tail, *document.warning);
  }
  member(tail, "version");
  number(tail, document.version);
  tail.push_back('}');
}

}  // namespace sorvel
