#include "markdown/render.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm/node.h>
#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "markdown/destination.hpp"
#include "highlight/highlight.hpp"
#include "markdown/href.hpp"
#include "markdown/math_extension.hpp"
#include "markdown/parse.hpp"
#include "markdown/sanitize.hpp"
#include "markdown/tree_walk.hpp"
#include "markdown/unicode_space_scan.hpp"
#include "util/ascii.hpp"
#include "util/parallel.hpp"
#include "util/text.hpp"

namespace sorvel {
namespace {

std::string_view view(const cmark_chunk& chunk) {
  return {reinterpret_cast<const char*>(chunk.data), static_cast<std::size_t>(chunk.len)};
}

// The fence's language: the info string up to its first white space or comma, ASCII lower case;
// so "YAML title=x" gives yaml and "js,linenos" gives js.
std::string code_language(std::string_view info) {
  info = info.substr(0, find_unicode_space(info));
  return ascii_lowercase(info.substr(0, info.find(',')));
}

// Text and inline code anywhere inside a heading make its plain text.
std::string heading_plain_text(cmark_node* heading) {
  std::string text;
  TreeWalk walk(heading);
  while (walk.next() != CMARK_EVENT_DONE) {
    cmark_node* node = walk.node();
    const bool text_or_code =
        node->type == CMARK_NODE_TEXT || (node->type == CMARK_NODE_CODE && !is_inline_math(node));
    if (text_or_code) text.append(view(node->as.literal));
  }
  return text;
}

bool in_tight_list(cmark_node* paragraph) {
  const cmark_node* grandparent = paragraph->parent ? paragraph->parent->parent : nullptr;
  return grandparent != nullptr && grandparent->type == CMARK_NODE_LIST && grandparent->as.list.tight;
}

// What one block's HTML needs from the blocks before it, worked out for each run of blocks before any
// of them is written: the anchor of every heading and the number of every footnote label.
class DocumentNumbers {
 public:
  explicit DocumentNumbers(Outline& outline) : outline_(outline) {}

  // `blocks`: the next top-level blocks in document order. Anchors are kept for these only.
  void add(cmark_node* blocks) {
    anchors_.clear();
    TreeWalk walk(blocks);
    // Walked the way the writer walks: nothing inside an image is written but its text.
    cmark_node* image = nullptr;
    for (cmark_event_type event; (event = walk.next()) != CMARK_EVENT_DONE;) {
      cmark_node* node = walk.node();
      if (image == node) {
        image = nullptr;
        continue;
      }
      if (image != nullptr || event != CMARK_EVENT_ENTER) continue;
      switch (node->type) {
        case CMARK_NODE_HEADING:
          anchors_.emplace(node, outline_.add_heading(heading_plain_text(node),
                                                      static_cast<std::uint8_t>(node->as.heading.level)));
          break;
        case CMARK_NODE_IMAGE:
          image = node;
          break;
        case CMARK_NODE_FOOTNOTE_DEFINITION:
          number_footnote(view(node->as.literal));
          break;
        case CMARK_NODE_FOOTNOTE_REFERENCE:
          number_footnote(footnote_label(node));
          break;
        default:
          break;
      }
    }
  }

  const std::string& anchor(const cmark_node* heading) const { return anchors_.at(heading); }
  unsigned footnote(std::string_view label) const { return footnotes_.find(label)->second; }

  static std::string_view footnote_label(const cmark_node* reference) {
    const cmark_node* definition = reference->parent_footnote_def ? reference->parent_footnote_def : reference;
    return view(definition->as.literal);
  }

 private:
  // Footnotes are numbered in the order their labels first appear, as reference or definition.
  void number_footnote(std::string_view label) {
    footnotes_.try_emplace(std::string(label), static_cast<unsigned>(footnotes_.size() + 1));
  }

  struct LabelHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view label) const { return std::hash<std::string_view>{}(label); }
  };
  Outline& outline_;
  std::unordered_map<const cmark_node*, std::string> anchors_;
  std::unordered_map<std::string, unsigned, LabelHash, std::equal_to<>> footnotes_;
};

