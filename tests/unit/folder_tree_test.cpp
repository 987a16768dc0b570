/*
 * Builds small directory trees on disk and checks what list_folder makes of them: order,
 * exclusions, links, the depth and entry limits, names that are not UTF-8, bad roots and folders
 * that cannot be read. Most tests go through list, which turns a listing error into an exception,
 * and compare the child names that names returns. The tests for bad roots and unreadable folders
 * call list_folder themselves, since they need the error value or must run the call under another
 * account. Each test creates temporary folders of its own, so the order of the tests does not
 * matter.
 */
#include "file/folder_tree.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "temp_dir.hpp"
#include "unprivileged.hpp"

namespace sorvel {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

const std::vector<std::string> no_exclusions;

// "name" for files, "name/" for folders, in listing order.
std::vector<std::string> names(const TreeNode& node) {
  std::vector<std::string> out;
  for (const auto& child : node.children) out.push_back(child.name + (child.is_dir ? "/" : ""));
  return out;
}

// Looks at direct children only and gives nullptr when none has the name. The pointer leads into
// node's own children, so it is good only while that tree lives unchanged.
const TreeNode* child(const TreeNode& node, std::string_view name) {
  for (const auto& c : node.children)
    if (c.name == name) return &c;
  return nullptr;
}

// Leaves out the node it is given: a root with one folder that holds two files counts 3.
std::size_t count_nodes(const TreeNode& node) {
  std::size_t count = 0;
  for (const auto& c : node.children) count += 1 + count_nodes(c);
  return count;
}

TreeNode list(const fs::path& root, const std::vector<std::string>& excluded = no_exclusions) {
  auto listing = list_folder(root, excluded);
  // The ASSERT macros need a function returning void, so a failed listing is thrown instead;
  // GoogleTest reports the exception as a failure of the calling test.
  if (!listing) throw std::runtime_error(listing.error().text);
  return std::move(listing->tree);
}

TEST(FolderTree, FoldersFirstThenNamesIgnoringAsciiCase) {
  TempDir dir;
  dir.write("b.md", "bb");
  dir.write("A.txt", "a");
  fs::create_directories(dir / "sub");
  // Neither this folder nor .hidden.md may be listed, although no exclusions are passed: a leading
  // dot is enough to leave an entry out.
  fs::create_directories(dir / ".git");
  dir.write(".hidden.md", "");
  TreeNode tree = list(dir.path());
  EXPECT_EQ(names(tree), (std::vector<std::string>{"sub/", "A.txt", "b.md"}));
  EXPECT_EQ(tree.path, dir.path().string());
  EXPECT_EQ(tree.name, dir.path().filename().string());

  auto json = to_json(tree);
  // Comparing the dumped text rather than single values also pins the order of the keys, and that
  // a folder has children while a file has size and isMarkdown.
  EXPECT_EQ(json["children"][0].dump(),
            R"({"type":"dir","name":"sub","path":")" + (dir / "sub").string() + R"(","children":[]})");
  EXPECT_EQ(json["children"][1].dump(), R"({"type":"file","name":"A.txt","path":")" +
                                            (dir / "A.txt").string() + R"(","size":1,"isMarkdown":false})");
  EXPECT_EQ(json["children"][2]["isMarkdown"], true);
  EXPECT_EQ(json["children"][2]["size"], 2);

  // Lower-casing comes before the byte comparison: "_" (0x5F) sorts between "Z" lowered and "a".
  TempDir order;
  // Raw byte order would give A, Notes.MARKDOWN, Z, _, b, x.mdown, and upper-casing first would
  // put "_" last, so this set tells the three ways of sorting apart.
  for (const char* name : {"b", "Z", "_", "A", "Notes.MARKDOWN", "x.mdown"}) order.write(name, "");
  TreeNode sorted = list(order.path());
  EXPECT_EQ(names(sorted), (std::vector<std::string>{"_", "A", "b", "Notes.MARKDOWN", "x.mdown", "Z"}));
  EXPECT_TRUE(child(sorted, "Notes.MARKDOWN")->is_markdown);
  EXPECT_TRUE(child(sorted, "x.mdown")->is_markdown);
}

