// Every built-in grammar, as packed into the executable, highlights text exactly as its JSON file
// does: packing leaves out repeated rules, which must not change a single span.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "highlight/builtin_library.hpp"
#include "highlight/render_block.hpp"
#include "unit/temp_dir.hpp"

namespace sorvel::highlight {
namespace {

TEST(BuiltinGrammars, PackedHighlightAsTheirJson) {
  const std::filesystem::path json_dir = SORVEL_SOURCE_DIR "/grammars/node_modules/tm-grammars/grammars";
  ASSERT_TRUE(std::filesystem::is_directory(json_dir));
  // The start of each fixture file: code of many languages, for every grammar to read.
  std::string sample;
  for (const auto& file : std::filesystem::directory_iterator(SORVEL_SOURCE_DIR "/tests/highlight/fixtures"))
    sample += testing::read_file(file.path()).substr(0, 1500);

  auto packed = load_builtin_library();
  ASSERT_TRUE(packed);
  std::map<std::string, std::string, std::less<>> json_files;
  GrammarLibrary from_json(packed->registry(), [&](std::string_view grammar) {
    auto [it, inserted] = json_files.try_emplace(std::string(grammar));
    if (inserted) it->second = testing::read_file(json_dir / (std::string(grammar) + ".json"));
    return &it->second;
  });
  int compared = 0;
  for (const SyntaxEntry& entry : packed->registry().entries()) {
    if (entry.grammar.empty() || entry.hidden) continue;
    Grammar* expected = from_json.grammar(entry.scope);
    Grammar* actual = packed->grammar(entry.scope);
    ASSERT_TRUE(expected && actual) << entry.scope;
    EXPECT_EQ(render_block(*actual, sample), render_block(*expected, sample)) << entry.scope;
    ++compared;
  }
  EXPECT_GT(compared, 200);
}

}  // namespace
}  // namespace sorvel::highlight
