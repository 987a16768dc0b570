// Opening a 10 MB Markdown document through GET /api/document, from request to full answer, on
// the in-process service (two workers). Reference, measured alternately in the same run: reading
// the same file and converting it with cmark-gfm's own HTML renderer (same extensions) — the bare
// minimum any viewer does. Prints both, their ratio, and ours against the 300 ms budget.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/markdown/cmark_reference.hpp"
#include "file/read_file.hpp"
#include "support/http_client.hpp"
#include "support/in_process_service.hpp"
#include "util/text.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// About 10 MB of what long notes contain: headings, prose with inline markup and links, lists,
// tables, quotes and now and then a short code block.
std::string notes_document(std::size_t size) {
  std::string text;
  for (int section = 0; text.size() < size; ++section) {
    text += fmt::format("# Chapter {}\n\n## Notes on *part* {}\n\n", section, section);
    for (int paragraph = 0; paragraph < 5; ++paragraph)
      text += fmt::format(
          "Paragraph {} of chapter {} mixes **strong** and _emphasised_ words with `inline code`, a "
          "[reference](https://example.com/{}/{}) and plain sentences that run on for a while, the way "
          "written notes do when someone explains a thing properly.\n\n",
          paragraph, section, section, paragraph);
    text += "- a point\n- another point with a [link](other.md)\n  1. nested\n  2. list\n\n";
    text += "> a quoted remark\n> over two lines\n\n";
    text += fmt::format("| item | count |\n|------|------:|\n| apples | {} |\n| pears | {} |\n\n", section,
                        section * 3);
    if (section % 4 == 0)
      text +=
          fmt::format("```js\nfunction chapter{}(x) {{\n  return x * {} + 1;\n}}\n```\n\n", section, section);
  }
  return text;
}

double millis(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  sorvel::test::InProcessService service;
  const fs::path file = service.data_dir() / "large.md";
  const std::string body = notes_document(10 * 1000 * 1000);
  std::vector<double> ours, reference;
  std::size_t answer_size = 0, sink = 0;
  for (int round = 0; round < 7; ++round) {
    // Different bytes every round, so the render cache never answers.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "<!-- round " << round << " -->\n" << body;

    auto start = Clock::now();
    auto reply = sorvel::test::http_get(
        service.port(), "/api/document?path=" + sorvel::percent_encode(file.string()), service.token());
    ours.push_back(millis(Clock::now() - start));
    if (reply.status != 200) {
      fmt::print("open failed: {} {}\n", reply.status, reply.body.substr(0, 200));
      return 0;
    }
    answer_size = reply.body.size();

    start = Clock::now();
    auto bytes = sorvel::read_file(file);
    sink += sorvel::cmark_markdown_to_html_with_extensions(bytes.value_or("")).size();
    reference.push_back(millis(Clock::now() - start));
  }
  const double ours_ms = median(ours), reference_ms = median(reference);
  fmt::print(
      "open a {:.1f} MB Markdown file (GET /api/document, {:.1f} MB answer): {:.0f} ms median of 7; "
      "read + cmark-gfm to HTML: {:.0f} ms\n  ratio to the reference: {:.2f}; against the 300 ms budget: "
      "{:.2f}x "
      "({})\n",
      body.size() / 1e6, answer_size / 1e6, ours_ms, reference_ms, ours_ms / reference_ms, ours_ms / 300.0,
      sink > 0 ? "checked" : "empty");
}
