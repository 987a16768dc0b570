/*
 * Reads the tab-separated list of syntaxes into entries and answers lookups by walking them.
 * Parsing consumes one view piece by piece, first into lines, then fields, then words. Line order
 * is kept and decides between entries that match equally. Lookups return pointers into the
 * registry's vector, which hold only as long as its entries do.
 */
#include "markdown/highlight/registry.hpp"

#include "util/ascii.hpp"

#include <algorithm>
#include <ranges>
#include <vector>

namespace sorvel::highlight {
namespace {

bool equal_ascii_ci(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// The text up to the next `separator` (or the end), which `rest` is moved past.
std::string_view next_field(std::string_view& rest, char separator) {
  // With no separator left, find gives npos and the field is all of `rest`, which ends up empty:
  // "a b" yields "a", then "b".
  const std::size_t end = std::min(rest.find(separator), rest.size());
  const std::string_view field = rest.substr(0, end);
  rest.remove_prefix(std::min(end + 1, rest.size()));
  return field;
}

std::vector<std::string> word_list(std::string_view field) {
  std::vector<std::string> words;
  if (field == "-") return words;
  // Repeated spaces produce empty words, which are skipped.
  while (!field.empty())
    if (std::string_view word = next_field(field, ' '); !word.empty()) words.emplace_back(word);
  return words;
}

}  // namespace

std::expected<Registry, std::string> Registry::parse(std::string_view data) {
  Registry registry;
  registry.entries_.reserve(static_cast<std::size_t>(std::ranges::count(data, '\n')) + 1);
  std::size_t line_number = 0;
  while (!data.empty()) {
    std::string_view line = next_field(data, '\n');
    // Blank and comment lines count too, so the number in an error matches the file.
    ++line_number;
    if (line.empty() || line.starts_with('#')) continue;
    // Counted before the split, which consumes `line` and would turn missing fields into empty
    // ones and ignore surplus ones.
    const bool six_fields = std::ranges::count(line, '\t') == 5;
    std::string_view fields[6];
    for (std::string_view& field : fields) field = next_field(line, '\t');
    if (!six_fields || fields[0].empty() || fields[2].empty() || (fields[3] != "yes" && fields[3] != "no"))
      return std::unexpected("malformed registry line " + std::to_string(line_number));
    SyntaxEntry& entry = registry.entries_.emplace_back();
    entry.name = fields[0];
    entry.grammar = fields[1] == "-" ? std::string_view() : fields[1];
    entry.scope = fields[2];
    entry.hidden = fields[3] == "yes";
    entry.extensions = word_list(fields[4]);
    entry.injected_into = word_list(fields[5]);
  }
  return registry;
}

const SyntaxEntry* Registry::find_by_token(std::string_view token) const {
  // Extensions of all entries are tried before any name, so an extension match beats a name match
  // in a later entry.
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
