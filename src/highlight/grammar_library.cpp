/*
 * Resolves a base scope in two cached steps: first the raw grammar, loaded and parsed or made up
 * for a syntax without rules, then the Grammar built on top of it. Both caches own their entries
 * through pointers, so what callers receive stays put as the maps grow.
 */
#include "highlight/grammar_library.hpp"

#include "highlight/packed_grammar.hpp"

namespace sorvel::highlight {

GrammarLibrary::GrammarLibrary(Registry registry, Loader loader)
    : registry_(std::move(registry)), loader_(std::move(loader)) {}

GrammarLibrary::~GrammarLibrary() = default;

const RawGrammar* GrammarLibrary::raw_grammar(std::string_view scope) {
  std::string key(scope);
  if (auto it = raw_.find(key); it != raw_.end()) return it->second.get();
  std::unique_ptr<RawGrammar> grammar;
  if (const SyntaxEntry* entry = registry_.find_by_scope(scope)) {
    if (entry->grammar.empty()) {
      // A syntax without rules: the whole text carries the base scope alone.
      grammar = std::make_unique<RawGrammar>();
      // Set before the rule below, which takes its name from this string.
      grammar->scope_name = entry->scope;
      RawRule& self = grammar->add_rule();
      grammar->set_text(self, RawRule::kName, grammar->scope_name);
      grammar->self = &self;
      grammar->repository = &grammar->repository_storage.emplace_back();
    } else if (const std::string* text = loader_(entry->grammar)) {
      auto parsed = is_packed_grammar(*text) ? unpack_raw_grammar(*text) : parse_raw_grammar(*text);
      // A text that declares another scope than its registry entry counts as unreadable.
      if (parsed && (*parsed)->scope_name == entry->scope) grammar = std::move(*parsed);
    }
  }
  // Failures are stored too, as nullptr, so an unknown or broken scope is not loaded again.
  return raw_.emplace(std::move(key), std::move(grammar)).first->second.get();
}

Grammar* GrammarLibrary::grammar(std::string_view scope) {
  std::string key(scope);
  if (auto it = grammars_.find(key); it != grammars_.end()) return it->second.get();
  const RawGrammar* raw = raw_grammar(scope);
  if (!raw) return nullptr;
  auto grammar = std::make_unique<Grammar>(*this, *raw);
  return grammars_.emplace(std::move(key), std::move(grammar)).first->second.get();
}

}  // namespace sorvel::highlight
