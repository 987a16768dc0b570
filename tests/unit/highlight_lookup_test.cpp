// Language lookup in the built-in registry: extension first, then display name, last entry wins.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "highlight/builtin_library.hpp"
#include "util/embedded_table.hpp"

namespace sorvel {
// Declared in sorvel and not in the highlight namespace below, where it would name a different
// function and fail to link.
const EmbeddedTable& highlight_grammar_files();
}

namespace sorvel::highlight {
namespace {

class HighlightLookup : public ::testing::Test {
 protected:
  // Loaded once and shared by all tests of this fixture. Ownership is given up with release, and
  // nothing deletes the library, so it lasts until the process ends.
  static void SetUpTestSuite() { library_ = load_builtin_library().release(); }
  static GrammarLibrary* library_;
};
GrammarLibrary* HighlightLookup::library_ = nullptr;

TEST_F(HighlightLookup, TokensFindTheirSyntax) {
  struct Row {
    const char* token;
    const char* syntax;
  };
  // Some rows show the order of lookup. "js" is found as an extension and gives the Babel syntax,
  // while "javascript" is found as a display name and gives the plain one. Where several syntaxes
  // claim an extension the last one wins, which is how "h" comes to be Objective-C and "fs" GLSL.
  // Case does not matter, as "PY" shows.
  const Row rows[] = {
      {"c", "C"},
      {"h", "Objective-C"},
      {"cpp", "C++"},
      {"c++", "C++"},
      {"cc", "C++"},
      {"hpp", "C++"},
      {"cs", "C#"},
      {"go", "Go"},
      {"py", "Python"},
      {"python", "Python"},
      {"PY", "Python"},
      {"js", "JavaScript (Babel)"},
      {"jsx", "JavaScript (Babel)"},
      {"javascript", "JavaScript"},
      {"ts", "TypeScript"},
      {"typescript", "TypeScript"},
      {"tsx", "TypeScriptReact"},
      {"json", "JSON"},
      {"yaml", "YAML"},
      {"yml", "YAML"},
      {"toml", "TOML"},
      {"html", "HTML"},
      {"htm", "HTML"},
      {"xml", "XML"},
      {"css", "CSS"},
      {"scss", "SCSS"},
      {"less", "Less"},
      {"sql", "SQL"},
      {"sh", "Bourne Again Shell (bash)"},
      {"bash", "Bourne Again Shell (bash)"},
      {"zsh", "Bourne Again Shell (bash)"},
      {"powershell", "PowerShell"},
      {"ps1", "PowerShell"},
      {"java", "Java"},
      {"kt", "Kotlin"},
      {"swift", "Swift"},
      {"php", "PHP"},
      {"lua", "Lua"},
      {"rb", "Ruby"},
      {"r", "R"},
      {"dart", "Dart"},
      {"zig", "Zig"},
      {"kotlin", "Kotlin"},
      {"ruby", "Ruby"},
      {"perl", "Perl"},
      {"haskell", "Haskell"},
      {"julia", "Julia"},
      {"clojure", "Clojure"},
      {"elixir", "Elixir"},
      {"erlang", "Erlang"},
      {"latex", "LaTeX"},
      {"verilog", "Verilog"},
      {"nginx", "Nginx"},
      {"dockerfile", "Dockerfile"},
      {"Dockerfile", "Dockerfile"},
      {"makefile", "Makefile"},
      {"diff", "Diff"},
      {"patch", "Diff"},
      {"ini", "INI"},
      {"md", "Markdown"},
      {"markdown", "Markdown"},
      {"tex", "LaTeX"},
      {"fs", "GLSL"},
      {"v", "Verilog"},
      {"vue", "Vue Component"},
      {"svelte", "Svelte"},
      {"txt", "Plain Text"},
      {"rs", "Rust"},
      {"asp", "HTML (Derivative)"},
      {"asa", "Visual Basic"},
  };
  for (const auto& row : rows) {
    const SyntaxEntry* entry = library_->registry().find_by_token(row.token);
    // Stops the test at the first token not found, because the next line reads through the
    // pointer.
    ASSERT_NE(entry, nullptr) << row.token;
    EXPECT_EQ(entry->name, row.syntax) << row.token;
  }
}

// A token has to equal an extension or a whole display name. "shell" finds nothing although
// "Bourne Again Shell (bash)" contains it, and common short names such as "golang" are not
// translated.
TEST_F(HighlightLookup, TokensWithoutSyntaxFindNothing) {
  for (const char* token :
       {"", "shell", "console", "text", "plaintext", "csharp", "golang", "objc", "fsharp", "math", "no-such"})
    EXPECT_EQ(library_->registry().find_by_token(token), nullptr) << token;
}

// Checks both directions: each grammar the registry names must load, and each grammar file built
// in must be named by the registry. A grammar added on one side alone fails here.
TEST_F(HighlightLookup, RegistryAndBuiltInGrammarsMatch) {
  std::set<std::string> listed;
  for (const auto& entry : library_->registry().entries()) {
    // Entries such as Plain Text have no grammar file, so there is nothing to load for them.
    if (entry.grammar.empty()) continue;
    listed.insert("grammars/" + std::string(entry.grammar) + ".json");
    EXPECT_NE(library_->raw_grammar(entry.scope), nullptr) << entry.name << " does not load";
  }
  for (const auto& file : highlight_grammar_files().entries()) {
    if (std::string_view(file.name).starts_with("grammars/")) {
      EXPECT_TRUE(listed.contains(std::string(file.name))) << file.name << " is not in the registry";
    }
  }
  // Without a lower bound, an empty registry and an empty table would agree with each other and
  // pass.
  EXPECT_GE(listed.size(), 250u);
}

TEST(RegistryFile, ReadsEntriesAndNamesTheFirstMalformedLine) {
  // Comment lines and blank lines are skipped, "-" stands for an empty field, two spaces between
  // extensions do not make an empty one, and the last line needs no line break.
  auto registry = Registry::parse(
      "# name\tgrammar\tscope\thidden\textensions\tinjected into\n"
      "\n"
      "Plain Text\t-\ttext\tno\ttxt  text\t-\n"
      "Helper\thelper\tsource.helper\tyes\t-\tsource.a source.b");
  ASSERT_TRUE(registry) << registry.error();
  ASSERT_EQ(registry->entries().size(), 2u);
  const SyntaxEntry& plain = registry->entries()[0];
  EXPECT_EQ(plain.grammar, "");
  EXPECT_TRUE(std::ranges::equal(plain.extensions, std::vector<std::string_view>{"txt", "text"}));
  const SyntaxEntry& helper = registry->entries()[1];
  EXPECT_TRUE(helper.hidden);
  EXPECT_TRUE(helper.extensions.empty());
  EXPECT_TRUE(std::ranges::equal(helper.injected_into, std::vector<std::string_view>{"source.a", "source.b"}));

  for (std::string_view line : {"C\tc\tsource.c\tno\tc",              // five fields
                                "C\tc\tsource.c\tno\tc\t-\textra",     // seven
                                "C\tc\tsource.c\tmaybe\tc\t-",          // hidden neither yes nor no
                                "\tc\tsource.c\tno\tc\t-", "C\tc\t\tno\tc\t-"}) {  // no name, no scope
    // A good line goes first, so the error must count lines from 1 and name the second; a parser
    // that always blamed the first line would fail.
    auto broken = Registry::parse("Plain Text\t-\ttext\tno\ttxt\t-\n" + std::string(line) + "\n");
    ASSERT_FALSE(broken) << line;
    EXPECT_EQ(broken.error(), "malformed registry line 2") << line;
  }
}

}  // namespace
}  // namespace sorvel::highlight
