// highlight_code and render_source_file: the block form, the fallbacks, the limits and the lock.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "highlight/highlight.hpp"

namespace sorvel {
namespace {

// Code that itself contains "<span" does not count, because its "<" is escaped to "&lt;" in the
// output.
bool has_spans(const std::string& html) {
  return html.find("<span") != std::string::npos;
}

TEST(HighlightCode, PlainFallbacks) {
  struct Case {
    const char* lang;
    const char* code;
    const char* html;
  };
  // Plain output comes from several causes: no language, a language without a syntax, empty code,
  // and code that is not UTF-8, whose bytes pass through unchanged. The language is escaped inside
  // the class attribute too. An apostrophe stays as it is here, whereas highlighted output writes
  // it as &#39;.
  const Case cases[] = {
      {"", "a < b && c > 'd'", "<pre><code>a &lt; b &amp;&amp; c &gt; 'd'</code></pre>"},
      {"shell", "echo \"hi\"", "<pre><code class=\"language-shell\">echo &quot;hi&quot;</code></pre>"},
      {"text", "x", "<pre><code class=\"language-text\">x</code></pre>"},
      {"py", "", "<pre><code class=\"language-py\"></code></pre>"},
      {"a\"<b>", "x", "<pre><code class=\"language-a&quot;&lt;b&gt;\">x</code></pre>"},
      {"py", "bad \xff bytes", "<pre><code class=\"language-py\">bad \xff bytes</code></pre>"},
  };
  for (const auto& c : cases) EXPECT_EQ(highlight_code(c.lang, c.code), c.html) << c.lang;
}

// Unlike "text" above, "txt" does have a syntax, so the block gets the span of its outermost
// scope, which runs over the line breaks to the end.
TEST(HighlightCode, PlainTextCarriesItsScope) {
  EXPECT_EQ(highlight_code("txt", "it's <b>\nnext\n"),
            "<pre><code class=\"language-txt\"><span class=\"text plain\">it&#39;s "
            "&lt;b&gt;\nnext\n</span></code></pre>");
}

TEST(HighlightCode, SpansPerScope) {
  // Each dot in a scope name becomes a space, so that "comment.line.number-sign.python" turns into
  // four classes. The comment's span closes before the line break, while the source span stays
  // open to the end of the block.
  const std::string html = highlight_code("python", "# note\nx = 'a&b'\n");
  EXPECT_EQ(
      html,
      "<pre><code class=\"language-python\"><span class=\"source python\">"
      "<span class=\"comment line number-sign python\"><span class=\"punctuation definition comment "
      "python\">#"
      "</span> note</span>\nx <span class=\"keyword operator assignment python\">=</span> "
      "<span class=\"string quoted single python\"><span class=\"punctuation definition string begin "
      "python\">"
      "&#39;</span>a&amp;b<span class=\"punctuation definition string end python\">&#39;</span></span>\n"
      "</span></code></pre>");
  // Looks for a span closed right after it was opened, with no text in it.
  EXPECT_EQ(html.find("\"></span>"), std::string::npos);
}

TEST(HighlightCode, SpansStayOpenAcrossLines) {
  // The comment begins on the first line and ends on the second, so its span has to hold the line
  // break. The code ends without one, and none may be added before the closing tags.
  const std::string html = highlight_code("c", "/* one\ntwo */ int x;");
  EXPECT_NE(
      html.find("<span class=\"comment block c\"><span class=\"punctuation definition comment begin c\">/*"
                "</span> one\ntwo <span class=\"punctuation definition comment end c\">*/</span></span>"),
      std::string::npos)
      << html;
  EXPECT_TRUE(html.ends_with("</span></code></pre>"));
}

TEST(HighlightCode, SizeLimit) {
  // 262,144 bytes is the largest block that still gets spans; the one byte added below makes it
  // plain. The text holds nothing that needs escaping, so code can stand unchanged in the expected
  // output.
  std::string code(262'144, 'x');
  code[0] = '#';
  EXPECT_TRUE(has_spans(highlight_code("py", code)));
  code.push_back('x');
  EXPECT_EQ(highlight_code("py", code), "<pre><code class=\"language-py\">" + code + "</code></pre>");
}

TEST(HighlightCode, EmbeddedLanguages) {
  // The scopes looked for belong to JavaScript and CSS, so they can appear only if the Markdown
  // and HTML grammars hand the inner text over to those languages.
  const std::string html = highlight_code("md", "# Title\n\n```js\nlet a = 1;\n```\n");
  EXPECT_NE(html.find("meta embedded block javascript"), std::string::npos) << html;
  EXPECT_NE(html.find("storage type js"), std::string::npos) << html;
  const std::string page = highlight_code("html", "<style>p { color: red }</style><script>var x;</script>");
  EXPECT_NE(page.find("support type property-name css"), std::string::npos) << page;
  EXPECT_NE(page.find("storage type js"), std::string::npos) << page;
}

TEST(HighlightCode, TwoThreadsAtOnce) {
  const std::string code = "fn main() {\n    let x = \"s\";\n}\n";
  // Worked out on one thread before the others start, so that it can serve as the measure for
  // both.
  const std::string expected = highlight_code("rs", code);
  ASSERT_TRUE(has_spans(expected));
  // Sized before the threads start: each keeps a reference to its own element, which a growing
  // vector would leave dangling.
  std::vector<std::string> results(2);
  std::vector<std::thread> threads;
  for (auto& result : results)
    threads.emplace_back([&result, &code] {
      for (int i = 0; i < 50; ++i) result = highlight_code("rs", code);
    });
  for (auto& t : threads) t.join();
  for (const auto& result : results) EXPECT_EQ(result, expected);
}

// Blocks are highlighted on several grammar libraries at once, each loading its grammars when
// first asked: more threads than libraries, in many languages, all get what one thread gets.
TEST(HighlightCode, ManyLanguagesOnManyThreadsAtOnce) {
  const std::vector<std::pair<std::string, std::string>> blocks = {
      {"py", "def f(x):\n    return x * 2  # twice\n"},
      {"js", "const a = { b: [1, 'c'] };\nexport default a;\n"},
      {"cpp", "#include <vector>\nint main() { return 0; }\n"},
      {"json", "{\"a\": [1, true, null]}\n"},
      {"yaml", "a:\n  - b: 1 # c\n"},
      {"bash", "for f in *.md; do echo \"$f\"; done\n"},
      {"go", "func main() {\n\tfmt.Println(\"hi\")\n}\n"},
      {"sql", "SELECT a, COUNT(*) FROM t GROUP BY a;\n"},
      {"html", "<p class=\"x\">a<script>var y = 1;</script></p>\n"},
      {"diff", "--- a\n+++ b\n-x\n+y\n"},
  };
  std::vector<std::string> expected;
  for (const auto& [lang, code] : blocks) expected.push_back(highlight_code(lang, code));
  for (const std::string& html : expected) ASSERT_TRUE(has_spans(html)) << html;
  // One slot for each of the six threads, so no two write the same string. A slot keeps the last
  // language whose output differed and stays empty if none did.
  std::vector<std::string> differed(6);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < differed.size(); ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round)
        for (std::size_t i = 0; i < blocks.size(); ++i) {
          // Every thread starts at a different block and moves on by one each round: thread 2 in
          // round 3 begins at block 5. In this way different languages tend to be asked for at the
          // same moment.
          const std::size_t b = (i + t + static_cast<std::size_t>(round)) % blocks.size();
          if (highlight_code(blocks[b].first, blocks[b].second) != expected[b]) differed[t] = blocks[b].first;
        }
    });
  for (auto& thread : threads) thread.join();
  for (const std::string& language : differed) EXPECT_EQ(language, "") << "a concurrent block differed";
}

