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
  static const std::regex heading_id(R"(<h([1-6]) id="[^"]*">)");
  return test::without_highlight_spans(std::regex_replace(html, heading_id, "<h$1>"));
}

// Every difference comes from raw HTML going through the sanitizer.
constexpr const char* lower_cased = "sanitizer: tag names lower-cased";
constexpr const char* rewritten =
    "sanitizer: tag rewritten (attribute spacing and quotes, closing-tag garbage)";
constexpr const char* unterminated =
    "sanitizer: an unterminated tag or element drops the rest of the fragment";
constexpr const char* active = "sanitizer: script or style element removed with its content";
constexpr const char* tag_only = "sanitizer: form-control tags removed, content kept";
constexpr const char* comment = "sanitizer: comment removed";
constexpr const char* declaration =
    "sanitizer: declaration, CDATA or processing instruction removed up to its first >";

const std::map<int, const char*> explained{
    {152, lower_cased}, {153, rewritten},   {156, unterminated}, {157, unterminated}, {158, unterminated},
    {163, lower_cased}, {170, active},      {171, tag_only},     {172, active},       {173, unterminated},
    {176, active},      {177, comment},     {178, active},       {179, comment},      {180, declaration},
    {181, declaration}, {182, declaration}, {183, comment},      {308, comment},      {309, comment},
    {491, rewritten},   {615, rewritten},   {616, rewritten},    {617, rewritten},    {623, rewritten},
    {627, declaration}, {628, declaration}, {629, declaration},
};

TEST(CommonMarkExamples, RenderAsCmarkGfmDoesExceptWhereExplained) {
  std::ifstream in(SORVEL_COMMONMARK_EXAMPLES);
  ASSERT_TRUE(in) << SORVEL_COMMONMARK_EXAMPLES;
  const nlohmann::json examples = nlohmann::json::parse(in);
  ASSERT_GT(examples.size(), 600u);

  std::map<int, const char*> unused = explained;
  int differing = 0;
  for (const auto& example : examples) {
    const int number = example.at("number").get<int>();
    const std::string markdown = example.at("markdown").get<std::string>();
    const std::string ours = comparable(render_markdown(markdown, std::nullopt, std::nullopt).html);
    const std::string reference = cmark_markdown_to_html_with_extensions(markdown);
    if (ours == reference) continue;
    ++differing;
    const auto it = explained.find(number);
    if (it == explained.end()) {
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
