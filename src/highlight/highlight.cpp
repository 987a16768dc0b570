#include "highlight/highlight.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "highlight/builtin_library.hpp"
#include "highlight/render_block.hpp"
#include "util/ascii.hpp"
#include "util/text.hpp"

namespace sorvel {
namespace {

constexpr std::size_t kMaxHighlightedBytes = 262'144;
constexpr std::size_t kMaxSourceFileBytes = 1'048'576;

// One lock serialises all highlighting: the grammars' lazily built rules and scanners are shared.
struct SharedHighlighter {
  std::mutex lock;
  std::unique_ptr<highlight::GrammarLibrary> library;
};

SharedHighlighter& shared() {
  static SharedHighlighter instance;
  return instance;
}

// Called with the lock held.
highlight::GrammarLibrary& library(SharedHighlighter& state) {
  if (!state.library) {
    state.library = highlight::load_builtin_library();
    if (!state.library) {
      std::fputs("built-in syntax set must deserialize\n", stderr);
      std::abort();
    }
  }
  return *state.library;
}

std::string highlighted_body(std::string_view lang, std::string_view code) {
  SharedHighlighter& state = shared();
  std::lock_guard guard(state.lock);
  try {
    auto& lib = library(state);
    const highlight::SyntaxEntry* entry = lib.registry().find_by_token(lang);
    // Oniguruma needs valid UTF-8; other text is shown as it is.
    if (entry && valid_utf8_prefix_length(code) == code.size()) {
      if (highlight::Grammar* grammar = lib.grammar(entry->scope))
        if (auto body = highlight::render_block(*grammar, code)) return std::move(*body);
    }
  } catch (const std::exception&) {
    // Out of memory in the middle of a block: plain text, and the lock is released for the next call.
  }
  return escape_html(code);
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

std::string highlight_code(std::string_view lang, std::string_view code) {
  if (code.size() > kMaxHighlightedBytes) return code_block(lang, !lang.empty(), escape_html(code));
  return code_block(lang, !lang.empty(), highlighted_body(lang, code));
}

std::string render_source_file(std::string_view file_name, std::string_view text) {
  std::string token = token_for_file_name(file_name);
  if (text.size() <= kMaxSourceFileBytes) return highlight_code(token, text);
  return code_block(token, true, escape_html(text));
}

}  // namespace sorvel
