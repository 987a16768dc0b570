// Exporting a folder of 1 000 Markdown files (about 10 MB with images and links between them) as a
// static site, against `cp -r` of the same tree, measured alternately in one run. The export also
// parses, renders, highlights and rewrites links, so the ratio shows what all that costs over
// moving the bytes alone. Target: the whole export within 5 s.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "export/export_directory.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 20;
constexpr int kFilesPerFolder = 50;
constexpr int kImages = 40;

std::string page_text(int folder, int file) {
  std::string text = fmt::format("# Note {} of chapter {}\n\n", file, folder);
  for (int section = 0; section < 24; ++section) {
    text += fmt::format("## Section {}\n\n", section);
    text += fmt::format(
        "Some prose with *emphasis*, `inline code` and a [link to the next note](note-{}.md#section-{}), "
        "one to [another chapter](../chapter-{}/note-{}.md) and ![a figure](../images/figure-{}.png). ",
        (file + 1) % kFilesPerFolder, section, (folder + 1) % kFolders, file, (file + section) % kImages);
    text += "The quick brown fox jumps over the lazy dog; 敏捷的棕色狐狸跳过了懒狗。\n\n";
    text += "- a list item\n- another one with **bold** text\n\n";
    if (section % 4 == 0)
      text +=
          "```cpp\nint add(int a, int b) {\n  return a + b;  // sum\n}\n```\n\n| a | b |\n|---|---|\n| 1 | 2 "
          "|\n\n";
    if (section % 6 == 0) text += "$e^{i\\pi} + 1 = 0$\n\n";
  }
  return text;
}

fs::path make_tree() {
  std::string pattern = (fs::temp_directory_path() / "sorvel-export-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  const fs::path root = fs::path(pattern) / "notes";
  fs::create_directories(root / "images");
  const std::string image(24 * 1024, '\x7f');
  for (int i = 0; i < kImages; ++i) std::ofstream(root / "images" / fmt::format("figure-{}.png", i)) << image;
  for (int folder = 0; folder < kFolders; ++folder) {
    const fs::path chapter = root / fmt::format("chapter-{}", folder);
    fs::create_directories(chapter);
    for (int file = 0; file < kFilesPerFolder; ++file)
      std::ofstream(chapter / fmt::format("note-{}.md", file)) << page_text(folder, file);
  }
  return root;
}

std::uintmax_t tree_bytes(const fs::path& root) {
  std::uintmax_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) total += entry.file_size();
  return total;
}

struct Timing {
  double wall = 1e9, cpu = 1e9;  // seconds; the export runs on one thread, so cpu is its own work
};

template <typename Run>
Timing measure(Run&& run) {
  const auto start = std::chrono::steady_clock::now();
  const std::clock_t cpu_start = std::clock();
  run();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          double(std::clock() - cpu_start) / CLOCKS_PER_SEC};
}

}  // namespace

int main() {
  const fs::path root = make_tree();
  const fs::path scratch = root.parent_path();
  fmt::print("tree: {} Markdown files, {} images, {:.1f} MB\n", kFolders * kFilesPerFolder, kImages,
             tree_bytes(root) / 1e6);

  // On a machine shared with other work the wall time can be far above the export's own work: both
  // are printed, the best of three rounds each.
  Timing best_export, best_copy;
  for (int round = 0; round < 3; ++round) {
    const fs::path site = scratch / fmt::format("site-{}", round);
    const fs::path copy = scratch / fmt::format("copy-{}", round);
    const Timing exported = measure([&] {
      auto summary = sorvel::export_directory(root, site, {});
      if (!summary || summary->exported != kFolders * kFilesPerFolder)
        throw std::runtime_error("export failed");
    });
    const std::string command = fmt::format("cp -r '{}' '{}'", root.string(), copy.string());
    const Timing copied = measure([&] {
      if (std::system(command.c_str()) != 0) throw std::runtime_error("cp -r failed");
    });
    best_export.wall = std::min(best_export.wall, exported.wall);
    best_export.cpu = std::min(best_export.cpu, exported.cpu);
    best_copy.wall = std::min(best_copy.wall, copied.wall);
  }
  fmt::print("export_directory: {:.3f} s wall, {:.3f} s CPU (target under 5 s: {})\n", best_export.wall,
             best_export.cpu, best_export.wall < 5 ? "met" : "missed");
  fmt::print("cp -r:            {:.3f} s wall\n", best_copy.wall);
  fmt::print("ratio export / cp -r (wall): {:.1f}\n", best_export.wall / best_copy.wall);
  std::error_code ec;
  fs::remove_all(scratch, ec);
}