class HtmlWriter {
 public:
  HtmlWriter(std::string& out, const DocumentNumbers& numbers, CodeHighlighter& highlighter,
             DestinationRewriter& destinations)
      : out_(out), numbers_(numbers), highlighter_(highlighter), destinations_(destinations) {}

  // Writes one top-level block; each ends its HTML with a line break, so what comes after it does
  // not depend on it.
  void write(cmark_node* block) {
    TreeWalk walk(block);
    for (cmark_event_type event; (event = walk.next()) != CMARK_EVENT_DONE;) {
      cmark_node* node = walk.node();
      if (plain_ == node) plain_ = nullptr;
      if (plain_ != nullptr) {
        write_plain(node);
      } else if (event == CMARK_EVENT_ENTER) {
        enter(node);
      } else {
        exit(node);
      }
    }
  }

 private:
  void cr() {
    if (!out_.empty() && out_.back() != '\n') out_.push_back('\n');
  }
  void escaped(std::string_view text) { append_escaped_html(out_, text); }

  // Inside an image only the text goes out, as its alt attribute (mathematics as its source).
  void write_plain(cmark_node* node) {
    switch (node->type) {
      case CMARK_NODE_TEXT:
      case CMARK_NODE_CODE:
      case CMARK_NODE_HTML_INLINE:
        escaped(view(node->as.literal));
        break;
      case CMARK_NODE_LINEBREAK:
      case CMARK_NODE_SOFTBREAK:
        out_.push_back(' ');
        break;
      default:
        break;
    }
  }

  void enter(cmark_node* node) {
    if (is_inline_math(node)) {
      write_math(node, "<span class=\"math-inline\">", "</span>");
      return;
    }
    if (is_display_math(node)) {
      // An inline construct of the parser, so this div may stand inside a paragraph.
      write_math(node, "<div class=\"math-display\">", "</div>");
      return;
    }
    switch (node->type) {
      case CMARK_NODE_DOCUMENT:
        break;
      case CMARK_NODE_BLOCK_QUOTE:
        cr();
        out_.append("<blockquote>\n");
        break;
      case CMARK_NODE_LIST:
        cr();
        if (node->as.list.list_type == CMARK_BULLET_LIST) {
          out_.append("<ul>\n");
        } else if (node->as.list.start == 1) {
          out_.append("<ol>\n");
        } else {
          out_.append(fmt::format("<ol start=\"{}\">\n", node->as.list.start));
        }
        break;
      case CMARK_NODE_ITEM:
        cr();
        out_.append("<li>");
        if (is_task_item(node)) {
          out_.append(cmark_gfm_extensions_get_tasklist_item_checked(node)
                          ? "<input disabled=\"\" type=\"checkbox\" checked=\"\"/>\n"
                          : "<input disabled=\"\" type=\"checkbox\"/>\n");
        }
        break;
      case CMARK_NODE_HEADING:
        enter_heading(node);
        break;
      case CMARK_NODE_CODE_BLOCK:
        write_code_block(node);
        break;
      case CMARK_NODE_HTML_BLOCK:
        write_html_block(node);
        break;
      case CMARK_NODE_THEMATIC_BREAK:
        cr();
        out_.append("<hr />\n");
        break;
      case CMARK_NODE_PARAGRAPH:
        if (!in_tight_list(node)) {
          cr();
          out_.append("<p>");
        }
        break;
      case CMARK_NODE_TEXT:
        escaped(view(node->as.literal));
        break;
      case CMARK_NODE_LINEBREAK:
        out_.append("<br />\n");
        break;
      case CMARK_NODE_SOFTBREAK:
        out_.push_back('\n');
        break;
      case CMARK_NODE_CODE:
        out_.append("<code>");
        escaped(view(node->as.literal));
        out_.append("</code>");
        break;
      case CMARK_NODE_HTML_INLINE:
        out_.append(sanitize_html(view(node->as.literal)));
        break;
      case CMARK_NODE_STRONG:
        out_.append("<strong>");
        break;
      case CMARK_NODE_EMPH:
        out_.append("<em>");
        break;
      case CMARK_NODE_LINK:
        out_.append("<a href=\"");
        write_destination(node, DestinationKind::link);
        write_title(node);
        out_.append("\">");
        break;
      case CMARK_NODE_IMAGE:
        out_.append("<img src=\"");
        write_destination(node, DestinationKind::image);
        out_.append("\" alt=\"");
        plain_ = node;
        break;
      case CMARK_NODE_FOOTNOTE_DEFINITION: {
        const std::string_view label = view(node->as.literal);
        cr();
        out_.append("<div class=\"footnote-definition\" id=\"");
        escaped(label);
        out_.append(
            fmt::format("\"><sup class=\"footnote-definition-label\">{}</sup>", numbers_.footnote(label)));
        break;
      }
      case CMARK_NODE_FOOTNOTE_REFERENCE: {
        const std::string_view label = DocumentNumbers::footnote_label(node);
        out_.append("<sup class=\"footnote-reference\"><a href=\"#");
        escaped(label);
        out_.append(fmt::format("\">{}</a></sup>", numbers_.footnote(label)));
        break;
      }
      default:
        enter_extension_node(node);
        break;
    }
  }

