#pragma once
// Markdown text to a safe HTML fragment with heading anchors, an outline and a title.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/outline.hpp"
#include "util/parallel.hpp"

namespace sorvel {

struct RenderedMarkdown {
  std::string html;
  std::vector<TocEntry> toc;
  std::optional<std::string> title;  // the first non-empty level-1 heading
};

// base_dir: the document's folder; local link and image destinations resolve against it and become
// URLs of the loopback service (absent: destinations stay as written). token: appended to those URLs.
// Never fails; safe to call from several threads at once.
RenderedMarkdown render_markdown(std::string_view text, const std::optional<std::filesystem::path>& base_dir,
                                 std::optional<std::string_view> token);

// The same HTML in pieces, in document order, each a run of whole top-level blocks ending with a
// line break; joined they are `html`. Large documents are written by `writers` threads at once,
// each writing whole blocks: joined, the pieces are the same whatever their number. `finish_piece`,
// when given, is applied to each run's HTML on the thread that wrote it, so that what the caller
// does with the HTML next runs in parallel too. Finished runs are gathered into pieces of about
// `kPieceBytes`: a piece that large has memory of its own, given back to the system as soon as it
// is freed, where many small ones would leave the allocator's memory in holes.
inline constexpr std::size_t kPieceBytes = 1 << 20;
struct RenderedPieces {
  std::vector<std::string> pieces;
  std::vector<TocEntry> toc;
  std::optional<std::string> title;
};
RenderedPieces render_markdown_pieces(std::string_view text,
                                      const std::optional<std::filesystem::path>& base_dir,
                                      std::optional<std::string_view> token,
                                      const std::function<void(std::string&)>& finish_piece = {},
                                      unsigned writers = processor_count());

}  // namespace sorvel
