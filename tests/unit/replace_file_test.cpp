// Replacing a file through a fill callback: what the target and the folder hold afterwards, with
// and without the wait for the disk.
#include "file/replace_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "temp_dir.hpp"
#include "util/write_all.hpp"

namespace sorvel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Sorted because directory_iterator promises no order, and the tests compare whole lists.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

// The prefix carries the target's own name, which ties a leftover to its target.
const TemporaryName kTemporary{.prefix = ".page.html.", .ending = ".tmp"};

TEST(ReplaceFile, FillDecidesWhatTheTargetHolds) {
  const struct {
    const char* name;
    FileFill fill;
    Durability durability;
    bool replaced;
  } cases[] = {
      {"synced", [](int fd) { return write_all(fd, "new"); }, Durability::synced, true},
      {"unsynced", [](int fd) { return write_all(fd, "new"); }, Durability::unsynced, true},
      {"in pieces",
       [](int fd) -> std::expected<void, int> {
         if (auto first = write_all(fd, "ne"); !first) return first;
         return write_all(fd, "w");
       },
       Durability::unsynced, true},
      {"failing halfway",
       [](int fd) -> std::expected<void, int> {
         // Part of the new text is already written when the error comes, so the case shows that a
         // half-filled file never reaches the target.
         if (auto first = write_all(fd, "ne"); !first) return first;
         return std::unexpected(ENOSPC);
       },
       Durability::synced, false},
  };
  for (const auto& c : cases) {
    // A new folder for each case keeps the listing below free of another case's files.
    TempDir dir;
    const fs::path target = dir.write("page.html", "old");
    auto result = replace_file(target, c.fill, kTemporary, 0640, c.durability);
    EXPECT_EQ(result.has_value(), c.replaced) << c.name;
    if (!c.replaced) {
      // The errno value returned by the fill comes back as a system_category error code.
      EXPECT_EQ(result.error(), std::error_code(ENOSPC, std::system_category())) << c.name;
    }
    EXPECT_EQ(testing::read_file(target), c.replaced ? "new" : "old") << c.name;
    // No temporary file is left either way.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"page.html"}) << c.name;
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The requested mode is checked only after a replacement, since a failed one leaves the old
    // file with the mode it already had.
    if (c.replaced) {
      EXPECT_EQ(info.st_mode & 0777, 0640u) << c.name;
    }
  }
}

// A leftover is removed when six characters stand between the prefix and the ending, as in
// "k3Xq9Z". The eight of "toolong1" do not match, and the file for other.html has a different
// prefix, so both stay.
TEST(ReplaceFile, SuccessRemovesOnlyTheTargetsLeftovers) {
  TempDir dir;
  const fs::path target = dir.write("page.html", "old");
  dir.write(".page.html.k3Xq9Z.tmp", "cut off");
  dir.write(".other.html.k3Xq9Z.tmp", "another target's");
  dir.write(".page.html.toolong1.tmp", "not one of ours");
  // This overload takes the text itself instead of a fill callback and leaves mode and durability
  // at their defaults.
  ASSERT_TRUE(replace_file(target, "new", kTemporary));
  EXPECT_EQ(testing::read_file(target), "new");
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{".other.html.k3Xq9Z.tmp", ".page.html.toolong1.tmp", "page.html"}));
}

}  // namespace
}  // namespace sorvel
