// Tokenizes the files of a corpus manifest with our engine and writes, per file, every line's
// tokens as [start, end, "scope scope …"] in UTF-16 offsets: the form the reference dump uses.
//
//   highlight_dump_tokens MANIFEST.json OUT.jsonl
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "highlight/builtin_library.hpp"
#include "highlight/render_block.hpp"
#include "highlight/tokenizer.hpp"

namespace {

using namespace sorvel::highlight;

// A path that cannot be opened gives an empty string; for the manifest that fails to parse, so
// main returns 1.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return std::move(ss).str();
}

// UTF-16 length of each byte prefix of `line`.
std::vector<int> utf16_offsets(std::string_view line) {
  // One entry more than there are bytes, so that a token ending at line.size() can be looked up
  // too.
  std::vector<int> offsets(line.size() + 1, 0);
  int units = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    offsets[i] = units;
    auto byte = static_cast<unsigned char>(line[i]);
    // A character counts at its lead byte, twice from F0 up, where UTF-16 needs a surrogate pair.
    // For "a", a four-byte character and "b" the offsets are 0, 1, 3, 3, 3, 3, 4.
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  offsets[line.size()] = units;
  return offsets;
}

std::string scope_list(const ScopeNode* scopes) {
  std::vector<std::string_view> names;
  // Parent links run from the innermost scope outwards, so the names are collected first and
  // written in reverse, outermost first.
  for (const ScopeNode* s = scopes; s; s = s->parent) names.push_back(s->scope);
  std::string out;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (!out.empty()) out += ' ';
    out += *it;
  }
  return out;
}

nlohmann::json dump_file(Grammar& grammar, const std::string& text) {
  nlohmann::json lines = nlohmann::json::array();
  Tokenizer tokenizer(grammar, std::chrono::milliseconds(5000));
  std::vector<LineToken> tokens;
  std::string error;
  for_each_line(text, [&](std::string_view with_break) {
    // Returning ends only this line's call, so after a failure each later line is skipped here;
    // lines already dumped stay in the result beside the error.
    if (!error.empty()) return;
    std::string_view line =
        with_break.ends_with('\n') ? with_break.substr(0, with_break.size() - 1) : with_break;
    std::string input(line);
    input += '\n';
    if (auto ok = tokenizer.tokenize_line(input, tokens); !ok) {
      error = ok.error() == TokenizeError::budget_exhausted ? "budget exhausted" : "engine error";
      return;
    }
    auto offsets = utf16_offsets(line);
    nlohmann::json out = nlohmann::json::array();
    int start = 0;
    const int length = static_cast<int>(line.size());
    for (const LineToken& token : tokens) {
      int end = std::min(token.end, length);
      // The tokenizer saw the added line break, which the dump leaves out: for "ab", ends 2 and 3
      // both clamp to 2, and the second token, now empty, is dropped.
      if (end <= start) continue;
      out.push_back({offsets[start], offsets[end], scope_list(token.scopes)});
      start = end;
    }
    lines.push_back(std::move(out));
  });
  nlohmann::json result = {{"lines", std::move(lines)}};
  if (!error.empty()) result["error"] = error;
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: highlight_dump_tokens MANIFEST.json OUT.jsonl\n";
    return 2;
  }
  auto manifest = nlohmann::json::parse(read_file(argv[1]), nullptr, false);
  auto library = load_builtin_library();
  if (manifest.is_discarded() || !library) {
    std::cerr << "cannot read the manifest or the built-in registry\n";
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  for (const auto& item : manifest["files"]) {
    const std::string scope = item["scope"];
    const std::string path = item["path"];
    Grammar* grammar = library->grammar(scope);
    nlohmann::json result;
    // An unknown scope gets a record with an error and no lines; the run goes on and the exit code
    // does not show it.
    if (grammar)
      result = dump_file(*grammar, read_file(path));
    else
      result = {{"error", "unknown scope " + scope}, {"lines", nlohmann::json::array()}};
    result["path"] = path;
    // No indentation keeps each record on one line, and replacing invalid UTF-8 keeps dump from
    // throwing.
    out << result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  }
  return out ? 0 : 1;
}
