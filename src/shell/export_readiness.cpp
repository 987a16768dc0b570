/*
 * Carries a document's ready signal from the page to native code. A script holding the export's
 * format and path is spliced into the HTML; once loaded, the page posts both back with its height,
 * and the parser turns that text into a Ready or refuses it.
 */
#include "shell/export_readiness.hpp"

#include <nlohmann/json.hpp>

#include "util/json_text.hpp"
#include "util/text.hpp"

namespace sorvel::shell {

namespace {

std::string json_literal(std::string_view text, std::string_view fallback) {
  std::string literal;
  append_json_string(literal, valid_utf8_prefix_length(text) == text.size() ? text : fallback);
  return literal;
}

}  // namespace

std::string readiness_script(std::string_view format, std::string_view path) {
  std::string script =
      "<script>(function(){function n(){try{var h=Math.max(document.documentElement.scrollHeight,"
      "document.body?document.body.scrollHeight:0);window.ipc.postMessage(JSON.stringify({type:'export-ready',"
      "format:";
  // A path replaced by "" here is still posted, but parse_ready_message refuses an empty path, so
  // such a message yields no Ready.
  script.append(json_literal(format, "pdf")).append(",path:").append(json_literal(path, ""));
  script.append(
      ",height:h}))}catch(e){}}if(document.readyState==='complete')n();else "
      "window.addEventListener('load',n,{once:true});})();</script>");
  return script;
}

std::string with_readiness_script(std::string_view html, std::string_view script) {
  // The last match is taken because an earlier closing body tag may be mere text inside a script
  // or a comment.
  std::size_t body_end = html.rfind("</body>");
  if (body_end == std::string_view::npos) body_end = html.size();
  std::string document;
  document.reserve(html.size() + script.size());
  document.append(html.substr(0, body_end)).append(script).append(html.substr(body_end));
  return document;
}

std::optional<Ready> parse_ready_message(std::string_view text) {
  // With exceptions turned off, malformed text comes back as a discarded value instead of
  // throwing.
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded()) return std::nullopt;
  nlohmann::json type, format, path, height;
  if (json.is_object()) {
    type = json.value("type", nlohmann::json());
    format = json.value("format", nlohmann::json());
    path = json.value("path", nlohmann::json());
    height = json.value("height", nlohmann::json());
  } else if (json.is_array() && json.size() == 4) {
    type = json[0], format = json[1], path = json[2], height = json[3];
  } else {
    return std::nullopt;
  }
  if (!type.is_string() || type != "export-ready" || !format.is_string()) return std::nullopt;
  // A missing member was read as null above, so a missing height is accepted and stays 0, while -1
  // or 12.5 is refused.
  if (!(path.is_null() || path.is_string()) || !(height.is_null() || height.is_number_unsigned()))
    return std::nullopt;
  Ready ready{format.get<std::string>(), path.is_string() ? path.get<std::string>() : "", 0};
  if (ready.path.empty()) return std::nullopt;
  if (height.is_number_unsigned()) {
    auto value = height.get<std::uint64_t>();
    // Checked before the cast, which would turn 4294967296 into 0.
    if (value > UINT32_MAX) return std::nullopt;
    ready.height = static_cast<std::uint32_t>(value);
  }
  return ready;
}

}  // namespace sorvel::shell
