/*
 * Exports a folder in a fixed order: check and resolve both paths, list the source, write the
 * styles, write the pages, write the index. One listing drives both the page walk and the index,
 * and one ExportContext carries the roots and the record of copied files through the whole run.
 * Errors from the walk, the styles or the index end the run, while a failing page is only logged
 * and counted.
 */
#include "export/export_directory.hpp"

#include "export/destination_files.hpp"
#include "export/export_context.hpp"
#include "export/export_page.hpp"
#include "export/export_paths.hpp"
#include "export/export_styles.hpp"
#include "export/index_page.hpp"
#include "file/folder_tree.hpp"
#include "file/path_guard.hpp"
#include "util/log.hpp"
#include "util/paths.hpp"

namespace sorvel {

namespace fs = std::filesystem;

namespace {

std::string walk_error_text(const FolderError& error, const fs::path& root) {
  switch (error.kind) {
    case FolderError::Kind::not_found:
      return "path does not exist: " + root.string();
    case FolderError::Kind::not_a_folder:
      return "not a directory: " + root.string();
    case FolderError::Kind::io:
      break;
  }
  return error.text;
}

// The context is held by reference, so a file copied for one page is known to the pages after it.
struct FolderExport {
  ExportContext& context;
  ExportSummary summary;

  // Goes depth first. A folder with a Markdown name counts as one skipped entry and is not
  // entered.
  std::expected<void, std::string> export_folder(const TreeNode& folder) {
    for (const TreeNode& child : folder.children) {
      if (child.is_dir && is_markdown_path(child.name)) {
        ++summary.skipped;
      } else if (child.is_dir) {
        // For the folder a/b this is the destination's a, since output_path_for gives a/b.html; b
        // itself is made by export_page when a page goes into it.
        const fs::path parent = output_path_for(context, child.path).parent_path();
        if (auto made = make_folder_inside(context.destination_root, parent); !made)
          return std::unexpected("创建目录 " + parent.string() + " 失败：" + made.error());
        if (auto done = export_folder(child); !done) return done;
      } else if (child.is_markdown) {
        export_file(child.path);
      }
    }
    return {};
  }

  void export_file(const std::string& source) {
    if (auto written = export_page(context, source, output_path_for(context, source)); written) {
      ++summary.exported;
    } else {
      ++summary.skipped;
      logger("sorvel::export")->warn("export skipped path=\"{}\" error=\"{}\"", source, written.error());
    }
  }
};

}  // namespace

// If /data links to /mnt/d and /data/new does not exist yet, /data/new resolves to /mnt/d/new.
fs::path resolve_destination(const fs::path& destination) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(destination, ec);
  if (ec) resolved = fs::absolute(destination, ec);
  resolved = resolved.lexically_normal();
  // "/out/" and "/out" are the same folder; a trailing empty name would defeat the comparisons.
  if (resolved.has_relative_path() && resolved.filename().empty()) resolved = resolved.parent_path();
  return resolved;
}

std::expected<ExportSummary, std::string> export_directory(const fs::path& root, const fs::path& destination,
                                                           const std::vector<std::string>& excluded) {
  auto source_root = canonical_path(root);
  if (!source_root) return std::unexpected("目录不存在：" + root.string());
  if (!fs::is_directory(*source_root)) return std::unexpected("不是目录：" + source_root->string());
  // An empty destination would quietly mean wherever the program happens to run.
  if (destination.empty()) return std::unexpected("导出目标为空");
  const fs::path destination_root = resolve_destination(destination);
  // Needs the resolved path: a link that lies outside the source may lead back into it.
  if (is_same_or_inside(destination_root, *source_root)) return std::unexpected("导出目标不能位于源目录内");

  // Listing comes before the first write, so a source that cannot be listed leaves the destination
  // untouched.
  auto listing = list_folder(*source_root, excluded);
  if (!listing) return std::unexpected(walk_error_text(listing.error(), *source_root));
  // Also creates the destination root, which make_folder_inside needs to exist.
  if (auto styles = write_export_styles(destination_root); !styles) return std::unexpected(styles.error());

  ExportContext context{.source_root = listing->root, .destination_root = destination_root};
  FolderExport run{context, {}};
  if (auto done = run.export_folder(listing->tree); !done) return std::unexpected(done.error());

  if (auto written =
          write_file_atomically(destination_root, "index.html", build_index_page(context, listing->tree));
      !written)
    return std::unexpected("写入 index.html 失败：" + written.error());
  return run.summary;
}

}  // namespace sorvel
