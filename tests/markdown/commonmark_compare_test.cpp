// Renders every CommonMark example with the renderer and with cmark-gfm's own HTML renderer and lists
// where they differ. Each difference must be one the renderer makes on purpose.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>

#include "cmark_reference.hpp"
#include "markdown/highlight_spans.hpp"
#include "markdown/render.hpp"

namespace sorvel {
namespace {

// Headings gain their anchor; the highlighter's spans inside code blocks belong to another module.
std::string comparable(const std::string& html) {
  // Matches only a heading whose sole attribute is id: <h2 id="usage"> becomes <h2>, the form
  // cmark-gfm writes.
  static const std::regex heading_id(R"(<h([1-6]) id="[^"]*">)");
  return test::without_highlight_spans(std::regex_replace(html, heading_id, "<h$1>"));
}

// Every difference comes from raw HTML going through the sanitizer.
constexpr const char* kLowerCased = "sanitizer: tag names lower-cased";
constexpr const char* kRewritten =
    "sanitizer: tag rewritten (attribute spacing and quotes, closing-tag garbage)";
constexpr const char* kUnterminated =
    "sanitizer: an unterminated tag or element drops the rest of the fragment";
constexpr const char* kActive = "sanitizer: script or style element removed with its content";
constexpr const char* kTagOnly = "sanitizer: form-control tags removed, content kept";
constexpr const char* kComment = "sanitizer: comment removed";
constexpr const char* kDeclaration =
    "sanitizer: declaration, CDATA or processing instruction removed up to its first >";

// Keyed by the "number" field of the examples file. The list has to be exact in both directions:
// an unlisted difference fails the test, and so does a listed example that renders the same.
const std::map<int, const char*> kExplained{
    {152, kLowerCased},   {153, kRewritten},    {156, kUnterminated}, {157, kUnterminated},
    {158, kUnterminated}, {163, kLowerCased},   {170, kActive},       {171, kTagOnly},
    {172, kActive},       {173, kUnterminated}, {176, kActive},       {177, kComment},
    {178, kActive},       {179, kComment},      {180, kDeclaration},  {181, kDeclaration},
    {182, kDeclaration},  {183, kComment},      {308, kComment},      {309, kComment},
    {491, kRewritten},    {615, kRewritten},    {616, kRewritten},    {617, kRewritten},
    {623, kRewritten},    {627, kDeclaration},  {628, kDeclaration},  {629, kDeclaration},
};

// Sorts each example into equal, explained or failed in one pass, then reports the listed entries
// that no difference used up.
TEST(CommonMarkExamples, RenderAsCmarkGfmDoesExceptWhereExplained) {
  std::ifstream in(SORVEL_COMMONMARK_EXAMPLES);
  ASSERT_TRUE(in) << SORVEL_COMMONMARK_EXAMPLES;
  const nlohmann::json examples = nlohmann::json::parse(in);
  // Stops the test when the file parses but holds too few examples, since a loop over an empty
  // array would compare nothing.
  ASSERT_GT(examples.size(), 600u);

  // A working copy that shrinks as listed examples are seen to differ; what is left after the loop
  // is out of date.
  std::map<int, const char*> unused = kExplained;
  int differing = 0;
  for (const auto& example : examples) {
    const int number = example.at("number").get<int>();
    const std::string markdown = example.at("markdown").get<std::string>();
    // Only the renderer's side is normalised. The reference has neither heading anchors nor
    // highlighter spans to remove.
    const std::string ours = comparable(render_markdown(markdown, std::nullopt, std::nullopt).html);
    const std::string reference = cmark_markdown_to_html_with_extensions(markdown);
    // An equal result leaves its number in unused, which is how a stale entry comes to light
    // below.
    if (ours == reference) continue;
    ++differing;
    // The lookup goes by number alone; the reason is text for the log and is not checked against
    // the difference.
    const auto it = kExplained.find(number);
    if (it == kExplained.end()) {
      // ADD_FAILURE does not end the test, so one run lists every unexplained example.
      ADD_FAILURE() << "example " << number << " (" << example.at("section").get<std::string>()
                    << ") differs without explanation\nmarkdown:\n"
                    << markdown << "cmark-gfm:\n"
                    << reference << "ours:\n"
                    << ours;
      continue;
    }
    unused.erase(number);
    std::cout << "example " << number << ": " << it->second << "\n";
  }
  for (const auto& [number, reason] : unused) {
    ADD_FAILURE() << "example " << number << " is listed (" << reason << ") but renders the same";
  }
  std::cout << differing << " of " << examples.size() << " examples differ, each for a listed reason\n";
}

}  // namespace
}  // namespace sorvel
