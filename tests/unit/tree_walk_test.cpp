/*
 * Walks a large parsed document with TreeWalk and with cmark's own iterator, and requires the same
 * sequence of events and nodes from both. Nodes are compared by address, so both walks must run
 * over the same tree while it is alive.
 */
#include "markdown/tree_walk.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "markdown/parse.hpp"
#include "support/readme_document.hpp"

namespace sorvel {
namespace {

using Events = std::vector<std::pair<cmark_event_type, const cmark_node*>>;

// Every kind of node the renderer meets, leaves and containers, empty ones too.
TEST(TreeWalk, EntersAndLeavesAsTheParsersIteratorDoes) {
  const std::string text = test::ReadmeDocument::make(200'000) +
                           "\n\n- \n\n> \n\n***\n\n<div>\nx\n</div>\n\n![a *b* `c`](d) $m$ $$n$$ ~~s~~ x  \ny[^1]\n\n"
                           "| a |\n|---|\n|  |\n\n[^1]: note\n";
  const MarkdownTree tree = parse_markdown(text);
  // The first and last child test walks that start below the top: such a walk must end when it
  // leaves its own root, without going on to siblings or the parent.
  std::vector<cmark_node*> roots = {tree.get(), tree->first_child, tree->last_child};
  for (cmark_node* root : roots) {
    Events expected;
    cmark_iter* iter = cmark_iter_new(root);
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;)
      expected.emplace_back(event, cmark_iter_get_node(iter));
    cmark_iter_free(iter);
    Events walked;
    TreeWalk walk(root);
    for (cmark_event_type event; (event = walk.next()) != CMARK_EVENT_DONE;) walked.emplace_back(event, walk.node());
    EXPECT_GT(walked.size(), 1u);
    EXPECT_TRUE(walked == expected);
  }
}

}  // namespace
}  // namespace sorvel
