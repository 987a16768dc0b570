#include "highlight/highlight.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "highlight/builtin_library.hpp"
#include "highlight/render_block.hpp"
#include "util/ascii.hpp"
#include "util/parallel.hpp"
#include "util/text.hpp"

namespace sorvel {
namespace {

constexpr std::size_t kMaxHighlightedBytes = 262'144;
constexpr std::size_t kMaxSourceFileBytes = 1'048'576;

// A grammar library builds its rules, compiles its patterns and keeps its search results as it
// goes, so one block at a time uses it. Blocks are highlighted at once on as many libraries as
// there are processors, each loaded when first needed; the most recently returned one is lent
// first, so a lone caller keeps the library whose grammars are warm.
class LibraryPool {
 public:
  explicit LibraryPool(std::size_t size) : libraries_(size) {
    for (std::size_t i = size; i-- > 0;) idle_.push_back(i);
  }

  // `lent`: the library this caller had last, lent again when idle (its grammars are warm and its
  // caller's tokenizers are for it); set to the one lent now.
  template <class Use>
  std::string with_library(std::size_t& lent, Use&& use) {
    std::size_t index;
    {
      std::unique_lock lock(mutex_);
      returned_.wait(lock, [&] { return !idle_.empty(); });
      auto chosen = std::ranges::find(idle_, lent);
      if (chosen == idle_.end()) chosen = idle_.end() - 1;
      index = *chosen;
      idle_.erase(chosen);
    }
    lent = index;
    struct GiveBack {
      LibraryPool& pool;
      std::size_t index;
      ~GiveBack() {
        {
          std::lock_guard lock(pool.mutex_);
          pool.idle_.push_back(index);
        }
        pool.returned_.notify_one();
      }
    } give_back{*this, index};
    std::unique_ptr<highlight::GrammarLibrary>& library = libraries_[index];
    if (!library) {
      library = highlight::load_builtin_library();
      if (!library) {
        std::fputs("built-in syntax set must deserialize\n", stderr);
        std::abort();
      }
    }
    return use(*library);
  }

 private:
  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::size_t> idle_;  // indexes into libraries_, the next one to lend last
  std::vector<std::unique_ptr<highlight::GrammarLibrary>> libraries_;
};

LibraryPool& pool() {
  static LibraryPool instance(processor_count());
  return instance;
}

std::string token_for_file_name(std::string_view file_name) {
  std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string extension = ascii_lowercase(file_name.substr(dot + 1));
  if (extension == "zsh") return "bash";
  if (extension == "vue" || extension == "htm" || extension == "xhtml" || extension == "svelte")
    return "html";
  if (extension == "text") return "txt";
  if (extension == "mdown") return "markdown";
  if (extension == "gmakefile") return "makefile";
  return extension;
}

std::string code_block(std::string_view class_token, bool with_class, std::string_view body) {
  std::string out = "<pre><code";
  if (with_class) {
    out += " class=\"language-";
    append_escaped_html(out, class_token);
    out += '"';
  }
  out += '>';
  out += body;
  out += "</code></pre>";
  return out;
}

}  // namespace

// A tokenizer per grammar met, each keeping the lines it remembers for the next block.
struct CodeHighlighter::Tokenizers {
  std::size_t library = SIZE_MAX;  // the library lent last
  std::unordered_map<const highlight::Grammar*, std::unique_ptr<highlight::Tokenizer>> by_grammar;

  highlight::Tokenizer& for_grammar(highlight::Grammar& grammar) {
    auto found = by_grammar.find(&grammar);
    if (found != by_grammar.end()) return *found->second;
    if (by_grammar.size() >= kGrammarsRemembered) by_grammar.clear();
    return *by_grammar.emplace(&grammar, std::make_unique<highlight::Tokenizer>(grammar)).first->second;
  }

  // A tokenizer that remembers too much starts afresh with the next block.
  void bound(const highlight::Grammar& grammar) {
    auto found = by_grammar.find(&grammar);
    if (found != by_grammar.end() && found->second->remembered_bytes() > kRememberedBytesPerGrammar)
      by_grammar.erase(found);
  }

  // The highlighted lines of `code`, or the code escaped when its language is not known.
  std::string highlighted_body(std::string_view lang, std::string_view code);

  static constexpr std::size_t kGrammarsRemembered = 16;
  static constexpr std::size_t kRememberedBytesPerGrammar = 2 << 20;
};

std::string CodeHighlighter::Tokenizers::highlighted_body(std::string_view lang, std::string_view code) {
  return pool().with_library(library, [&](highlight::GrammarLibrary& lib) {
    highlight::Grammar* grammar = nullptr;
    try {
      const highlight::SyntaxEntry* entry = lib.registry().find_by_token(lang);
      // Oniguruma needs valid UTF-8; other text is shown as it is.
      if (entry && valid_utf8_prefix_length(code) == code.size()) grammar = lib.grammar(entry->scope);
      if (grammar) {
        auto body = highlight::render_block(for_grammar(*grammar), code);
        bound(*grammar);
        if (body) return std::move(*body);
      }
    } catch (const std::exception&) {
      // Out of memory in the middle of a block: plain text, the library goes back to the pool, and
      // the tokenizer, possibly half-way through a line, is dropped.
      if (grammar) by_grammar.erase(grammar);
    }
    return escape_html(code);
  });
}

CodeHighlighter::CodeHighlighter() : tokenizers_(std::make_unique<Tokenizers>()) {}
CodeHighlighter::~CodeHighlighter() = default;
CodeHighlighter::CodeHighlighter(CodeHighlighter&&) noexcept = default;
CodeHighlighter& CodeHighlighter::operator=(CodeHighlighter&&) noexcept = default;

std::string CodeHighlighter::highlight(std::string_view lang, std::string_view code) {
  if (code.size() > kMaxHighlightedBytes) return code_block(lang, !lang.empty(), escape_html(code));
  return code_block(lang, !lang.empty(), tokenizers_->highlighted_body(lang, code));
}

std::string highlight_code(std::string_view lang, std::string_view code) {
  return CodeHighlighter().highlight(lang, code);
}

std::string render_source_file(std::string_view file_name, std::string_view text) {
  std::string token = token_for_file_name(file_name);
  if (text.size() <= kMaxSourceFileBytes) return highlight_code(token, text);
  return code_block(token, true, escape_html(text));
}

}  // namespace sorvel
