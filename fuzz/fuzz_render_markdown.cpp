// libFuzzer target: the whole Markdown pipeline on arbitrary bytes, with destination rewriting on.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "markdown/render.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Static, so the path is built once and not for every input.
  static const std::optional<std::filesystem::path> base_dir{"/nonexistent-sorvel-fuzz/docs"};
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const sorvel::RenderedMarkdown rendered = sorvel::render_markdown(text, base_dir, "fuzz token");
  for (const sorvel::TocEntry& entry : rendered.toc) {
    // An entry needs an anchor to link to and a level from h1 to h6; the trap crashes the process,
    // which libFuzzer records with the input.
    if (entry.id.empty() || entry.level < 1 || entry.level > 6) __builtin_trap();
  }
  // A missing title is fine, an empty one is not.
  if (rendered.title && rendered.title->empty()) __builtin_trap();
  return 0;
}
