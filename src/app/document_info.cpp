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

// Written directly rather than through a JSON tree: the html member can be tens of megabytes.
std::string document_info_json(const OpenDocument& document) {
  const std::string& html = document.rendering->html;
  std::string out;
  out.reserve(html.size() + html.size() / 8 + 256 + 64 * document.rendering->toc.size());
  auto member = [&](std::string_view key) {
    out.append(out.empty() ? "{" : ",");
    append_json_string(out, key);
    out.push_back(':');
  };
  auto number = [&](auto value) { out.append(fmt::format_int(value).c_str()); };

  member("path");
  append_json_string(out, document.path.native());
  member("title");
  append_json_string(out, document.title);
  member("html");
  append_json_string(out, html);
  member("toc");
  out.push_back('[');
  for (const TocEntry& entry : document.rendering->toc) {
    if (out.back() != '[') out.push_back(',');
    out.append("{\"level\":");
    number(entry.level);
    out.append(",\"text\":");
    append_json_string(out, entry.text);
    out.append(",\"id\":");
    append_json_string(out, entry.id);
    out.push_back('}');
  }
  out.push_back(']');
  member("modifiedAt");
  number(unix_millis(document.modified));
  member("size");
  number(document.size);
  member("encoding");
  append_json_string(out, document.encoding);
  if (document.warning) {
    member("warning");
    append_json_string(out, *document.warning);
  }
  member("version");
  number(document.version);
  out.push_back('}');
  return out;
}

}  // namespace sorvel