  void exit(cmark_node* node) {
    switch (node->type) {
      case CMARK_NODE_BLOCK_QUOTE:
        cr();
        out_.append("</blockquote>\n");
        break;
      case CMARK_NODE_LIST:
        out_.append(node->as.list.list_type == CMARK_BULLET_LIST ? "</ul>\n" : "</ol>\n");
        break;
      case CMARK_NODE_ITEM:
        out_.append("</li>\n");
        break;
      case CMARK_NODE_HEADING:
        out_.append(fmt::format("</h{}>\n", node->as.heading.level));
        break;
      case CMARK_NODE_PARAGRAPH:
        if (!in_tight_list(node)) out_.append("</p>\n");
        break;
      case CMARK_NODE_STRONG:
        out_.append("</strong>");
        break;
      case CMARK_NODE_EMPH:
        out_.append("</em>");
        break;
      case CMARK_NODE_LINK:
        out_.append("</a>");
        break;
      case CMARK_NODE_IMAGE:
        write_title(node);
        out_.append("\" />");
        break;
      case CMARK_NODE_FOOTNOTE_DEFINITION:
        cr();
        out_.append("</div>\n");
        break;
      default:
        exit_extension_node(node);
        break;
    }
  }

  void enter_extension_node(cmark_node* node) {
    if (is_strikethrough(node)) {
      out_.append("<del>");
    } else if (is_table(node)) {
      cr();
      out_.append("<table>\n");
      in_body_ = false;
    } else if (is_table_row(node)) {
      cr();
      if (cmark_gfm_extensions_get_table_row_is_header(node)) {
        out_.append("<thead>\n");
      } else if (!in_body_) {
        out_.append("<tbody>\n");
        in_body_ = true;
      }
      out_.append("<tr>\n");
      cell_index_ = 0;
    } else if (is_table_cell(node)) {
      enter_table_cell(node);
    }
  }

  void exit_extension_node(cmark_node* node) {
    if (is_strikethrough(node)) {
      out_.append("</del>");
    } else if (is_table(node)) {
      cr();
      if (in_body_) out_.append("</tbody>\n");
      out_.append("</table>\n");
      in_body_ = false;
    } else if (is_table_row(node)) {
      cr();
      out_.append("</tr>\n");
      if (cmark_gfm_extensions_get_table_row_is_header(node)) out_.append("</thead>\n");
    } else if (is_table_cell(node)) {
      out_.append(cmark_gfm_extensions_get_table_row_is_header(node->parent) ? "</th>\n" : "</td>\n");
    }
  }

  void write_math(cmark_node* node, std::string_view open, std::string_view close) {
    out_.append(open);
    escaped(math_source(node));
    out_.append(close);
  }

