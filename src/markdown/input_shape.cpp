#include "markdown/input_shape.hpp"

#include <algorithm>
#include <vector>

namespace sorvel {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

bool is_blank(std::string_view line) {
  return line.find_first_not_of(" \t\r\f\v") == kNone;
}

// Cells the row can hold at most: one more than its unescaped pipes.
std::size_t cell_bound(std::string_view line) {
  std::size_t pipes = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
    } else if (line[i] == '|') {
      ++pipes;
    }
  }
  return pipes + 1;
}

// A row of dashes, colons and pipes with at least one dash: what the table extension takes as the
// line under a table's header.
bool is_delimiter_row(std::string_view line) {
  return !is_blank(line) && line.find('-') != kNone && line.find_first_not_of("|-: \t\r\f\v") == kNone;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The parser's walk-back steps for one paragraph: at every "]" that closes a link opener, the image
// openers still open below it.
std::size_t image_opener_walk(std::string_view paragraph) {
  std::vector<bool> openers;  // true: image
  std::size_t open_images = 0, steps = 0;
  for (std::size_t i = 0; i < paragraph.size(); ++i) {
    const char c = paragraph[i];
    if (c == '\\') {
      ++i;
    } else if (c == '[') {
      const bool image = i > 0 && paragraph[i - 1] == '!';
      openers.push_back(image);
      open_images += image;
    } else if (c == ']' && !openers.empty()) {
      const bool image = openers.back();
      openers.pop_back();
      if (image) {
        --open_images;
      } else {
        steps += open_images;
      }
    }
  }
  return steps;
}

bool walk_is_runaway(std::string_view paragraph) {
  constexpr std::size_t kStepsPerByte = 4, kAllowance = 4096;
  return image_opener_walk(paragraph) > kStepsPerByte * paragraph.size() + kAllowance;
}

void append_with_images_as_text(std::string& out, std::string_view paragraph) {
  for (std::size_t i = 0; i < paragraph.size(); ++i) {
    if (paragraph[i] == '[' && i > 0 && paragraph[i - 1] == '!' && (i < 2 || paragraph[i - 2] != '\\'))
      out.push_back('\\');
    out.push_back(paragraph[i]);
  }
}

}  // namespace

bool tables_parse_in_linear_time(std::string_view text) {
  constexpr std::size_t kCellsPerByte = 4, kAllowance = 4096;
  const std::vector<std::string_view> lines = split_lines(text);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (!is_delimiter_row(lines[i]) || is_blank(lines[i - 1])) continue;
    const std::size_t columns = cell_bound(lines[i]);
    std::size_t widest = std::max(columns, cell_bound(lines[i - 1]));
    std::size_t rows = 1, bytes = lines[i - 1].size() + lines[i].size();
    std::size_t next = i + 1;
    for (; next < lines.size() && !is_blank(lines[next]); ++next, ++rows) {
      widest = std::max(widest, cell_bound(lines[next]));
      bytes += lines[next].size();
    }
    if (widest > kMaxTableRowCells || columns * rows > kCellsPerByte * bytes + kAllowance) return false;
    i = next;
  }
  return true;
}

std::optional<std::string> without_runaway_image_openers(std::string_view text) {
  // Inline content never spans a blank line, so paragraphs are checked one by one.
  std::optional<std::string> rewritten;
  std::size_t copied = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find("\n\n", start);
    end = end == kNone ? text.size() : end + 1;
    const std::string_view paragraph = text.substr(start, end - start);
    if (paragraph.find("![") != kNone && walk_is_runaway(paragraph)) {
      if (!rewritten) rewritten.emplace().reserve(text.size() + text.size() / 8);
      rewritten->append(text.substr(copied, start - copied));
      append_with_images_as_text(*rewritten, paragraph);
      copied = end;
    }
    start = end + 1;
  }
  if (rewritten) rewritten->append(text.substr(copied));
  return rewritten;
}

}  // namespace sorvel
