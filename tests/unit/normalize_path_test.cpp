/*
 * Compares path results with the exact form expected of them. Paths that do not resolve on disk
 * are cleaned up lexically, while paths that do resolve come out with their symlinks followed.
 * PathNormalizer is held to the same answers as normalize_path, and a last table covers
 * recognising Markdown files by name.
 */
#include <gtest/gtest.h>

#include <vector>

#include "temp_dir.hpp"
#include "util/normalize_path.hpp"
#include "util/paths.hpp"

namespace sorvel {
namespace {

namespace fs = std::filesystem;

TEST(NormalizePath, LexicalFormWhenNothingResolves) {
  // A ".." cancels the name before it. One left over is kept after the root but dropped from a
  // relative path: "/nowhere-x/../../y" gives "/../y", while "nowhere-x/../../a/b" gives "a/b".
  const std::pair<const char*, const char*> cases[] = {
      {"/nowhere-x/a/./b/../c", "/nowhere-x/a/c"},
      {"/nowhere-x/a/b/../../..", "/"},
      {"/../nowhere-x", "/../nowhere-x"},
      {"/nowhere-x/../../y", "/../y"},
      {"nowhere-x/../../a/b", "a/b"},
      {"../../nowhere-x", "nowhere-x"},
      {"/nowhere-x//a///b/", "/nowhere-x/a/b"},
  };
  for (const auto& [input, output] : cases) EXPECT_EQ(normalize_path(input), fs::path(output)) << input;
}

TEST(NormalizePath, CanonicalWhenItResolves) {
  testing::TempDir dir;
  fs::create_directories(dir / "real/sub");
  dir.write("real/file.md", "x");
  fs::create_directory_symlink(dir / "real", dir / "link");
  EXPECT_EQ(normalize_path(dir / "link/file.md"), dir / "real/file.md");
  EXPECT_EQ(normalize_path(dir / "link/sub/../file.md"), dir / "real/file.md");
  // A missing file: the lexical form, canonicalised again once it resolves.
  EXPECT_EQ(normalize_path(dir / "real/gone/../sub"), dir / "real/sub");
  // The file is missing, so the path never resolves and even the existing link in front of it
  // stays as written.
  EXPECT_EQ(normalize_path(dir / "link/missing.md"), dir / "link/missing.md");
  EXPECT_EQ(normalize_path(dir / "link/./missing/../file.md"), dir / "real/file.md");
}

// Folders remembered or not, every kind of entry comes out as normalize_path gives it.
TEST(PathNormalizer, GivesWhatNormalizePathGives) {
  testing::TempDir dir;
  fs::create_directories(dir / "real/sub");
  dir.write("real/file.md", "x");
  dir.write("real/sub/deep.md", "x");
  fs::create_directory_symlink(dir / "real", dir / "link");
  fs::create_symlink(dir / "real/file.md", dir / "real/file-link.md");
  // The target is never created, so this link exists but cannot be resolved.
  fs::create_symlink(dir / "real/none.md", dir / "real/dangling.md");
  fs::create_symlink(dir / "real/sub", dir / "real/sub-link");
  const std::vector<fs::path> paths = {
      dir / "real/file.md",          dir / "real/missing.md",     dir / "link/file.md",
      dir / "link/missing.md",       dir / "real/file-link.md",   dir / "real/dangling.md",
      dir / "real/sub-link",         dir / "real/sub-link/deep.md", dir / "missing/file.md",
      dir / "missing/deeper/x.md",   dir / "link/sub/../file.md", dir / "real/./file.md",
      dir / "real//file.md",         dir / "real/sub/",           dir / "real/file.md/x",
      dir / "real",                  fs::path("/"),               fs::path("relative/file.md"),
  };
  PathNormalizer normalizer;
  // The second round asks the same normalizer again, so answers drawn from what it remembered are
  // compared too. Comparing native() checks the exact text, where path equality would let "a//b"
  // pass for "a/b".
  for (int round = 0; round < 2; ++round)
    for (const fs::path& path : paths)
      EXPECT_EQ(normalizer.normalize(path).native(), normalize_path(path).native()) << path << ", round " << round;
}

TEST(IsMarkdownPath, Table) {
  // Case is ignored and only the last ending counts. A bare ".md" is accepted, although
  // std::filesystem sees no extension in it.
  const std::pair<const char*, bool> cases[] = {
      {"README.MD", true},     {"notes.Markdown", true},
      {"a/b/c.mdown", true},   {".md", true},
      {"notes.md.txt", false}, {"x.mdx", false},
      {"x.mkd", false},        {"x.txt", false},
      {"/folder.md/", false},  {"", false},
      {"md", false},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(is_markdown_path(path), expected) << path;
}

}  // namespace
}  // namespace sorvel