  void enter_table_cell(cmark_node* cell) {
    cr();
    out_.append(cmark_gfm_extensions_get_table_row_is_header(cell->parent) ? "<th" : "<td");
    cmark_node* table = cell->parent->parent;
    const uint8_t* alignments = cmark_gfm_extensions_get_table_alignments(table);
    if (alignments != nullptr && cell_index_ < cmark_gfm_extensions_get_table_columns(table)) {
      switch (alignments[cell_index_]) {
        case 'l':
          out_.append(" style=\"text-align: left\"");
          break;
        case 'c':
          out_.append(" style=\"text-align: center\"");
          break;
        case 'r':
          out_.append(" style=\"text-align: right\"");
          break;
        default:
          break;
      }
    }
    ++cell_index_;
    out_.push_back('>');
  }

  void enter_heading(cmark_node* heading) {
    cr();
    out_.append(fmt::format("<h{} id=\"", heading->as.heading.level));
    escaped(numbers_.anchor(heading));
    out_.append("\">");
  }

  void write_code_block(cmark_node* node) {
    const std::string language = code_language(view(node->as.code.info));
    const std::string_view code = view(node->as.code.literal);
    cr();
    if (language == "mermaid") {
      out_.append("<div class=\"mermaid\">");
      escaped(code);
      out_.append("</div>");
    } else {
      out_.append(highlighter_.highlight(language, code));
    }
    cr();
  }

  // One fragment for the whole block, so that a comment or a removed element over several lines goes
  // as a whole; a block that sanitizes to white space leaves nothing behind.
  void write_html_block(cmark_node* node) {
    const std::string html = sanitize_html(view(node->as.literal));
    if (html.find_first_not_of(" \t\r\n") == std::string::npos) return;
    cr();
    out_.append(html);
    cr();
  }

  // Documents repeat their links, and a local one is resolved on disk: each distinct destination
  // is rewritten once per render.
  void write_destination(cmark_node* node, DestinationKind kind) {
    auto& rewritten = rewritten_[kind == DestinationKind::image];
    auto [entry, added] = rewritten.try_emplace(std::string(view(node->as.link.url)));
    if (added) entry->second = destinations_.rewrite(entry->first, kind);
    append_escaped_href(out_, entry->second);
  }

  void write_title(cmark_node* node) {
    if (node->as.link.title.len == 0) return;
    out_.append("\" title=\"");
    escaped(view(node->as.link.title));
  }

  std::string& out_;
  const DocumentNumbers& numbers_;
  CodeHighlighter& highlighter_;
  DestinationRewriter& destinations_;
  cmark_node* plain_ = nullptr;
  bool in_body_ = false;
  uint16_t cell_index_ = 0;
  std::unordered_map<std::string, std::string> rewritten_[2];  // links, images
};

// Below this size a document is written on the calling thread: starting helpers costs more.
constexpr std::size_t kWrittenInParallelFrom = 128 * 1024;
// Lines of Markdown whose inline content is parsed and written at a time: enough to keep the writers
// busy, few enough that a large document's inline nodes never all exist at once.
constexpr int kLinesPerTake = 8192;
// Runs per writer: enough that a writer finishing early takes over work from one that did not.
constexpr std::size_t kRunsPerWriter = 8;
// HTML bytes per line of Markdown, for reserving a run's output (highlighted code writes more).
constexpr std::size_t kBytesPerLine = 96;
constexpr std::size_t kBytesPerCodeLine = 320;

// Consecutive top-level blocks that one writer writes into one piece.
struct BlockRun {
  cmark_node* first = nullptr;
  cmark_node* end = nullptr;  // the block after the run, or null
  std::size_t output_estimate = 0;
};

// The work of a block, about: its lines, code lines counted heavier since they are highlighted.
std::size_t block_cost(const cmark_node* block) {
  const auto lines = static_cast<std::size_t>(std::max(1, block->end_line - block->start_line + 1));
  return lines * (block->type == CMARK_NODE_CODE_BLOCK ? kBytesPerCodeLine : kBytesPerLine);
}

