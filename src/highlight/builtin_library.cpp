#include "highlight/builtin_library.hpp"

#include <string>

#include "util/embedded_table.hpp"

namespace sorvel {
const EmbeddedTable& highlight_grammar_files();
const EmbeddedTable& highlight_registry_file();
}  // namespace sorvel

namespace sorvel::highlight {
std::unique_ptr<GrammarLibrary> load_builtin_library() {
  const std::string* data = highlight_registry_file().find("registry.tsv");
  if (!data) return nullptr;
  auto registry = Registry::parse(*data);
  if (!registry || registry->entries().empty()) return nullptr;
  // The build packs each grammar file of tm-grammars and embeds it under the file's own name.
  return std::make_unique<GrammarLibrary>(std::move(*registry), [](std::string_view grammar) {
    return highlight_grammar_files().find("grammars/" + std::string(grammar) + ".json");
  });
}

}  // namespace sorvel::highlight
