#pragma once
// The ordered list of syntaxes the highlighter knows, read from its built-in data file.
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sorvel::highlight {

// Views into the text of its registry.
struct SyntaxEntry {
  std::string_view name;                            // display name
  std::string_view grammar;                         // grammar file, without ".json"; empty for Plain Text
  std::string_view scope;                           // base scope
  bool hidden = false;                              // a helper that other grammars include
  std::span<const std::string_view> extensions;     // also whole file names such as Makefile
  std::span<const std::string_view> injected_into;  // base scopes this injection grammar applies to
};

class Registry {
 public:
  // Reads the tab-separated data file: name, grammar, scope, hidden, extensions, injected into.
  static std::expected<Registry, std::string> parse(std::string data);

  Registry(const Registry& other);  // reads the other's text again
  Registry(Registry&&) = default;
  Registry& operator=(Registry&&) = default;

  // Extension first, then display name; each searched from the last entry, ASCII case ignored.
  const SyntaxEntry* find_by_token(std::string_view token) const;
  const SyntaxEntry* find_by_scope(std::string_view scope) const;
  // Grammars to inject into a grammar of the given base scope, in registry order.
  std::vector<const SyntaxEntry*> injections_for(std::string_view scope) const;

  const std::vector<SyntaxEntry>& entries() const { return entries_; }

 private:
  Registry() = default;

  std::unique_ptr<const std::string> text_;  // which the entries point into, moved or not
  std::vector<std::string_view> words_;      // of the entries' lists, one after another
  std::vector<SyntaxEntry> entries_;
};

}  // namespace sorvel::highlight
