// Listing a folder tree of 10 000 files for the page (walk, sort, JSON), against a bare
// std::filesystem::recursive_directory_iterator walk that reads every entry's size, measured
// alternately in one run on the same files.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "file/folder_tree.hpp"
#include "settings/settings.hpp"

namespace {

namespace fs = std::filesystem;

// 10 folders of 10 folders of 100 files: 10 000 files, one in ten of them Markdown.
fs::path make_tree() {
  // mkdtemp overwrites the six X's in place, so it needs a writable buffer, and `pattern` holds
  // the real folder name only after the call.
  std::string pattern = (fs::temp_directory_path() / "sorvel-tree-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  fs::path root = pattern;
  for (int top = 0; top < 10; ++top) {
    for (int mid = 0; mid < 10; ++mid) {
      fs::path folder = root / fmt::format("Part {}", top) / fmt::format("chapter-{}", mid);
      fs::create_directories(folder);
      // Each file contains its own number, one or two bytes, so a folder holds 190 bytes and the
      // whole tree 19,000. The temporary stream closes at the end of the statement, before the
      // next file is opened.
      for (int file = 0; file < 100; ++file)
        std::ofstream(folder /
                      (file % 10 == 0 ? fmt::format("Note {}.md", file) : fmt::format("asset_{}.txt", file)))
            << file;
    }
  }
  return root;
}

// Adding the result to `sink`, which is printed at the end, keeps the measured work from being
// discarded as unused.
template <typename Run>
double seconds(Run&& run, std::size_t& sink) {
  const auto start = std::chrono::steady_clock::now();
  sink += run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times the serialisation too, as the dumped text's length is the result. A failed listing counts
// as 0 and does not stop the run.
std::size_t list_as_json(const fs::path& root, const std::vector<std::string>& excluded) {
  auto listing = sorvel::list_folder(root, excluded);
  return listing ? sorvel::to_json(listing->tree).dump().size() : 0;
}

std::size_t list_only(const fs::path& root, const std::vector<std::string>& excluded) {
  auto listing = sorvel::list_folder(root, excluded);
  return listing ? listing->tree.children.size() : 0;
}

// Uses symlink_status so that a link is not followed and its target's size is not counted.
std::size_t reference_walk(const fs::path& root) {
  std::size_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::error_code ec;
    auto status = entry.symlink_status(ec);
    if (!ec && fs::is_regular_file(status)) total += entry.file_size(ec);
  }
  return total;
}

}  // namespace

int main() {
  const fs::path root = make_tree();
  const auto excluded = sorvel::default_settings().treeExclude;
  std::size_t sink = 0;
  double listing = 1e9, walk_only = 1e9, reference = 1e9;
  for (int round = 0; round < 9; ++round) {
    // The three are interleaved so that a slow spell of the machine touches them alike, and the
    // minimum of nine rounds drops the early ones that run on colder caches.
    listing = std::min(listing, seconds([&] { return list_as_json(root, excluded); }, sink));
    walk_only = std::min(walk_only, seconds([&] { return list_only(root, excluded); }, sink));
    reference = std::min(reference, seconds([&] { return reference_walk(root); }, sink));
  }
  fs::remove_all(root);
  // 10 outer folders plus 100 inner ones; the root is not counted.
  fmt::print("input: 110 folders, 10 000 files (checksum {})\n", sink);
  fmt::print("list_folder + JSON:                              {:.1f} ms (target < 100 ms)\n", listing * 1e3);
  fmt::print("list_folder alone:                               {:.1f} ms\n", walk_only * 1e3);
  fmt::print("recursive_directory_iterator + sizes (reference): {:.1f} ms\n", reference * 1e3);
  fmt::print("ratio listing with JSON / reference walk: {:.2f}\n", listing / reference);
  return 0;
}
