#pragma once
// Ordinary Markdown for benchmarks to measure against.
#include <fmt/format.h>

#include <string>

namespace sorvel::bench {

// At least `size` bytes of varied prose: headings, paragraphs with inline markup, links, lists, quotes,
// tables, task lists, footnotes and a little mathematics.
inline std::string prose_document(std::size_t size) {
  std::string text;
  for (int section = 0; text.size() < size; ++section) {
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

}  // namespace sorvel::bench
