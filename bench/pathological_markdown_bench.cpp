// render_markdown on the shapes of Markdown that cmark-gfm 0.29 parses in more than linear time,
// each beside ordinary prose of the same size in the same run. Printed as ratios; never fails.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "markdown/render.hpp"
#include "prose_document.hpp"

namespace {

// Appends whole units until at least `size` bytes are there, so the result can run over by up to
// one unit less a byte: "![[]()" asked for 100,000 gives 100,002. The extra unit in the reserve
// covers that. `unit` must not be empty, or the loop would not end.
std::string repeat(std::string_view unit, std::size_t size) {
  std::string text;
  text.reserve(size + unit.size());
  while (text.size() < size) text.append(unit);
  return text;
}

// Rounds the number of pairs down and asks repeat for exact multiples, so openers and closers
// always balance. For the 7-byte emphasis halves and 100,000 bytes that is 7,142 pairs, 99,989
// bytes with the middle.
std::string nested(std::string_view open, std::string_view middle, std::string_view close, std::size_t size) {
  const std::size_t count = size / (open.size() + close.size());
  return repeat(open, count * open.size()) + std::string(middle) + repeat(close, count * close.size());
}

struct Shape {
  const char* name;
  std::function<std::string(std::size_t)> make;
};

const std::vector<Shape> kShapes = {
    {"table header of empty cells", [](std::size_t n) { return repeat("|", n) + "\n|-\n"; }},
    {"table row of empty cells", [](std::size_t n) { return "a|b\n-|-\n" + repeat("|", n) + "\n"; }},
    {"table rows padded to 128 columns",
     [](std::size_t n) { return "x\n" + repeat("-|", 127) + "-\n" + repeat("x\n", n); }},
    {"image openers before links", [](std::size_t n) { return repeat("![[]()", n); }},
    {"image openers, then links", [](std::size_t n) { return repeat("![", n / 2) + repeat("[]()", n / 2); }},
    {"nested brackets", [](std::size_t n) { return nested("[", "a", "]", n); }},
    {"nested emphasis", [](std::size_t n) { return nested("*a **a ", "b", " a** a*", n); }},
    {"emphasis openers", [](std::size_t n) { return repeat("*a", n); }},
    {"mismatched emphasis", [](std::size_t n) { return repeat("*a_ ", n); }},
    {"strikethrough openers", [](std::size_t n) { return repeat("~~a ", n); }},
    {"nested block quotes", [](std::size_t n) { return repeat("> ", n) + "a"; }},
    {"nested lists",
     [](std::size_t n) {
       std::string text;
       // The line at a given depth takes 2 * depth + 4 bytes, so depth grows only with the square
       // root of the size: 100,000 bytes reach 315 levels.
       for (std::size_t depth = 0; text.size() < n; ++depth) text += std::string(2 * depth, ' ') + "* a\n";
       return text;
     }},
    {"block quotes of lists", [](std::size_t n) { return repeat("> - ", n) + "a"; }},
    {"link reference definitions",
     [](std::size_t n) {
       std::string text;
       for (int i = 0; text.size() < n; ++i) text += fmt::format("[r{}]: /u{}\n", i, i);
       // The count is in bytes: 2,000 uses of the first definition, added on top of `n`.
       return text + repeat("[r0] ", 10'000);
     }},
    {"unclosed links", [](std::size_t n) { return repeat("[a](b", n); }},
    {"unclosed inline comments", [](std::size_t n) { return "a" + repeat("<!--", n); }},
    {"footnote references", [](std::size_t n) { return repeat("[^a]", n) + "\n\n[^a]: x\n"; }},
    {"backtick runs",
     [](std::size_t n) {
       std::string text;
       // Each run is one backtick longer than the last, so none closes an earlier one as a code
       // span. 100,000 bytes take 446 runs.
       for (std::size_t i = 1; text.size() < n; ++i) text += "e" + std::string(i % 5000, '`');
       return text;
     }},
};

double seconds_to_render(const std::string& text) {
  const auto start = std::chrono::steady_clock::now();
  const auto rendered = sorvel::render_markdown(text, std::nullopt, std::nullopt);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return rendered.html.empty() ? seconds : seconds;  // keeps the render from being optimised away
}

// The fastest round is the one least disturbed by other work on the machine.
double best_of(int rounds, const std::string& text) {
  double best = 1e9;
  for (int i = 0; i < rounds; ++i) best = std::min(best, seconds_to_render(text));
  return best;
}

}  // namespace

int main() {
  // Ascending, since giving up on a shape skips the sizes after the current one.
  const std::size_t sizes[] = {100'000, 1'000'000, 2'000'000};
  // A shape still this slow at one size is not tried at the next.
  constexpr double kGiveUpSeconds = 20;
  fmt::print("{:<34} {:>9} {:>11} {:>11} {:>7}\n", "shape (target <= 10x prose)", "size", "shape ms",
             "prose ms", "ratio");
  for (const auto& shape : kShapes) {
    for (const std::size_t size : sizes) {
      std::string text = shape.make(size);
      // Trims shapes that overshoot by more than a tenth; shorter ones keep their length.
      text.resize(std::min(text.size(), size + size / 10));
      // The prose comes back at least this long and is cut to the shape's exact length, so the
      // ratio compares equal byte counts.
      const std::string prose = sorvel::bench::prose_document(text.size()).substr(0, text.size());
      const int rounds = size <= 100'000 ? 5 : 2;
      const double ours = best_of(rounds, text);
      const double reference = best_of(rounds, prose);
      fmt::print("{:<34} {:>9} {:>11.1f} {:>11.1f} {:>7.1f}\n", shape.name, text.size(), ours * 1e3,
                 reference * 1e3, ours / reference);
      // Shows each row at once even when output is piped, as the next one may take long.
      std::fflush(stdout);
      if (ours > kGiveUpSeconds) break;
    }
  }
  return 0;
}
