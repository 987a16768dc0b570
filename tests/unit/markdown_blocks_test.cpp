/*
 * Checks that MarkdownBlocks, which hands out a document in runs of blocks, yields the same
 * top-level blocks as parsing the whole text at once. Both ways are reduced to one string per
 * block, so the comparison does not depend on where a run ends.
 */
#include <cmark-gfm.h>
#include <cmark-gfm/node.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markdown/parse.hpp"
#include "support/readme_document.hpp"

namespace sorvel {
namespace {

// The tree below `node` as cmark-gfm's XML, which shows every node with its kind and content, and
// the definition each footnote reference points to, which it does not.
std::string as_xml(cmark_node* node) {
  char* xml = cmark_render_xml(node, CMARK_OPT_DEFAULT);
  std::string result = xml;
  cmark_node_mem(node)->free(xml);  // the node's memory made it
  cmark_iter* iter = cmark_iter_new(node);
  for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
    cmark_node* reference = cmark_iter_get_node(iter);
    if (event != CMARK_EVENT_ENTER || reference->type != CMARK_NODE_FOOTNOTE_REFERENCE) continue;
    // Null when the reference has no definition, shown as "nothing". The start line tells
    // definitions with equal labels apart, as with the two [^1] below, and makes a run whose lines
    // are counted differently from the whole document fail.
    const cmark_node* definition = reference->parent_footnote_def;
    result += std::string("reference ") + reinterpret_cast<const char*>(reference->as.literal.data) + " to " +
              (definition ? std::string(reinterpret_cast<const char*>(definition->as.literal.data),
                                        definition->as.literal.len) + " at line " +
                                std::to_string(definition->start_line)
                          : "nothing") +
              "\n";
  }
  cmark_iter_free(iter);
  return result;
}

std::vector<std::string> whole_tree_blocks(std::string_view text) {
  // The tree owns its nodes, so it has to live until the loop has turned each block into a string.
  const MarkdownTree tree = parse_markdown(text);
  std::vector<std::string> blocks;
  for (cmark_node* block = cmark_node_first_child(tree.get()); block; block = cmark_node_next(block)) blocks.push_back(as_xml(block));
  return blocks;
}

std::vector<std::string> blocks_taken(std::string_view text, int lines) {
  MarkdownBlocks source(text);
  std::vector<std::string> blocks;
  // An empty tree ends the loop. Each run is freed before the next is taken, which is why only
  // strings are kept.
  while (MarkdownTree taken = source.take(lines))
    for (cmark_node* block = cmark_node_first_child(taken.get()); block; block = cmark_node_next(block)) blocks.push_back(as_xml(block));
  return blocks;
}

// Link reference definitions and footnotes reach across the document, in both directions, and
// the last block is still open when the text ends.
constexpr const char* kAcrossBlocks[] = {
    "",
    "one paragraph [x]\n\n[x]: /only",
    "[early] and [Late] and [dup]\n\n[dup]: /first\n\n- [dup]: /second\n\n> [late]: /late 'T'\n\n"
    "[dup] [late]\n\n[dup]: /third",
    "a[^1] b[^x] c[^N] d[^ a  B ]\n\n[^1]: one [^2]\n\n[^1]: duplicate\n\n[^2]: two\n\n[^n]: en\n\n"
    "[^u]: never referenced [^late]\n\n> [^3]: nested\n>\n> - [^4]: in a list\n\nend[^3] [^4] [^A b]\n\n"
    "[^a b]: spaced\n    continued\n\n# After [^late]\n\n[^late]: last, still open",
    "[^outer]: outer\n\n    [^inner]: inner\n\nuses [^inner] then [^outer]\n",
    "| a | b |\n|---|---|\n| [x] | $y$ |\n\nSetext\n===\n\n- [ ] task [x]\n- [x] done\n\n"
    "```js\ncode [x]\n```\n\n$$\nz\n$$\n\n[x]: /t\n",
    "![img [^1]](/i.png) <b>[x]</b>\n\n[^1]: in alt\n\n[x]: /x",
    "[x]: /a\n[y]: /b",
};

TEST(MarkdownBlocks, TakenInAnyRunsTheyAreTheWholeTree) {
  std::vector<std::string> documents(std::begin(kAcrossBlocks), std::end(kAcrossBlocks));
  documents.push_back(test::ReadmeDocument::make(300'000));
  for (const std::string& text : documents) {
    // Shortens the trace, since the generated document is long.
    SCOPED_TRACE(text.substr(0, 120));
    const std::vector<std::string> whole = whole_tree_blocks(text);
    // From the smallest runs, which cut between nearly all blocks, up to about a million lines,
    // far more than the short documents have.
    for (int lines : {1, 2, 3, 7, 500, 1 << 20}) {
      SCOPED_TRACE(lines);
      EXPECT_EQ(blocks_taken(text, lines), whole);
    }
  }
}

}  // namespace
}  // namespace sorvel
