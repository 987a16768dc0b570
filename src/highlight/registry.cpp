/*
 * Reads the syntax list into entries that are views into one text on the heap, and answers lookups
 * by scanning those entries. Parsing collects the words of all list fields in one vector and cuts
 * it into spans only at the end, when it no longer grows. Lookups return pointers into the
 * registry's own entries, so they last no longer than those do. Which entry wins among duplicates
 * depends on the direction of the scan.
 */
#include "highlight/registry.hpp"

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
  // Without a separator `find` gives npos, which the minimum turns into the rest of the text; the
  // second minimum keeps the removal from passing the end.
  const std::size_t end = std::min(rest.find(separator), rest.size());
  const std::string_view field = rest.substr(0, end);
  rest.remove_prefix(std::min(end + 1, rest.size()));
  return field;
}

// The words of a list field, "-" for none, appended to `words`; returns how many.
std::size_t append_words(std::string_view field, std::vector<std::string_view>& words) {
  const std::size_t before = words.size();
  if (field == "-") return 0;
  // Repeated spaces give empty words, which are skipped and not counted.
  while (!field.empty())
    if (std::string_view word = next_field(field, ' '); !word.empty()) words.push_back(word);
  return words.size() - before;
}

}  // namespace

std::expected<Registry, std::string> Registry::parse(std::string data) {
  Registry registry;
  // Held through a pointer because a short string keeps its characters inside the object, and
  // moving the registry would then leave the views behind.
  registry.text_ = std::make_unique<const std::string>(std::move(data));
  std::string_view rest = *registry.text_;
  registry.entries_.reserve(static_cast<std::size_t>(std::ranges::count(rest, '\n')) + 1);
  // Where each entry's lists lie in `words_`, made spans once `words_` stops growing.
  struct Lists {
    std::size_t start, extensions, injected_into;
  };
  std::vector<Lists> lists;
  lists.reserve(registry.entries_.capacity());
  std::size_t line_number = 0;
  while (!rest.empty()) {
    std::string_view line = next_field(rest, '\n');
    ++line_number;
    if (line.empty() || line.starts_with('#')) continue;
    // Counted before the loop below consumes the line. A short line would just yield empty fields,
    // and a long one would lose its tail unnoticed.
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
    // The start is taken before either append, and extensions must go in first: with 7 words
    // stored, 2 extensions and 1 scope become the ranges 7 to 9 and 9 to 10.
    Lists& list = lists.emplace_back(Lists{registry.words_.size(), 0, 0});
    list.extensions = append_words(fields[4], registry.words_);
    list.injected_into = append_words(fields[5], registry.words_);
  }
  const std::span<const std::string_view> words = registry.words_;
  for (std::size_t i = 0; i < lists.size(); ++i) {
    registry.entries_[i].extensions = words.subspan(lists[i].start, lists[i].extensions);
    registry.entries_[i].injected_into =
        words.subspan(lists[i].start + lists[i].extensions, lists[i].injected_into);
  }
  return registry;
}

// Copying the members would leave the views pointing into the other registry. The text has parsed
// once, so the result can be dereferenced, but a registry that was moved from has no text to read.
Registry::Registry(const Registry& other) : Registry(*parse(*other.text_)) {}

// An extension of any entry beats a display name of any other, since all extensions are tried
// before the first name.
const SyntaxEntry* Registry::find_by_token(std::string_view token) const {
  for (const auto& entry : std::views::reverse(entries_))
    for (const auto& extension : entry.extensions)
      if (equal_ascii_ci(extension, token)) return &entry;
  for (const auto& entry : std::views::reverse(entries_))
    if (equal_ascii_ci(entry.name, token)) return &entry;
  return nullptr;
}

// Compares exactly, case included, and the first of several equal scopes wins.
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
