#pragma once
// The ordered list of syntaxes the highlighter knows, read from its built-in data file.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace sorvel::highlight {

struct SyntaxEntry {
  std::string name;                        // display name
  std::string grammar;                     // grammar file, without ".json"; empty for Plain Text
  std::string scope;                       // base scope
  bool hidden = false;                     // a helper that other grammars include
  std::vector<std::string> extensions;     // also whole file names such as Makefile
  std::vector<std::string> injected_into;  // base scopes this injection grammar applies to
};

class Registry {
 public:
  // Reads the tab-separated data file: name, grammar, scope, hidden, extensions, injected into.
  static std::expected<Registry, std::string> parse(std::string_view data);

  // Extension first, then display name; each searched from the last entry, ASCII case ignored.
  const SyntaxEntry* find_by_token(std::string_view token) const;
  const SyntaxEntry* find_by_scope(std::string_view scope) const;
  // Grammars to inject into a grammar of the given base scope, in registry order.
  std::vector<const SyntaxEntry*> injections_for(std::string_view scope) const;

  const std::vector<SyntaxEntry>& entries() const { return entries_; }

 private:
  std::vector<SyntaxEntry> entries_;
};

}  // namespace sorvel::highlight
