#include "markdown/highlight/registry.hpp"

#include "util/ascii.hpp"

#include <algorithm>
#include <ranges>

namespace sorvel::highlight {
namespace {

bool equal_ascii_ci(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() &&
         std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  for (auto part : std::views::split(text, separator)) parts.emplace_back(part.begin(), part.end());
  return parts;
}

std::vector<std::string> word_list(const std::string& field) {
  std::vector<std::string> words;
  if (field == "-") return words;
  for (auto& word : split(field, ' '))
    if (!word.empty()) words.push_back(std::move(word));
  return words;
}

}  // namespace

std::expected<Registry, std::string> Registry::parse(std::string_view data) {
  Registry registry;
  std::size_t line_number = 0;
  for (const auto& line : split(data, '\n')) {
    ++line_number;
    if (line.empty() || line.starts_with('#')) continue;
    auto fields = split(line, '\t');
    if (fields.size() != 6 || fields[0].empty() || fields[2].empty() ||
        (fields[3] != "yes" && fields[3] != "no"))
      return std::unexpected("malformed registry line " + std::to_string(line_number));
    SyntaxEntry& entry = registry.entries_.emplace_back();
    entry.name = fields[0];
    entry.grammar = fields[1] == "-" ? std::string() : fields[1];
    entry.scope = fields[2];
    entry.hidden = fields[3] == "yes";
    entry.extensions = word_list(fields[4]);
    entry.injected_into = word_list(fields[5]);
  }
  return registry;
}

const SyntaxEntry* Registry::find_by_token(std::string_view token) const {
  for (const auto& entry : std::views::reverse(entries_))
    for (const auto& extension : entry.extensions)
      if (equal_ascii_ci(extension, token)) return &entry;
  for (const auto& entry : std::views::reverse(entries_))
    if (equal_ascii_ci(entry.name, token)) return &entry;
  return nullptr;
}

const SyntaxEntry* Registry::find_by_scope(std::string_view scope) const {
  for (const auto& entry : entries_)
    if (entry.scope == scope) return &entry;
  return nullptr;
}

std::vector<const SyntaxEntry*> Registry::injections_for(std::string_view scope) const {
  std::vector<const SyntaxEntry*> out;
  for (const auto& entry : entries_)
    if (std::ranges::find(entry.injected_into, scope) != entry.injected_into.end()) out.push_back(&entry);
  return out;
}

}  // namespace sorvel::highlight