TEST(FolderTree, ExcludedNamesApplyToFoldersOnlyAndExactly) {
  TempDir dir;
  fs::create_directories(dir / "node_modules" / "pkg");
  fs::create_directories(dir / "docs" / "node_modules");
  fs::create_directories(dir / "Node_Modules");
  dir.write("docs/node_modules.md", "");
  fs::create_directories(dir / "files");
  dir.write("files/node_modules", "");
  TreeNode tree = list(dir.path(), {"node_modules"});
  EXPECT_EQ(names(tree), (std::vector<std::string>{"docs/", "files/", "Node_Modules/"}));
  EXPECT_EQ(names(*child(tree, "docs")), (std::vector<std::string>{"node_modules.md"}));
  EXPECT_EQ(names(*child(tree, "files")), (std::vector<std::string>{"node_modules"}));
}

TEST(FolderTree, SymbolicLinks) {
  TempDir outside;
  outside.write("other.md", "");
  TempDir dir;
  fs::create_directories(dir / "sub" / "deeper");
  fs::create_directory_symlink(dir.path(), dir / "sub" / "up");                 // back to the root
  fs::create_directory_symlink(dir / "sub", dir / "sub" / "deeper" / "again");  // back to an ancestor
  fs::create_directory_symlink(outside.path(), dir / "elsewhere");              // an unrelated folder
  fs::create_symlink(dir / "missing", dir / "broken");
  fs::create_symlink(dir / "sub" / "deeper", dir / "dirlink");
  dir.write("big.md", std::string(1000, 'x'));
  fs::create_symlink("big.md", dir / "small.md");

  TreeNode tree = list(dir.path());
  // A link to a folder sorts and shows as a folder, while a link whose target is missing is kept
  // as a file.
  EXPECT_EQ(names(tree),
            (std::vector<std::string>{"dirlink/", "elsewhere/", "sub/", "big.md", "broken", "small.md"}));
  // "up" is gone because it leads to the root, an ancestor of sub; "again" below is dropped
  // likewise, as it leads to deeper's parent. Following either would never end.
  EXPECT_EQ(names(*child(tree, "sub")), (std::vector<std::string>{"deeper/"}));
  EXPECT_TRUE(child(*child(tree, "sub"), "deeper")->children.empty());
  const TreeNode& elsewhere = *child(tree, "elsewhere");
  // Entries below a linked folder carry the path through the link, not the path of the folder
  // outside.
  EXPECT_EQ(elsewhere.path, (dir / "elsewhere").string());
  EXPECT_EQ(elsewhere.children.at(0).path, (dir / "elsewhere" / "other.md").string());
  // A link reports its own size, not its target's.
  EXPECT_EQ(child(tree, "small.md")->size, std::string("big.md").size());
  EXPECT_EQ(child(tree, "broken")->size, (dir / "missing").string().size());
  // The linked folder's cycle test uses its canonical path: "dirlink/again" leads to sub, not an
  // ancestor of dirlink, so it is listed once below it.
  EXPECT_EQ(names(*child(tree, "dirlink")), (std::vector<std::string>{"again/"}));
}

TEST(FolderTree, StopsTenLevelsDown) {
  TempDir dir;
  fs::path folder = dir.path();
  // Two levels more than the listing goes down, so that the cut is made by the limit and not by
  // the end of the tree.
  for (int level = 1; level <= 12; ++level) {
    folder /= "level" + std::to_string(level);
    fs::create_directory(folder);
    std::ofstream(folder / "file.md") << level;
  }
  TreeNode tree = list(dir.path());
  const TreeNode* node = &tree;
  for (int level = 1; level <= 10; ++level) {
    SCOPED_TRACE(level);
    node = child(*node, "level" + std::to_string(level));
    ASSERT_NE(node, nullptr);
    EXPECT_NE(child(*node, "file.md"), nullptr);
  }
  // level11 exists on disk beside this file but is left out altogether, not listed as an empty
  // folder.
  EXPECT_EQ(names(*node), (std::vector<std::string>{"file.md"}));
}

