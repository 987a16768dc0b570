#pragma once
// Footnotes of a document whose top-level blocks get their inline content a few blocks at a time.
// The parser resolves footnote references over the whole finished tree; this does the same block
// run by block run: a reference finds its definition anywhere in the document (labels compared
// without case and with white space collapsed, the first definition of a label winning), an unknown
// one stays text, and the definitions referenced go after the last block in the order of their
// first reference while the others are dropped.
#include <cmark-gfm.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace sorvel {

class FootnoteResolution {
 public:
  // `root`: the whole document's block structure.
  explicit FootnoteResolution(cmark_node* root);
  ~FootnoteResolution();
  FootnoteResolution(const FootnoteResolution&) = delete;
  FootnoteResolution& operator=(const FootnoteResolution&) = delete;

  // `blocks`: the next top-level blocks in document order, their inline content parsed. Resolves
  // their references and takes their definitions out.
  void resolve(cmark_node* blocks);

  // Appends the referenced definitions to `blocks`, in the order of first reference.
  void append_definitions(cmark_node* blocks);

 private:
  struct Definition {
    cmark_node* node = nullptr;
    unsigned index = 0;  // order of first reference; 0: not referenced yet
  };
  std::unordered_map<std::string, Definition> by_label_;
  std::unordered_set<const cmark_node*> first_of_label_;  // the others are dropped when taken out
  std::vector<cmark_node*> taken_out_;  // owned until appended or dropped
  unsigned referenced_ = 0;
};

}  // namespace sorvel
