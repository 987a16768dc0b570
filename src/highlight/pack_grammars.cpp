// Build-time tool: reads TextMate grammar files with the highlighter's own reader and writes each
// in its packed form, under the same file name, into the output folder.
//
//   pack_grammars OUT_DIR GRAMMAR.json...
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "highlight/packed_grammar.hpp"

namespace fs = std::filesystem;

namespace {

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return std::move(ss).str();
}

// Leaves an unchanged file alone, so what embeds it is not rebuilt.
bool write_if_changed(const fs::path& path, const std::string& content) {
  if (read_file(path) == content) return true;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: pack_grammars OUT_DIR GRAMMAR.json...\n";
    return 2;
  }
  const fs::path out_dir = argv[1];
  std::error_code ec;
  fs::create_directories(out_dir, ec);
  for (int i = 2; i < argc; ++i) {
    const fs::path path = argv[i];
    auto text = read_file(path);
    if (!text) {
      std::cerr << "pack_grammars: cannot read " << path << "\n";
      return 1;
    }
    auto grammar = sorvel::highlight::parse_raw_grammar(*text);
    if (!grammar) {
      std::cerr << "pack_grammars: " << path << ": " << grammar.error() << "\n";
      return 1;
    }
    if (!write_if_changed(out_dir / path.filename(), sorvel::highlight::pack_raw_grammar(**grammar))) {
      std::cerr << "pack_grammars: cannot write into " << out_dir << "\n";
      return 1;
    }
  }
  return 0;
}