// The top-level blocks in runs of about equal work, in document order; one run for one writer.
std::vector<BlockRun> split_into_runs(cmark_node* root, unsigned writers) {
  std::size_t total = 0;
  for (cmark_node* block = root->first_child; block; block = block->next) total += block_cost(block);
  const std::size_t wanted = writers <= 1 ? 1 : writers * kRunsPerWriter;
  const std::size_t per_run = std::max<std::size_t>(1, total / wanted);
  std::vector<BlockRun> runs;
  BlockRun run;
  for (cmark_node* block = root->first_child; block; block = block->next) {
    if (!run.first) run.first = block;
    run.output_estimate += block_cost(block);
    if (run.output_estimate >= per_run && runs.size() + 1 < wanted) {
      run.end = block->next;
      runs.push_back(run);
      run = {};
    }
  }
  if (run.first || runs.empty()) runs.push_back(run);
  return runs;
}

// Appends `html` to the last piece, or to a new one when it would not fit what that reserved (growing
// would copy it) or has reached kPieceBytes.
void append_to_pieces(std::vector<std::string>& pieces, std::string_view html) {
  constexpr std::size_t kReserved = kPieceBytes + kPieceBytes / 4;
  const bool fits = !pieces.empty() && pieces.back().size() < kPieceBytes &&
                    pieces.back().capacity() - pieces.back().size() >= html.size();
  if (!fits) pieces.emplace_back().reserve(std::max(kReserved, html.size()));
  pieces.back().append(html);
}

}  // namespace

RenderedPieces render_markdown_pieces(std::string_view text,
                                      const std::optional<std::filesystem::path>& base_dir,
                                      std::optional<std::string_view> token,
                                      const std::function<void(std::string&)>& finish_piece, unsigned writers) {
  RenderedPieces result;
  Outline outline;
  DocumentNumbers numbers(outline);
  MarkdownBlocks blocks(text);
  DestinationRewriter destinations(base_dir, token);
  if (text.size() < kWrittenInParallelFrom || writers <= 1) {
    std::string& piece = result.pieces.emplace_back();
    CodeHighlighter highlighter;
    HtmlWriter writer(piece, numbers, highlighter, destinations);
    while (MarkdownTree taken = blocks.take(kLinesPerTake)) {
      numbers.add(taken.get());
      for (cmark_node* block = taken->first_child; block; block = block->next) writer.write(block);
    }
    if (finish_piece) finish_piece(piece);
  } else {
    std::vector<std::string> runs_html;
    std::vector<CodeHighlighter> highlighters(writers);  // one per writing thread, for all the batches
    for (MarkdownTree taken = blocks.take(kLinesPerTake); taken;) {
      numbers.add(taken.get());
      const std::vector<BlockRun> runs = split_into_runs(taken.get(), writers);
      runs_html.assign(runs.size(), {});
      // The first task parses the next batch's inline content while the others write this batch,
      // which they only read; the parse is serial, so it goes first and the writers fill around it.
      MarkdownTree next;
      run_in_parallel(runs.size() + 1, writers, [&](std::size_t task, unsigned thread) {
        if (task == 0) {
          next = blocks.take(kLinesPerTake);
          return;
        }
        const BlockRun& run = runs[task - 1];
        std::string& html = runs_html[task - 1];
        html.reserve(run.output_estimate);
        HtmlWriter writer(html, numbers, highlighters[thread], destinations);
        for (cmark_node* block = run.first; block != run.end; block = block->next) writer.write(block);
        if (finish_piece) finish_piece(html);
      });
      for (const std::string& html : runs_html) append_to_pieces(result.pieces, html);
      taken = std::move(next);  // the written batch is freed
    }
  }
  result.toc = outline.take_toc();
  result.title = outline.take_title();
  return result;
}

RenderedMarkdown render_markdown(std::string_view text, const std::optional<std::filesystem::path>& base_dir,
                                 std::optional<std::string_view> token) {
  RenderedPieces rendered = render_markdown_pieces(text, base_dir, token);
  RenderedMarkdown result{.toc = std::move(rendered.toc), .title = std::move(rendered.title)};
  std::size_t size = 0;
  for (const std::string& piece : rendered.pieces) size += piece.size();
  result.html.reserve(size);
  for (std::string& piece : rendered.pieces) {
    result.html.append(piece);
    std::string().swap(piece);
  }
  return result;
}

}  // namespace sorvel
