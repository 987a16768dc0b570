#pragma once
// Every grammar of the registry, each read and prepared only when first needed.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "highlight/grammar.hpp"
#include "highlight/raw_grammar.hpp"
#include "highlight/regex_scanner.hpp"
#include "highlight/registry.hpp"

namespace sorvel::highlight {

class GrammarLibrary {
 public:
  // Returns a grammar file by its registry name, as JSON text or packed, or nullptr. The text must
  // stay as it is while the library lives: a packed grammar's rules point into it.
  using Loader = std::function<const std::string*(std::string_view grammar)>;

  GrammarLibrary(Registry registry, Loader loader);
  ~GrammarLibrary();
  GrammarLibrary(const GrammarLibrary&) = delete;
  GrammarLibrary& operator=(const GrammarLibrary&) = delete;

  const Registry& registry() const { return registry_; }
  bool knows_scope(std::string_view scope) const { return registry_.find_by_scope(scope) != nullptr; }

  // The raw grammar of a base scope, read on first use; nullptr when unknown or unreadable.
  const RawGrammar* raw_grammar(std::string_view scope);
  // The grammar to tokenize text of this base scope with; nullptr when unknown or unreadable.
  Grammar* grammar(std::string_view scope);

  PatternCache& patterns() { return patterns_; }

 private:
  Registry registry_;
  Loader loader_;
  std::unordered_map<std::string, std::unique_ptr<RawGrammar>> raw_;  // nullptr: could not be read
  PatternCache patterns_;  // after the raw grammars: patterns refer to their texts
  std::unordered_map<std::string, std::unique_ptr<Grammar>> grammars_;
};

}  // namespace sorvel::highlight