// One highlighter replays lines an earlier block met in the same state: each block still comes out
// as it does alone, whatever the blocks before it left open, and a first line (where a shebang or
// a start-of-text anchor matches) is never taken for a later one or the other way round.
TEST(CodeHighlighter, EachBlockAsAlone) {
  // Most entries come in groups that share a line but put it in another state or place: "int x;"
  // inside an open comment and outside one, or a shebang as first and as second line. The last
  // entry is a known line without its line break, which must not gain one from the earlier blocks.
  const std::vector<std::pair<std::string, std::string>> blocks = {
      {"c", "/* left open\nint x;\n"},
      {"c", "int x;\n/* left open\n"},
      {"c", "int x;\n"},
      {"bash", "#!/usr/bin/env bash\necho \"$1\"\n"},
      {"bash", "echo \"$1\"\n#!/usr/bin/env bash\n"},
      {"bash", "#!/usr/bin/env bash\n"},
      {"python", "s = \"\"\"open\nx = 1\n"},
      {"python", "x = 1\n"},
      {"python", "#!/usr/bin/env python3\nx = 1\n"},
      {"js", "const t = `a ${b}\n}`;\n"},
      {"js", "}`;\nconst t = 1;\n"},
      {"html", "<script>\nvar a = '</p>';\n"},
      {"html", "var a = '</p>';\n</script>\n"},
      {"js", "#!/usr/bin/env node\nlet a;\n"},
      {"js", "let a;\n#!/usr/bin/env node\n"},
      {"markdown", "---\ntitle: a\n---\n"},
      {"markdown", "a\n\n---\ntitle: a\n"},
      {"markdown", "```js\nlet a;\n"},
      {"markdown", "let a;\n```\n"},
      {"rust", "let s = r#\"raw\nlet s = 1;\n"},
      {"rust", "let s = 1;\n\"#;\n"},
      {"yaml", "a: |\n  b: c\n"},
      {"yaml", "  b: c\n"},
      {"c", "int x;"},
  };
  std::vector<std::string> alone;
  for (const auto& [lang, code] : blocks) alone.push_back(highlight_code(lang, code));
  // Kept through all three rounds on purpose; a new one for each block would have no earlier lines
  // to replay and the test would show nothing.
  CodeHighlighter highlighter;
  // The last round steps by 7 through the 24 blocks: 0, 7, 14, 21, 4 and so on. It reaches each
  // block once only because 7 and 24 share no factor; with 28 blocks it would visit just 0, 7, 14
  // and 21.
  for (int round = 0; round < 3; ++round)
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      // Forwards, then backwards, then every other block: each block after different ones.
      const std::size_t b = round == 1 ? blocks.size() - 1 - i : round == 2 ? (i * 7) % blocks.size() : i;
      EXPECT_EQ(highlighter.highlight(blocks[b].first, blocks[b].second), alone[b])
          << "round " << round << ", block " << b;
    }
}