TEST(FolderTree, StopsAtTenThousandEntries) {
  TempDir dir;
  fs::create_directories(dir / "a");
  for (int i = 0; i < 6000; ++i) dir.write("a/" + std::to_string(i), "");
  fs::create_directories(dir / "b");
  for (int i = 0; i < 6000; ++i) dir.write("b/" + std::to_string(i), "");
  dir.write("top.md", "");
  TreeNode tree = list(dir.path());
  EXPECT_EQ(count_nodes(tree), kMaxTreeEntries);
  EXPECT_EQ(names(tree), (std::vector<std::string>{"a/", "b/"}));  // the root stops adding too
  EXPECT_EQ(child(tree, "a")->children.size(), 6000u);
  // The folders a and b count as entries themselves, hence the 2: with a limit of 10,000, b keeps
  // 10,000 - 6,000 - 2 = 3,998 of its 6,000 files. Nothing is then left for top.md, which comes
  // after the folders.
  EXPECT_EQ(child(tree, "b")->children.size(), kMaxTreeEntries - 6000 - 2);
}

TEST(FolderTree, NamesThatAreNotUtf8AreReplaced) {
  TempDir dir;
  // The byte 0xFF occurs nowhere in UTF-8. It becomes U+FFFD, the three bytes EF BF BD, in the
  // path as well as the name, so the listed path no longer names the file on disk.
  dir.write("bad\xff.md", "");
  TreeNode tree = list(dir.path());
  ASSERT_EQ(tree.children.size(), 1u);
  EXPECT_EQ(tree.children[0].name, "bad\xEF\xBF\xBD.md");
  EXPECT_EQ(tree.children[0].path, (dir.path() / "bad\xEF\xBF\xBD.md").string());
  EXPECT_NO_THROW(to_json(tree).dump());
}

TEST(FolderTree, RootErrors) {
  TempDir dir;
  dir.write("file.md", "");
  fs::create_directory_symlink(dir.path(), dir / "self");

  // The error text shows the resolved path, without "self". For the missing entry below, the text
  // keeps the path as it was given.
  auto file = list_folder(dir / "self" / "file.md", no_exclusions);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().kind, FolderError::Kind::not_a_folder);
  EXPECT_EQ(file.error().text, "not a folder: " + (dir / "file.md").string());

  auto missing = list_folder(dir / "self" / "nope", no_exclusions);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, FolderError::Kind::not_found);
  EXPECT_EQ(missing.error().text, "folder does not exist: " + (dir / "self" / "nope").string());

  // Resolving only up to a NUL byte would list some other folder.
  const std::string with_nul = dir.path().string() + std::string("\0/elsewhere", 11);
  // The literal was passed with its length, 11 for the NUL and ten characters; without it the
  // string would end before the NUL and this would list dir itself.
  auto truncated = list_folder(with_nul, no_exclusions);
  ASSERT_FALSE(truncated);
  EXPECT_EQ(truncated.error().kind, FolderError::Kind::not_found);

  auto through_link = list_folder(dir / "self" / ".", no_exclusions);
  ASSERT_TRUE(through_link);
  // Holds only as long as TempDir's own path has no link in it, since the root comes back
  // resolved.
  EXPECT_EQ(through_link->root, dir.path());
  EXPECT_EQ(through_link->tree.path, dir.path().string());
}

TEST(FolderTree, UnreadableFolderIsListedEmpty) {
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::create_directories(dir / "locked");
  dir.write("locked/secret.md", "");
  dir.write("open.md", "");
  fs::permissions(dir / "locked", fs::perms::none);
  // Permission bits do not stop root, so the listing has to run under an ordinary account, which
  // is also why dir was opened to others above. An empty result means that no such account could
  // be used.
  auto listed_empty = testing::run_unprivileged([&] {
    auto listing = list_folder(dir.path(), no_exclusions);
    return listing && names(listing->tree) == std::vector<std::string>{"locked/", "open.md"} &&
           listing->tree.children[0].children.empty();
  });
  // Comes before the skip, which returns at once: without its permissions the folder could not be
  // emptied by an ordinary user when the test cleans up.
  fs::permissions(dir / "locked", fs::perms::owner_all);
  if (!listed_empty) GTEST_SKIP() << "running as root and cannot switch to an unprivileged account";
  EXPECT_TRUE(*listed_empty);
}

}  // namespace
}  // namespace sorvel
