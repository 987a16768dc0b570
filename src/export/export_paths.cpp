/*
 * Maps source files to pages and pairs of paths to relative links. The page writer, the link
 * rewriter and the index all take page locations from output_path_for, so a change to the mapping
 * reaches them together.
 */
#include "export/export_paths.hpp"

#include <vector>

#include "file/path_guard.hpp"
#include "util/text.hpp"

namespace sorvel {

namespace fs = std::filesystem;

namespace {

// An absolute path starts with the component "/", so two absolute paths share at least that one.
std::vector<std::string> components(const fs::path& path) {
  std::vector<std::string> parts;
  for (const auto& part : path) {
    std::string text = part.string();
    if (text.empty() || text == ".") continue;
    parts.push_back(std::move(text));
  }
  return parts;
}

// "v1.2.md" becomes "v1.2.html"; a leading dot starts no extension, so ".md" becomes ".md.html".
std::string with_html_extension(std::string name) {
  const auto dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0) name.erase(dot);
  return name + ".html";
}

}  // namespace

// With source root /src and destination /out, /src/a/b.md maps to /out/a/b.html and /other/c.md to
// /out/other/c.html.
fs::path output_path_for(const ExportContext& context, const fs::path& source) {
  const fs::path normal = source.lexically_normal();
  const fs::path relative = is_same_or_inside(normal, context.source_root)
                                ? normal.lexically_relative(context.source_root)
                                : normal.relative_path();
  fs::path page = context.destination_root;
  std::string last;
  for (const auto& part : relative) {
    std::string text = part.string();
    if (text.empty() || text == "." || text == "..") continue;
    // `last` trails one component behind, so the final name stays out of the path until it has its
    // extension.
    if (!last.empty()) page /= last;
    last = std::move(text);
  }
  // The source root itself has no name of its own below the root.
  return page / with_html_extension(last.empty() ? std::string("index") : last);
}

// From /out/a to /out/_assets/style.css the common part is "/" and "out"; one ".." stands for "a",
// giving "../_assets/style.css".
std::string relative_url(const fs::path& from, const fs::path& to) {
  const auto from_parts = components(from);
  const auto to_parts = components(to);
  std::size_t common = 0;
  while (common < from_parts.size() && common < to_parts.size() && from_parts[common] == to_parts[common])
    ++common;
  std::string url;
  auto add = [&url](std::string_view part) {
    if (!url.empty()) url.push_back('/');
    url.append(part);
  };
  for (std::size_t i = common; i < from_parts.size(); ++i) add("..");
  for (std::size_t i = common; i < to_parts.size(); ++i) add(to_parts[i]);
  return url.empty() ? std::string(".") : percent_encode(url);
}

}  // namespace sorvel
