/*
 * Numbers footnote references and moves their definitions while the document arrives in runs of
 * blocks. The constructor indexes the definitions of the whole tree by label, so a reference can
 * find one that comes in a later run. resolve() is then called once per run in document order,
 * sharing one counter across runs, and collects the definitions it unlinks. append_definitions()
 * comes last and hands the referenced ones to the final tree.
 */
#include "markdown/footnote_resolution.hpp"

#include <cmark-gfm/buffer.h>
#include <cmark-gfm/node.h>
#include <cmark-gfm/utf8.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

#include "markdown/tree_walk.hpp"

namespace sorvel {
namespace {

// Borrows the node's own bytes, so the view ends when the literal is replaced or the node freed.
std::string_view view(const cmark_chunk& chunk) {
  return {reinterpret_cast<const char*>(chunk.data), static_cast<std::size_t>(chunk.len)};
}

// The parser's form of a label for comparing: case folded, trimmed, inner white space collapsed.
std::string comparable_label(std::string_view label) {
  cmark_strbuf folded;
  cmark_strbuf_init(cmark_get_default_mem_allocator(), &folded, 0);
  cmark_utf8proc_case_fold(&folded, reinterpret_cast<const uint8_t*>(label.data()),
                           static_cast<bufsize_t>(label.size()));
  cmark_strbuf_trim(&folded);
  cmark_strbuf_normalize_whitespace(&folded);
  std::string result(reinterpret_cast<const char*>(folded.ptr), static_cast<std::size_t>(folded.size));
  cmark_strbuf_free(&folded);
  return result;
}

// Only these containers are searched for definitions; paragraphs and other leaf blocks are skipped
// with all their inline content.
bool holds_blocks(const cmark_node* node) {
  switch (node->type) {
    case CMARK_NODE_DOCUMENT:
    case CMARK_NODE_BLOCK_QUOTE:
    case CMARK_NODE_LIST:
    case CMARK_NODE_ITEM:
    case CMARK_NODE_FOOTNOTE_DEFINITION:
      return true;
    default:
      return false;
  }
}

// Every definition below `node`, one inside another before it, as the parser meets them.
template <class Visit>
void for_each_definition(cmark_node* node, const Visit& visit) {
  for (cmark_node* child = node->first_child; child != nullptr;) {
    cmark_node* next = child->next;  // `visit` may take the child out
    if (holds_blocks(child)) for_each_definition(child, visit);
    if (child->type == CMARK_NODE_FOOTNOTE_DEFINITION) visit(child);
    child = next;
  }
}

}  // namespace

FootnoteResolution::FootnoteResolution(cmark_node* root) {
  for_each_definition(root, [this](cmark_node* definition) {
    std::string label = comparable_label(view(definition->as.literal));
    // try_emplace leaves an existing label alone, so a later duplicate gets no entry in either
    // container and resolve() frees it. A definition with an empty label is treated the same way.
    if (!label.empty() && by_label_.try_emplace(std::move(label), Definition{definition}).second)
      first_of_label_.insert(definition);
  });
}

FootnoteResolution::~FootnoteResolution() {
  // Frees what append_definitions() did not get to, for instance when rendering stops early.
  for (cmark_node* definition : taken_out_) cmark_node_free(definition);
}

void FootnoteResolution::resolve(cmark_node* blocks) {
  // Collected first and changed afterwards, because replacing nodes during the walk would pull
  // them from under the iterator.
  std::vector<cmark_node*> references;
  TreeWalk walk(blocks);
  for (cmark_event_type event; (event = walk.next()) != CMARK_EVENT_DONE;) {
    cmark_node* node = walk.node();
    if (event == CMARK_EVENT_ENTER && node->type == CMARK_NODE_FOOTNOTE_REFERENCE) references.push_back(node);
  }

  for (cmark_node* reference : references) {
    const std::string_view label = view(reference->as.literal);
    const auto found = by_label_.find(comparable_label(label));
    if (found != by_label_.end()) {
      Definition& definition = found->second;
      // For references b, a, b the indexes are 1, 2, 1, while ref_ix counts per definition and
      // gives 1, 1, 2.
      if (definition.index == 0) definition.index = ++referenced_;
      reference->parent_footnote_def = definition.node;
      reference->footnote.ref_ix = ++definition.node->footnote.def_count;
      // Overwrites the label with the number, so `label` must not be read after this.
      cmark_chunk_set_cstr(cmark_node_mem(reference), &reference->as.literal, std::to_string(definition.index).c_str());
      continue;
    }
    cmark_node* text = cmark_node_new_with_mem(CMARK_NODE_TEXT, cmark_node_mem(reference));
    // The node's literal holds only the label, so the brackets and caret are put back around it.
    cmark_node_set_literal(text, ("[^" + std::string(label) + "]").c_str());
    if (cmark_node_insert_after(reference, text) == 0) throw std::logic_error("a footnote reference cannot become text");
    cmark_node_free(reference);
  }

  // Comes after the references are resolved, so those inside a definition are handled while it is
  // still part of the blocks. Inner definitions are unlinked before outer ones, which lets a kept
  // one survive when the duplicate around it is freed.
  for_each_definition(blocks, [this](cmark_node* definition) {
    cmark_node_unlink(definition);
    if (first_of_label_.contains(definition)) {
      taken_out_.push_back(definition);
    } else {
      cmark_node_free(definition);
    }
  });
}

void FootnoteResolution::append_definitions(cmark_node* blocks) {
  std::vector<const Definition*> referenced;
  for (const auto& [label, definition] : by_label_)
    if (definition.index != 0) referenced.push_back(&definition);
  // The map has no useful order; the indexes restore that of first reference.
  std::sort(referenced.begin(), referenced.end(),
            [](const Definition* a, const Definition* b) { return a->index < b->index; });
  std::unordered_set<const cmark_node*> appended;
  for (const Definition* definition : referenced) {
    if (cmark_node_append_child(blocks, definition->node) == 0) throw std::logic_error("a footnote cannot be moved");
    appended.insert(definition->node);
  }
  // Unreferenced definitions are freed here, yet by_label_ still points to them, so no resolve()
  // may follow. The appended ones now belong to the tree, and clearing the list keeps the
  // destructor from freeing them again.
  for (cmark_node* definition : taken_out_)
    if (!appended.contains(definition)) cmark_node_free(definition);
  taken_out_.clear();
}

}  // namespace sorvel
