// Throughput of render_markdown on a large prose document (no code blocks) against cmark-gfm's own
// HTML renderer with the same extensions on the same input, measured alternately in one run.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "../tests/markdown/cmark_reference.hpp"
#include "markdown/render.hpp"

namespace {

// About 4 MB of varied prose: headings, paragraphs with inline markup, links, lists, quotes, tables,
// task lists, footnotes and a little mathematics.
std::string prose_document() {
  std::string text;
  for (int section = 0; text.size() < 4'000'000; ++section) {
    text += fmt::format("## Section {} of the *reader's* guide\n\n", section);
    for (int paragraph = 0; paragraph < 6; ++paragraph) {
      text += fmt::format(
          "Paragraph {} explains **why** the _renderer_ keeps `state` local to each call, and links to "
          "[the reference](https://example.com/ref/{}) as well as the [notes](#section-{}). Prices such as "
          "$5 and $6 stay text, while $x_{}^2$ is mathematics.{} Long lines wrap\nonto a second line with "
          "~~struck~~ words, an ![icon](https://example.com/i{}.png \"Icon\") and a footnote[^n{}].\n\n",
          paragraph, section, section, paragraph,
          paragraph % 3 == 0 ? " See <kbd>Ctrl</kbd>+<kbd>S</kbd>." : "", paragraph, section);
    }
    text +=
        "- first item with *emphasis*\n- second item with a [link](https://example.org)\n"
        "  - nested item\n- [ ] open task\n- [x] done task\n\n";
    text += "> A quoted remark that spans\n> two lines and **matters**.\n\n";
    text +=
        "| Name | Value | Note |\n|:-----|------:|:----:|\n| alpha | 1 | *first* |\n| beta | 22 | `second` "
        "|\n\n";
    text += fmt::format("[^n{}]: The footnote of section {}.\n\n", section, section);
    if (section % 50 == 0) text += "See [the overview](overview.md#start) and ![chart](img/chart.png).\n\n";
  }
  return text;
}

template <typename Render>
double best_seconds(Render&& render, std::size_t& sink) {
  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  sink += render();
  return std::chrono::duration<double>(clock::now() - start).count();
}

}  // namespace

int main() {
  const std::string text = prose_document();
  const std::optional<std::filesystem::path> base_dir = std::filesystem::temp_directory_path();
  std::size_t sink = 0;
  double ours = 1e9;
  double reference = 1e9;
  for (int round = 0; round < 7; ++round) {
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
  fmt::print("ratio render_markdown / cmark-gfm: {:.2f} (target >= 0.8)\n", reference / ours);
  return 0;
}
