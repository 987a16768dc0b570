#include "highlight/builtin_library.hpp"

#include <string>

#include "util/embedded_table.hpp"
#include "util/fresh_memory.hpp"

namespace sorvel {
const EmbeddedTable& highlight_grammar_files();
const EmbeddedTable& highlight_registry_file();
}  // namespace sorvel

namespace sorvel::highlight {
namespace {

// What making the library allocates, about: a decompression context, the registry and its entries.
constexpr std::size_t kLibraryHeap = 192 * 1024;

}  // namespace

std::unique_ptr<GrammarLibrary> load_builtin_library() {
  expect_heap_allocations(kLibraryHeap);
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
