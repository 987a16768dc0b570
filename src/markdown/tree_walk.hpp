#pragma once
// Walking a tree node by node, entering and leaving each the way cmark-gfm's iterator does (a leaf
// is only entered), without allocating: a tree's memory is only for the thread that parses it.
#include <cmark-gfm.h>
#include <cmark-gfm/node.h>

namespace sorvel {

class TreeWalk {
 public:
  explicit TreeWalk(cmark_node* root) : root_(root), next_node_(root) {}

  // The next event; node() is its node. CMARK_EVENT_DONE after `root` is left.
  cmark_event_type next() {
    event_ = next_event_;
    node_ = next_node_;
    if (event_ == CMARK_EVENT_DONE) return event_;
    if (event_ == CMARK_EVENT_ENTER && !is_leaf(node_)) {
      next_event_ = node_->first_child != nullptr ? CMARK_EVENT_ENTER : CMARK_EVENT_EXIT;
      next_node_ = node_->first_child != nullptr ? node_->first_child : node_;
    } else if (node_ == root_) {
      next_event_ = CMARK_EVENT_DONE;
    } else if (node_->next != nullptr) {
      next_event_ = CMARK_EVENT_ENTER;
      next_node_ = node_->next;
    } else {
      next_event_ = CMARK_EVENT_EXIT;
      next_node_ = node_->parent;
    }
    return event_;
  }

  cmark_node* node() const { return node_; }

 private:
  static bool is_leaf(const cmark_node* node) {
    switch (node->type) {
      case CMARK_NODE_HTML_BLOCK:
      case CMARK_NODE_THEMATIC_BREAK:
      case CMARK_NODE_CODE_BLOCK:
      case CMARK_NODE_TEXT:
      case CMARK_NODE_SOFTBREAK:
      case CMARK_NODE_LINEBREAK:
      case CMARK_NODE_CODE:
      case CMARK_NODE_HTML_INLINE:
        return true;
      default:
        return false;
    }
  }

  cmark_node* root_;
  cmark_node* node_ = nullptr;
  cmark_event_type event_ = CMARK_EVENT_NONE;
  cmark_node* next_node_;
  cmark_event_type next_event_ = CMARK_EVENT_ENTER;
};

}  // namespace sorvel
