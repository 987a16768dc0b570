// Throughput of render_markdown on a large prose document (no code blocks) against cmark-gfm's own
// HTML renderer with the same extensions on the same input, measured alternately in one run.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "../tests/markdown/cmark_reference.hpp"
#include "markdown/render.hpp"
#include "prose_document.hpp"

namespace {

// Times a single call; the minimum over the rounds is taken in main. Adding the output size to
// sink gives each render a result that is used.
template <typename Render>
double best_seconds(Render&& render, std::size_t& sink) {
  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  sink += render();
  return std::chrono::duration<double>(clock::now() - start).count();
}

}  // namespace

int main() {
  const std::string text = sorvel::bench::prose_document(4'000'000);
  const std::optional<std::filesystem::path> base_dir = std::filesystem::temp_directory_path();
  std::size_t sink = 0;
  // Starts far above any real run, so the first round always replaces it.
  double ours = 1e9;
  double reference = 1e9;
  for (int round = 0; round < 7; ++round) {
    // Both renderers run in every round, so a slow spell of the machine tends to affect both. The
    // lambda returns only the size, so freeing the output is timed on either side.
    ours = std::min(
        ours,
        best_seconds([&] { return sorvel::render_markdown(text, base_dir, "token").html.size(); }, sink));
    reference = std::min(
        reference,
        best_seconds([&] { return sorvel::cmark_markdown_to_html_with_extensions(text).size(); }, sink));
  }
  const double megabytes = static_cast<double>(text.size()) / 1e6;
  fmt::print("input: {:.1f} MB of prose without code blocks (output bytes checksum {})\n", megabytes, sink);
  fmt::print("render_markdown:                        {:.1f} MB/s\n", megabytes / ours);
  fmt::print("cmark-gfm cmark_render_html (reference): {:.1f} MB/s\n", megabytes / reference);
  // Throughput is size over time, so the size cancels out and the times swap places: 0.05 s
  // against a reference of 0.04 s gives 0.80.
  fmt::print("ratio render_markdown / cmark-gfm: {:.2f} (target >= 0.8)\n", reference / ours);
  return 0;
}