TEST(RenderSourceFile, FileNames) {
  // Two MiB, past the limit up to which render_source_file passes a file on to highlight_code.
  const std::string big(2 * 1024 * 1024, 'a');
  struct Case {
    const char* name;
    std::string text;
    const char* prefix;
    bool highlighted;
  };
  // The class names the language and not the extension: zsh gives bash and vue gives html, with
  // the case of the extension ignored. A name without an extension, or with only a leading dot,
  // gives no class. The big files skip highlighting but keep the class attribute, even when it
  // ends in nothing after "language-", as for blob.
  const Case cases[] = {
      {"notes.zsh", "echo hi\n", "<pre><code class=\"language-bash\"><span class=\"source shell\">", true},
      {"notes.text", "hi\n", "<pre><code class=\"language-txt\"><span class=\"text plain\">", true},
      {"Notes.MDOWN", "# hi\n", "<pre><code class=\"language-markdown\"><span class=\"text html markdown\">",
       true},
      {"page.vue", "<b>x</b>\n", "<pre><code class=\"language-html\"><span class=\"text html basic\">", true},
      {"README", "hi\n", "<pre><code>hi\n</code></pre>", false},
      {".env", "A=1\n", "<pre><code>A=1\n</code></pre>", false},
      {"data.json", big, "<pre><code class=\"language-json\">aaa", false},
      {"blob", big, "<pre><code class=\"language-\">aaa", false},
  };
  for (const auto& c : cases) {
    const std::string html = render_source_file(c.name, c.text);
    // Prints only the start of the output on failure, since two of the cases are megabytes long.
    EXPECT_TRUE(html.starts_with(c.prefix)) << c.name << ": " << html.substr(0, 120);
    EXPECT_EQ(has_spans(html), c.highlighted) << c.name;
    EXPECT_TRUE(html.ends_with("</code></pre>")) << c.name;
  }
  // Between the two limits a file goes through highlight_code, which shows it plain.
  const std::string medium(300'000, 'b');
  EXPECT_EQ(render_source_file("m.py", medium),
            "<pre><code class=\"language-py\">" + medium + "</code></pre>");
}

}  // namespace
}  // namespace sorvel
