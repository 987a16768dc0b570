#include "shell/page_message.hpp"

#include <nlohmann/json.hpp>

#include <optional>

namespace sorvel::shell {

namespace {

std::string_view strip_quotes(std::string_view text) {
  while (text.starts_with('"')) text.remove_prefix(1);
  while (text.ends_with('"')) text.remove_suffix(1);
  return text;
}

// A member of the export record: its text, empty when absent, nothing when it is not a text (the
// whole message is then refused, as any malformed one).
std::optional<std::string> text_member(const nlohmann::json& record, const char* name) {
  auto it = record.find(name);
  if (it == record.end()) return std::string();
  if (!it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::vector<std::string>> text_list_member(const nlohmann::json& record, const char* name) {
  std::vector<std::string> texts;
  auto it = record.find(name);
  if (it == record.end()) return texts;
  if (!it->is_array()) return std::nullopt;
  for (const auto& item : *it) {
    if (!item.is_string()) return std::nullopt;
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

PageRequest parse_export_message(std::string_view text) {
  auto record = nlohmann::json::parse(text, nullptr, false);
  if (record.is_discarded() || !record.is_object()) return IgnoredMessage{};
  auto type = record.find("type");
  if (type == record.end() || !type->is_string()) return IgnoredMessage{};
  if (*type == "export") {
    auto format = text_member(record, "format");
    auto name = text_member(record, "name");
    auto html = text_member(record, "html");
    if (!format || !name || !html) return IgnoredMessage{};
    return ShellEvent{ExportRequested{std::move(*format), std::move(*name), std::move(*html)}};
  }
  if (*type == "export-dir") {
    auto root = text_member(record, "root");
    auto exclude = text_list_member(record, "exclude");
    if (!root || !exclude) return IgnoredMessage{};
    return ShellEvent{ExportDirRequested{std::move(*root), std::move(*exclude)}};
  }
  return IgnoredMessage{};
}

}  // namespace

PageRequest parse_page_message(std::string_view text) {
  text = strip_quotes(text);
  if (text == "open") return ShellEvent{ShowOpenPanel{}};
  if (text == "open-folder") return ShellEvent{ShowOpenFolderPanel{}};
  if (text == "dirty") return SetPageDirty{true};
  if (text == "clean") return SetPageDirty{false};
  if (text == "close-window") return ShellEvent{CloseWindow{}};
  if (text.starts_with('{')) return parse_export_message(text);
  return IgnoredMessage{};
}

}  // namespace sorvel::shell
