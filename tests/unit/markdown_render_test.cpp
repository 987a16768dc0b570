/*
 * Pins down the HTML, the outline and the title that rendering produces. Most cases are rows of
 * one table, run as separate tests and compared after the highlighting spans are taken out, so the
 * expected strings hold only the text and the surrounding tags. Further tests cover the outline
 * and title, and check that simultaneous renders agree and that several writers together produce
 * the same output as one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "markdown/highlight_spans.hpp"
#include "markdown/render.hpp"
#include "support/readme_document.hpp"
#include "util/json_text.hpp"

namespace sorvel {
namespace {

// name becomes the last part of the test's name, so it must be unique in the table and consist of
// letters, digits or underscores.
struct Case {
  const char* name;
  const char* markdown;
  const char* html;
};

// Renders with neither base folder nor token, so local links in the expected HTML stay as written.
std::string render(std::string_view markdown) {
  return render_markdown(markdown, std::nullopt, std::nullopt).html;
}

using test::without_highlight_spans;

// Holds no state; it gives TEST_P a fixture whose GetParam returns a Case.
class RenderCases : public ::testing::TestWithParam<Case> {};

TEST_P(RenderCases, ProducesExpectedHtml) {
  const Case& c = GetParam();
  EXPECT_EQ(without_highlight_spans(render(c.markdown)), c.html) << c.markdown;
}

// Anchors are counted per base slug: A, A and A 1 give a, a-1 and a-1, since the third heading's
// own slug is new. Footnotes are numbered by first reference, so b is 1 and its definition comes
// first. A dollar sign followed by a space opens no math, and one followed by a digit closes none,
// which keeps prices as text. An HTML block is sanitized as a whole, so a script's content goes
// with its tags; inline tags are sanitized singly, so the text between them remains.
const Case kRenderCases[] = {
    {"Empty", "", ""},
    {"HeadingGetsAnchor", "# Getting Started\n", "<h1 id=\"getting-started\">Getting Started</h1>\n"},
    {"DuplicateHeadings", "## Intro\n## Intro\n## Intro\n",
     "<h2 id=\"intro\">Intro</h2>\n<h2 id=\"intro-1\">Intro</h2>\n<h2 id=\"intro-2\">Intro</h2>\n"},
    {"DuplicateCounterKeyedByBaseSlug", "# A\n# A\n# A 1\n",
     "<h1 id=\"a\">A</h1>\n<h1 id=\"a-1\">A</h1>\n<h1 id=\"a-1\">A 1</h1>\n"},
    {"HeadingWithInlineCode", "### Install `tools`\n",
     "<h3 id=\"install-tools\">Install <code>tools</code></h3>\n"},
    {"CodeBlockTokenStopsAtSpace", "```YAML title=x\na: <1>\n```\n",
     "<pre><code class=\"language-yaml\">a: &lt;1&gt;\n</code></pre>\n"},
    {"CodeBlockTokenStopsAtComma", "```js,linenos\nx\n```\n",
     "<pre><code class=\"language-js\">x\n</code></pre>\n"},
    {"IndentedCodeHasNoToken", "    a < b\n", "<pre><code>a &lt; b\n</code></pre>\n"},
    {"MathFenceIsCode", "```math\nx^2\n```\n", "<pre><code class=\"language-math\">x^2\n</code></pre>\n"},
    {"MermaidBecomesDiagram", "```Mermaid\nA-->B<C\n```\n", "<div class=\"mermaid\">A--&gt;B&lt;C\n</div>\n"},
    {"InlineMath", "$a<b$\n", "<p><span class=\"math-inline\">a&lt;b</span></p>\n"},
    {"DisplayMathInsideParagraph", "Sum: $$\\sum_i x_i$$ done\n",
     "<p>Sum: <div class=\"math-display\">\\sum_i x_i</div> done</p>\n"},
    {"DisplayMathOverLines", "$$\na & b \\\\\nc\n$$\n",
     "<p><div class=\"math-display\">\na &amp; b \\\\\nc\n</div></p>\n"},
    {"PricesStayText", "It costs $5 and $6.\n", "<p>It costs $5 and $6.</p>\n"},
    {"EscapedDollarIsText", "\\$x$ and \\$y\\$\n", "<p>$x$ and $y$</p>\n"},
    {"NoMathInsideCodeSpan", "`$x$`\n", "<p><code>$x$</code></p>\n"},
    {"MathKeepsBackslashes", "$\\alpha\\$x$\n", "<p><span class=\"math-inline\">\\alpha\\$x</span></p>\n"},
    {"SpaceAfterOpenerIsText", "$ x$\n", "<p>$ x$</p>\n"},
    {"CloserBeforeDigitIsText", "$x$1\n", "<p>$x$1</p>\n"},
    {"UnmatchedDoubleDollar", "$$x\n", "<p>$$x</p>\n"},
    {"MathInTableCell", "| a |\n|---|\n| $x$ |\n",
     "<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td><span "
     "class=\"math-inline\">x</span>"
     "</td>\n</tr>\n</tbody>\n</table>\n"},
    {"TableAlignment", "| l | c | r | n |\n|:--|:-:|--:|---|\n| 1 | 2 | 3 | 4 |\n",
     "<table>\n<thead>\n<tr>\n<th style=\"text-align: left\">l</th>\n<th style=\"text-align: "
     "center\">c</th>\n"
     "<th style=\"text-align: right\">r</th>\n<th>n</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n"
     "<td style=\"text-align: left\">1</td>\n<td style=\"text-align: center\">2</td>\n"
     "<td style=\"text-align: right\">3</td>\n<td>4</td>\n</tr>\n</tbody>\n</table>\n"},
    {"TableWithoutBody", "| a |\n|---|\n", "<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n</table>\n"},
    {"TaskList", "- [ ] todo\n- [x] done\n",
     "<ul>\n<li><input disabled=\"\" type=\"checkbox\"/>\ntodo</li>\n"
     "<li><input disabled=\"\" type=\"checkbox\" checked=\"\"/>\ndone</li>\n</ul>\n"},
    {"Strikethrough", "~~gone~~ ~kept~\n", "<p><del>gone</del> ~kept~</p>\n"},
    {"Footnotes", "A[^b] B[^a] C[^b].\n\n[^a]: First.\n[^b]: Second.\n",
     "<p>A<sup class=\"footnote-reference\"><a href=\"#b\">1</a></sup> B<sup class=\"footnote-reference\">"
     "<a href=\"#a\">2</a></sup> C<sup class=\"footnote-reference\"><a href=\"#b\">1</a></sup>.</p>\n"
     "<div class=\"footnote-definition\" id=\"b\"><sup class=\"footnote-definition-label\">1</sup>\n"
     "<p>Second.</p>\n</div>\n"
     "<div class=\"footnote-definition\" id=\"a\"><sup class=\"footnote-definition-label\">2</sup>\n"
     "<p>First.</p>\n</div>\n"},
    {"AlertMarkerIsOrdinaryQuote", "> [!NOTE]\n> Read this.\n",
     "<blockquote>\n<p>[!NOTE]\nRead this.</p>\n</blockquote>\n"},
    {"FrontMatterIsMarkdown", "---\ntitle: x\n---\nBody\n",
     "<hr />\n<h2 id=\"title-x\">title: x</h2>\n<p>Body</p>\n"},
    {"HeadingAttributesStayText", "# Title {#id .c}\n", "<h1 id=\"title-id-c\">Title {#id .c}</h1>\n"},
    {"NoAutolinkExtension", "see www.example.com\n", "<p>see www.example.com</p>\n"},
    {"NoSmartPunctuation", "\"quotes\" -- dash...\n", "<p>&quot;quotes&quot; -- dash...</p>\n"},
    {"MultiLineCommentBlockVanishes", "<!--\nsecret\n-->\n", ""},
    {"StyleBlockVanishes", "<style>\nbody { color: red }\n</style>\n", ""},
    {"HtmlBlockSanitizedAsOneFragment", "<div onclick=\"x()\">\n<script>\nalert(1)\n</script>\n</div>\n",
     "<div>\n\n</div>\n"},
    {"InlineTagsSanitizedOneByOne", "a <b onclick=\"x\">bold</b> <script>alert(1)</script> c\n",
     "<p>a <b>bold</b> alert(1) c</p>\n"},
    {"LinkEscaping", "[x](<a b?c=1&d='e'>)\n", "<p><a href=\"a%20b?c=1&amp;d=&#x27;e&#x27;\">x</a></p>\n"},
    {"LinkTitleEscaped", "[x](/u \"a \\\"q\\\" & b\")\n",
     "<p><a href=\"/u\" title=\"a &quot;q&quot; &amp; b\">x</a></p>\n"},
    {"ImageAltIsPlainText", "![a *b* `c` $d$](x.png \"t\")\n",
     "<p><img src=\"x.png\" alt=\"a b c d\" title=\"t\" /></p>\n"},
    {"HardAndSoftBreaks", "a  \nb\nc\n", "<p>a<br />\nb\nc</p>\n"},
};

// Makes one test per row, named like Markdown/RenderCases.ProducesExpectedHtml/Empty, so a new row
// needs no further code.
INSTANTIATE_TEST_SUITE_P(Markdown, RenderCases, ::testing::ValuesIn(kRenderCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

TEST(MarkdownCodeBlock, GoesThroughTheHighlighterWithItsToken) {
  const std::string html = render("```Python\nprint(a < b)\n```\n");
  // The start and end are checked on the raw HTML, since the highlighter may put spans only
  // between them; the token Python appears in lower case.
  EXPECT_TRUE(html.starts_with("<pre><code class=\"language-python\">")) << html;
  EXPECT_TRUE(html.ends_with("</code></pre>\n")) << html;
  // With the spans removed, the escaped source must be left exactly, so highlighting neither loses
  // nor changes text.
  EXPECT_EQ(without_highlight_spans(html),
            "<pre><code class=\"language-python\">print(a &lt; b)\n</code></pre>\n");
}

TEST(MarkdownOutline, ListsEveryHeadingWithPlainTextAndAnchor) {
  const RenderedMarkdown r = render_markdown(
      "## Setup\n# Install `tools` *now*\n### <b>Tag</b> $x$ [link](a.md)\n## Setup\n###### Deep\n",
      std::nullopt, std::nullopt);
  // Stops the test on a mismatch, because the loop below indexes r.toc by the expected size.
  ASSERT_EQ(r.toc.size(), 5u);
  // The third heading becomes "Tag  link" with two spaces: the tags and the math add nothing, but
  // the spaces on both sides of the math remain. Its anchor joins the words with a single hyphen.
  // Levels are reported as written, even when the first heading is not the highest.
  const std::vector<std::tuple<std::string, std::string, int>> expected{
      {"Setup", "setup", 2},
      {"Install tools now", "install-tools-now", 1},
      {"Tag  link", "tag-link", 3},
      {"Setup", "setup-1", 2},
      {"Deep", "deep", 6}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(r.toc[i].text, std::get<0>(expected[i]));
    EXPECT_EQ(r.toc[i].id, std::get<1>(expected[i]));
    EXPECT_EQ(r.toc[i].level, std::get<2>(expected[i]));
  }
  // The title is the first level 1 heading, not the first heading, which here is Setup at level 2.
  EXPECT_EQ(r.title, "Install tools now");
}

TEST(MarkdownOutline, TitleRules) {
  struct TitleCase {
    const char* markdown;
    std::optional<std::string> title;
  };
  // Level 1 headings with no text are passed over, so the fourth heading supplies the title in the
  // third row, without its emphasis and trailing spaces. An underlined heading counts too.
  // Entities are decoded and the title is not HTML-escaped, so it reads "& <b>".
  const TitleCase cases[] = {
      {"", std::nullopt},
      {"## Only\n## Level two\n", std::nullopt},
      {"#\n# \t\n## Two\n# Later *one*  \n# Third\n", "Later one"},
      {"Setext\n===\n", "Setext"},
      {"# &amp; &lt;b&gt;\n", "& <b>"},
  };
  for (const TitleCase& c : cases) {
    const RenderedMarkdown r = render_markdown(c.markdown, std::nullopt, std::nullopt);
    EXPECT_EQ(r.title, c.title) << c.markdown;
  }
  const RenderedMarkdown empty = render_markdown("", std::nullopt, std::nullopt);
  EXPECT_TRUE(empty.html.empty());
  EXPECT_TRUE(empty.toc.empty());
}

TEST(MarkdownRender, ConcurrentRendersAgree) {
  std::string document;
  // Every part has math, strikethrough and a table, so the threads run these features at the same
  // time.
  for (int i = 0; i < 200; ++i) {
    document += "# Part " + std::to_string(i) + "\n\nText $x_" + std::to_string(i) +
                "$ and ~~old~~ with | pipes |\n\n| a | b |\n|---|--:|\n| $y$ | ~~z~~ |\n\n";
  }
  // Rendered before any thread starts, as the result of an undisturbed run.
  const std::string expected = render(document);
  // One slot per thread, sized beforehand so that the references the threads hold stay valid. Each
  // thread writes only its own slot, so no lock is needed, and an empty slot means that no
  // difference was found.
  std::vector<std::string> results(4);
  std::vector<std::thread> threads;
  for (auto& result : results) {
    threads.emplace_back([&] {
      for (int round = 0; round < 20; ++round) {
        std::string html = render(document);
        if (html != expected) {
          // Keeps the first differing output and ends this thread; the main thread does the
          // reporting.
          result = html;
          return;
        }
      }
    });
  }
  // All threads must have finished before the slots are read.
  for (auto& thread : threads) thread.join();
  for (const auto& result : results) EXPECT_TRUE(result.empty()) << "a concurrent render differed";
}

// A large document is written by several threads, each writing runs of whole top-level blocks;
// what a block's HTML takes from the blocks before it (its heading anchor, footnote numbers, the
// line break before it) is worked out first. Joined, the pieces are what one writer writes, and
// what a caller does to each piece is what it would do to the whole.
TEST(MarkdownRender, ParallelWritersWriteWhatOneWriterWrites) {
  std::string text = test::ReadmeDocument::make(1'500'000);
  // Adds what depends on earlier blocks: a comment that leaves no HTML, references whose numbers
  // follow from those before, a definition after its reference, and one more Usage heading whose
  // anchor needs the count so far.
  text += "<!-- a block\nthat sanitizes to nothing -->\n\nA final reference[^3] and [^new].\n\n"
          "[^new]: Defined last, referenced last.\n\n- tight\n- list\n\n## Usage\n";
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  // One writer gives a single piece, which serves as the reference for everything below.
  const RenderedPieces serial = render_markdown_pieces(text, base, "tok", {}, 1);
  ASSERT_EQ(serial.pieces.size(), 1u);
  const std::string& html = serial.pieces[0];
  // These three checks make sure that the generated text really contains highlighted code, a
  // numbered anchor and footnotes; without them the comparisons could pass without testing the
  // hard cases.
  ASSERT_NE(html.find("<span class=\"source python\">"), std::string::npos);
  ASSERT_NE(html.find("id=\"usage-"), std::string::npos);
  ASSERT_NE(html.find("class=\"footnote-reference\""), std::string::npos);
  // The plain call, which names no number of writers, must give the same HTML.
  EXPECT_EQ(render_markdown(text, base, "tok").html, html);

  std::string whole_escaped;
  append_json_string_content(whole_escaped, html);
  // Passed as the function applied to each finished piece, which it replaces in place. Escaping
  // each piece and then joining must equal escaping the whole.
  auto escape = [](std::string& piece) {
    std::string escaped;
    append_json_string_content(escaped, piece);
    piece = std::move(escaped);
  };
  for (unsigned writers : {2u, 3u, 8u}) {
    SCOPED_TRACE(writers);
    const RenderedPieces parallel = render_markdown_pieces(text, base, "tok", {}, writers);
    // A single piece would mean that the work was never divided and the comparison below showed
    // nothing.
    EXPECT_GT(parallel.pieces.size(), 1u);
    std::string joined;
    for (const std::string& piece : parallel.pieces) joined += piece;
    // Compares inside EXPECT_TRUE so that a failure prints the short message and not two very long
    // strings.
    EXPECT_TRUE(joined == html) << "parallel writers wrote other HTML";
    ASSERT_EQ(parallel.toc.size(), serial.toc.size());
    // Anchors are compared as well as the HTML, because the outline is returned separately from
    // the pieces.
    for (std::size_t i = 0; i < serial.toc.size(); ++i) EXPECT_EQ(parallel.toc[i].id, serial.toc[i].id);
    EXPECT_EQ(parallel.title, serial.title);

    const RenderedPieces finished = render_markdown_pieces(text, base, "tok", escape, writers);
    joined.clear();
    for (const std::string& piece : finished.pieces) joined += piece;
    EXPECT_TRUE(joined == whole_escaped) << "pieces finished one by one differ from the whole";
  }
}

TEST(MarkdownRender, InvalidUtf8BecomesReplacementCharacters) {
  // The byte FF occurs in no valid UTF-8; it alone turns into U+FFFD, written EF BF BD, and the
  // text around it stays.
  EXPECT_EQ(render("a\xff b\n"), "<p>a\xEF\xBF\xBD b</p>\n");
}

}  // namespace
}  // namespace sorvel
