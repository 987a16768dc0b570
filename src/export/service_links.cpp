/*
 * Replaces the server's document and asset URLs in rendered HTML with relative ones that work from
 * disk. The outer function finds each URL and its end, and Rewriter decides what takes its place:
 * a link to an exported page, a link to a copied file, or "#" when there is nothing to link to.
 * Copying happens during the scan and is recorded in the shared context.
 */
#include "export/service_links.hpp"

#include "export/export_paths.hpp"
#include "export/linked_files.hpp"
#include "file/path_guard.hpp"
#include "util/paths.hpp"
#include "util/text.hpp"

namespace sorvel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAssetPrefix = "/api/assets?path=";
constexpr std::string_view kDocumentPrefix = "/api/document?path=";
constexpr std::string_view kAnchorMarker = "&anchor=";

// Undoes one level of escaping: "&amp;amp;" becomes "&amp;", as the output is not read again.
std::string unescape_ampersands(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i).starts_with("&amp;")) {
      out.push_back('&');
      i += 5;
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

struct Rewriter {
  ExportContext& context;
  const fs::path& page_folder;

  // A Markdown file outside the source root gets no page, so it is copied like any other file.
  bool is_exported_document(const fs::path& path) const {
    return is_markdown_path(path) && is_same_or_inside(path, context.source_root);
  }

  std::expected<std::string, std::string> replacement(bool is_document, std::string_view value) {
    // Cut before decoding, so that an encoded %26 stays part of the path; without an "&" the whole
    // value is taken.
    const auto amp = value.find('&');
    const std::string decoded = to_valid_utf8(percent_decode(value.substr(0, amp)));
    if (decoded.empty()) return "#";
    // The renderer's paths are already normal; text elsewhere may still climb with "..".
    const std::string path = fs::path(decoded).lexically_normal().string();
    if (is_document && is_exported_document(path)) {
      // Seen from /out, /src/b.md followed by "&amp;anchor=top" gives "b.html#top"; a remainder
      // that does not start with the anchor is dropped.
      std::string url = relative_url(page_folder, output_path_for(context, path));
      const std::string remainder =
          amp == std::string_view::npos ? "" : unescape_ampersands(value.substr(amp));
      if (remainder.starts_with(kAnchorMarker)) url += "#" + remainder.substr(kAnchorMarker.size());
      return url;
    }
    auto location = copy_linked_file(context, path);
    if (!location) return std::unexpected(std::move(location.error()));
    if (!*location) return "#";
    return relative_url(page_folder, context.destination_root / **location);
  }
};

}  // namespace

std::expected<std::string, std::string> rewrite_service_urls(ExportContext& context, std::string_view html,
                                                             const fs::path& page_folder) {
  Rewriter rewriter{context, page_folder};
  std::string out;
  out.reserve(html.size() + 1024);
  std::size_t done = 0;
  for (auto at = html.find("/api/"); at != std::string_view::npos; at = html.find("/api/", at)) {
    const std::string_view rest = html.substr(at);
    const bool is_document = rest.starts_with(kDocumentPrefix);
    if (!is_document && !rest.starts_with(kAssetPrefix)) {
      // `done` stays put, so the text passed over is copied with the next piece.
      ++at;
      continue;
    }
    const std::size_t value_start = at + (is_document ? kDocumentPrefix : kAssetPrefix).size();
    std::size_t value_end = html.find_first_of("\"'< ", value_start);
    if (value_end == std::string_view::npos) value_end = html.size();
    auto url = rewriter.replacement(is_document, html.substr(value_start, value_end - value_start));
    if (!url) return std::unexpected(std::move(url.error()));
    out.append(html.substr(done, at - done));
    out.append(*url);
    // The search resumes after the old value, so an inserted URL is not scanned itself.
    done = at = value_end;
  }
  out.append(html.substr(done));
  return out;
}

}  // namespace sorvel
