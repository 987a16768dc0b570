/*
 * Decides what a link or image destination becomes in the output. Rejected URLs are emptied first,
 * then anything with a scheme passes unchanged, and what remains is treated as a local path and
 * turned into a service URL. Resolving needs a base directory even for absolute paths; without one
 * the destination stays as written.
 */
#include "markdown/destination.hpp"

#include "markdown/sanitize.hpp"
#include "util/normalize_path.hpp"
#include "util/paths.hpp"
#include "util/text.hpp"

namespace sorvel {
namespace {

// Shared by both resolvers, which differ only in how they normalize: resolve_link_path calls the
// plain function, DestinationRewriter its own PathNormalizer.
template <class Normalize>
std::optional<std::string> resolved(const std::optional<std::filesystem::path>& base_dir, std::string_view d,
                                    Normalize&& normalize) {
  if (!base_dir) return std::nullopt;
  if (d.starts_with('/')) return normalize(std::filesystem::path(d)).string();
  // A drive form such as "C:\x" is not joined to the base directory. absolute_target later turns
  // it down, as it does not start with "/".
  if (d.size() >= 2 && d[1] == ':') return std::string(d);
  return normalize(*base_dir / std::filesystem::path(d)).string();
}

void append_token(std::string& url, std::optional<std::string_view> token) {
  // Appended with "&", so the URL must already have its first query parameter.
  if (!token) return;
  url.append("&token=");
  url.append(percent_encode(*token));
}

}  // namespace

bool has_url_scheme(std::string_view d) {
  const std::size_t colon = d.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  if (d[0] >= '0' && d[0] <= '9') return false;
  // A slash before the colon ends the test, so "notes/a:b.md" counts as a path.
  for (char c : d.substr(0, colon)) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         c == '+' || c == '-' || c == '.';
    if (!allowed) return false;
  }
  return true;
}

std::optional<std::string> resolve_link_path(const std::optional<std::filesystem::path>& base_dir,
                                             std::string_view d) {
  return resolved(base_dir, d, [](const std::filesystem::path& path) { return normalize_path(path); });
}

std::string rewrite_destination(std::string_view d, DestinationKind kind,
                                const std::optional<std::filesystem::path>& base_dir,
                                std::optional<std::string_view> token) {
  // The rewriter keeps a reference to base_dir, which is fine here because it lives only until the
  // end of this statement.
  return DestinationRewriter(base_dir, token).rewrite(d, kind);
}

std::optional<std::string> DestinationRewriter::absolute_target(std::string_view d) {
  std::optional<std::string> path =
      resolved(base_dir_, d, [this](const std::filesystem::path& path) { return paths_.normalize(path); });
  if (!path || path->empty() || path->front() != '/') return std::nullopt;
  return path;
}

std::string DestinationRewriter::rewrite(std::string_view d, DestinationKind kind) {
  if (d.empty() || d.starts_with('#')) return std::string(d);
  // Checked for every destination, not only those with a scheme: a browser drops leading blanks and
  // inner tabs and line breaks, so "<\tjavascript:...>" would run as well. Links follow the same
  // rule as an href in raw HTML.
  if (kind == DestinationKind::link ? is_rejected_link_url(d) : has_rejected_url_prefix(d)) return {};
  // Drive paths leave here as well, since "C:" reads as a scheme.
  if (has_url_scheme(d)) return std::string(d);

  if (kind == DestinationKind::link) {
    const std::size_t hash = d.find('#');
    // Without a "#" the position is npos and the whole destination is the path. The fragment must
    // come off before the file type is tested: "a.md#top" gives the path "a.md" and the anchor
    // "top".
    const std::string_view path_part = d.substr(0, hash);
    if (is_markdown_path(std::filesystem::path(path_part))) {
      const std::optional<std::string> target = absolute_target(path_part);
      if (!target) return std::string(d);
      std::string url = "/api/document?path=" + percent_encode(*target);
      if (hash != std::string_view::npos) {
        url.append("&anchor=");
        url.append(percent_encode(d.substr(hash + 1)));
      }
      append_token(url, token_);
      return url;
    }
  }

  const std::optional<std::string> target = absolute_target(d);
  if (!target) return std::string(d);
  std::string url = "/api/assets?path=" + percent_encode(*target);
  append_token(url, token_);
  return url;
}

}  // namespace sorvel
