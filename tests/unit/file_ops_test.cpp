/*
 * Runs the file operations on real files in scratch directories and checks both what they return
 * and what is left on disk. A test builds a Workspace, passes its OpenedFolder to an operation,
 * and compares the resulting path or, through error_of, the message. Workspaces are separate for
 * each test, but the Trash belongs to the whole run: an environment places it in a temporary home
 * before the first test. Tests that look into the Trash therefore rely on file names that no other
 * test trashes.
 */
#include "file/file_ops.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "file/entry_name.hpp"
#include "file/path_guard.hpp"
#include "scratch_mount.hpp"
#include "temp_dir.hpp"

namespace sorvel {
namespace {

using namespace std::string_literals;
using testing::read_file;
using testing::TempDir;
namespace fs = std::filesystem;

// The Trash lives in a temporary home for the whole run: GLib reads HOME and XDG_DATA_HOME once.
class TemporaryHome : public ::testing::Environment {
 public:
  // GoogleTest calls this before the first test, and so before an operation can make GLib look up
  // the home. With the bus address removed, the run does not pick up a desktop session from that
  // variable.
  void SetUp() override {
    home_ = std::make_unique<TempDir>();
    ::setenv("HOME", home_->path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_->path() / "share").c_str(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  // Lets go of the home while the program is still running, not during the destruction of static
  // objects.
  void TearDown() override { home_.reset(); }
  // Valid only between SetUp and TearDown, because it dereferences home_.
  static fs::path trash_files() { return home_->path() / "share" / "Trash" / "files"; }

 private:
  // Static so that tests can ask for the Trash by class name, without holding the environment
  // object.
  static inline std::unique_ptr<TempDir> home_;
};
// Initialising a namespace-scope constant registers the environment before main starts the tests.
// GoogleTest takes ownership of the object, so it must not be deleted here.
const auto* const kTemporaryHome = ::testing::AddGlobalTestEnvironment(new TemporaryHome);

// An opened folder "root" inside a scratch directory, with a sibling outside it.
struct Workspace {
  // The order of the members matters: root is built from dir, and opened from root. The folder
  // itself is only created in the constructor body.
  TempDir dir;
  fs::path root = dir / "root";
  OpenedFolder opened = root;
  Workspace() {
    fs::create_directories(root / "sub");
    dir.write("root/a.md", "alpha");
    dir.write("outside.md", "outside");
  }
  // "w / name" is a path inside the opened folder, while "w.dir / name" is one beside it.
  fs::path operator/(std::string_view name) const { return root / name; }
};

// Accepts any of the result types. A success becomes a fixed text, so an unexpected one shows up
// as a mismatch and error() is never read from it.
std::string error_of(const auto& result) {
  return result ? "<success>" : result.error();
}

TEST(FileOps, NothingHappensBeforeAFolderIsOpened) {
  Workspace w;
  const OpenedFolder none;
  // The lambdas turn different result types into one string type. Their arguments would be valid
  // in an opened folder, so the missing folder is the only reason for an error.
  const std::function<std::string()> operations[] = {
      [&] { return error_of(create_entry(none, w.root, "new.md", false)); },
      [&] { return error_of(rename_entry(none, w / "a.md", "b.md")); },
      [&] { return error_of(copy_entry(none, w / "a.md", w / "sub")); },
      [&] { return error_of(move_entry(none, w / "a.md", w / "sub")); },
      [&] { return error_of(trash_entry(none, w / "a.md")); },
      [&] { return error_of(reveal_entry(none, w / "a.md")); },
  };
  for (const auto& operation : operations) EXPECT_EQ(operation(), "no folder opened");
  EXPECT_EQ(read_file(w / "a.md"), "alpha");
  EXPECT_FALSE(fs::exists(w / "new.md"));
}

TEST(FileOps, GuardKeepsEveryPathInsideTheOpenedFolder) {
  Workspace w;
  fs::create_symlink(w.dir / "outside.md", w / "escape.md");
  fs::create_symlink(w / "a.md", w / "inside.md");
  // Begins with the same letters as "root" but is a different folder, so a comparison of plain
  // string prefixes would wrongly accept it.
  fs::create_directories(w.dir / "rootbc");
  const std::string outside = "path is outside the opened folder: " + (w.dir / "outside.md").string();
  // The messages name the resolved path, so the link escape.md is reported as outside.md. The last
  // row has a null byte after "a.md": code that stops there would see a valid file, so the path
  // has to be rejected. Its length of 19 is given because the string would otherwise end at that
  // byte; it counts the literal's closing null too.
  const std::pair<fs::path, std::string> cases[] = {
      {w / "sub" / ".." / ".." / "outside.md", outside},
      {w / "escape.md", outside},
      {w.dir / "rootbc", "path is outside the opened folder: " + (w.dir / "rootbc").string()},
      {w / "missing.md", "No such file or directory"},
      {(w / "a.md").string() + std::string("\0/../../outside.md", 19), "Invalid argument"},
  };
  for (const auto& [path, message] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(error_of(guard_path(w.opened, path)), message);
    EXPECT_EQ(error_of(rename_entry(w.opened, path, "renamed.md")), message);
    EXPECT_EQ(error_of(copy_entry(w.opened, path, w.root)), message);
    // Here the bad path is the destination, so both arguments have to pass the guard and not just
    // the source.
    EXPECT_EQ(error_of(copy_entry(w.opened, w / "a.md", path)), message);
  }
  EXPECT_EQ(read_file(w.dir / "outside.md"), "outside");
  // The guard returns the resolved path, without "." and with links replaced by their targets.
  EXPECT_EQ(guard_path(w.opened, w.root / "." / "sub"), w / "sub");
  EXPECT_EQ(guard_path(w.opened, w / "inside.md"), w / "a.md");
  EXPECT_EQ(guard_path(w.opened, w.root), w.root);  // the opened folder itself
  // Containment is decided by whole components, and "/" contains any absolute path although it
  // already ends in a separator.
  EXPECT_FALSE(is_same_or_inside("/a/bc", "/a/b"));
  EXPECT_TRUE(is_same_or_inside("/a/b/c", "/a/b"));
  EXPECT_TRUE(is_same_or_inside("/a", "/"));

  fs::remove_all(w.root);
  // The opened folder is resolved again on each call. Once it is gone, that error comes first,
  // even for a path that exists and lies outside.
  EXPECT_EQ(error_of(guard_path(w.opened, w.dir / "outside.md")), "No such file or directory");
}

TEST(FileOps, NameRule) {
  Workspace w;
  // Rejected are names that start with a dot, contain a separator or a null byte, are empty, or
  // have white space at either end. The "s" suffix keeps the null byte, which would otherwise cut
  // the name down to "a".
  const std::string invalid[] = {".env",         "..",       ".",         "a/b",
                                 "a\\b",         " lead.md", "trail.md ", "\xE3\x80\x80x.md",
                                 "x.md\xC2\xA0", "",         "a\0b"s,     "\t"};
  for (const auto& name : invalid) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(is_valid_entry_name(name));
    EXPECT_EQ(error_of(create_entry(w.opened, w.root, name, false)), "invalid name: " + name);
    EXPECT_EQ(error_of(rename_entry(w.opened, w / "a.md", name)), "invalid name: " + name);
  }
  EXPECT_EQ(read_file(w / "a.md"), "alpha");
  // Spaces and repeated dots inside a name are fine; only their position at the edges matters.
  for (std::string name :
       {"notes.md", "\xE6\x96\xB0\xE5\xBB\xBA\xE6\x96\x87\xE4\xBB\xB6.md", "a b.md", "x..md"}) {
    SCOPED_TRACE(name);
    auto created = create_entry(w.opened, w.root, name, false);
    ASSERT_TRUE(created) << created.error();
    EXPECT_EQ(*created, w / name);
    EXPECT_TRUE(fs::is_regular_file(w / name));
    EXPECT_EQ(fs::file_size(w / name), 0u);
  }
}

TEST(FileOps, CreateAndRename) {
  Workspace w;
  EXPECT_EQ(create_entry(w.opened, w / "sub", "folder", true), w / "sub" / "folder");
  EXPECT_TRUE(fs::is_directory(w / "sub" / "folder"));
  EXPECT_EQ(create_entry(w.opened, w.root, "new.md", false), w / "new.md");

  EXPECT_EQ(rename_entry(w.opened, w / "a.md", "b.md"), w / "b.md");
  EXPECT_EQ(read_file(w / "b.md"), "alpha");
  EXPECT_FALSE(fs::exists(w / "a.md"));
  // Renaming a folder takes its contents along, which the "folder" created above proves.
  EXPECT_EQ(rename_entry(w.opened, w / "sub", "renamed"), w / "renamed");
  EXPECT_TRUE(fs::is_directory(w / "renamed" / "folder"));
}

TEST(FileOps, ExistingTargetsAreLeftUntouched) {
  Workspace w;
  w.dir.write("root/b.md", "beta");
  w.dir.write("root/sub/a.md", "other alpha");
  // A check that follows links would report this name as free, so the test for an existing target
  // has to look at the link itself.
  fs::create_symlink(w / "nowhere", w / "dangling.md");
  // The calls run while the array is being filled, from top to bottom. Each one has to leave the
  // files alone, since later rows use them again: the last row still needs a.md in its first
  // place.
  const std::pair<std::string, PathResult> cases[] = {
      {"create over a file", create_entry(w.opened, w.root, "a.md", false)},
      {"create a folder over a file", create_entry(w.opened, w.root, "b.md", true)},
      {"create over a dangling link", create_entry(w.opened, w.root, "dangling.md", false)},
      {"rename onto a file", rename_entry(w.opened, w / "b.md", "a.md")},
      {"copy into its own folder", copy_entry(w.opened, w / "a.md", w.root)},
      {"move into its own folder", move_entry(w.opened, w / "a.md", w.root)},
      {"copy onto a file of the same name", copy_entry(w.opened, w / "sub" / "a.md", w.root)},
      {"move onto a file of the same name", move_entry(w.opened, w / "a.md", w / "sub")},
  };
  // One path for each row above, in the same order. It is the target that is in the way, not the
  // source.
  const std::string expected[] = {w / "a.md", w / "b.md", w / "dangling.md", w / "a.md",
                                  w / "a.md", w / "a.md", w / "a.md",        w / "sub" / "a.md"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].first);
    EXPECT_EQ(error_of(cases[i].second), "already exists: " + expected[i]);
  }
  EXPECT_EQ(read_file(w / "a.md"), "alpha");
  EXPECT_EQ(read_file(w / "b.md"), "beta");
  EXPECT_EQ(read_file(w / "sub" / "a.md"), "other alpha");
  EXPECT_TRUE(fs::is_symlink(w / "dangling.md"));
}

TEST(FileOps, CopiesFilesAndWholeFolders) {
  Workspace w;
  fs::create_directories(w / "src" / "nested" / "deep");
  w.dir.write("root/src/.hidden", "h");
  w.dir.write("root/src/nested/deep/x.md", "x");
  w.dir.write("root/src/run.sh", "#!/bin/sh");
  // Adds execute bits that a newly created file would not have, so the comparison below fails if
  // permissions are not copied.
  fs::permissions(w / "src" / "run.sh", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  fs::create_symlink(w / "a.md", w / "src" / "linked.md");

  EXPECT_EQ(copy_entry(w.opened, w / "src", w / "sub"), w / "sub" / "src");
  EXPECT_EQ(read_file(w / "sub" / "src" / ".hidden"), "h");
  EXPECT_EQ(read_file(w / "sub" / "src" / "nested" / "deep" / "x.md"), "x");
  EXPECT_EQ(fs::status(w / "sub" / "src" / "run.sh").permissions(),
            fs::status(w / "src" / "run.sh").permissions());
  EXPECT_FALSE(fs::is_symlink(w / "sub" / "src" / "linked.md"));  // links are followed
  EXPECT_EQ(read_file(w / "sub" / "src" / "linked.md"), "alpha");
  EXPECT_TRUE(fs::exists(w / "src" / "nested" / "deep" / "x.md"));

  EXPECT_EQ(copy_entry(w.opened, w / "a.md", w / "sub"), w / "sub" / "a.md");
  EXPECT_EQ(read_file(w / "sub" / "a.md"), "alpha");
  EXPECT_EQ(read_file(w / "a.md"), "alpha");
}

TEST(FileOps, RefusesToCopyOrMoveAFolderIntoItself) {
  Workspace w;
  fs::create_directories(w / "src" / "inner");
  w.dir.write("root/src/x.md", "x");
  // One destination is the source itself and the other lies inside it. Copying the opened folder
  // into either fails in the same way, as both are below it.
  for (const fs::path& destination : {w / "src", w / "src" / "inner"}) {
    SCOPED_TRACE(destination);
    const std::string message = "not a folder outside the source: " + destination.string();
    EXPECT_EQ(error_of(copy_entry(w.opened, w / "src", destination)), message);
    EXPECT_EQ(error_of(move_entry(w.opened, w / "src", destination)), message);
    EXPECT_EQ(error_of(copy_entry(w.opened, w.root, destination)),
              "not a folder outside the source: " + destination.string());
  }
  EXPECT_EQ(fs::directory_entry(w / "src" / "inner").exists(), true);
  EXPECT_FALSE(fs::exists(w / "src" / "src"));
  EXPECT_FALSE(fs::exists(w / "src" / "inner" / "src"));
  // A destination that is a file gets its own message, separate from the one for a folder inside
  // the source.
  EXPECT_EQ(error_of(copy_entry(w.opened, w / "src", w / "a.md")), "not a folder: " + (w / "a.md").string());
  // A folder beside another whose name merely starts the same is fine.
  fs::create_directories(w / "srcs");
  EXPECT_EQ(copy_entry(w.opened, w / "src", w / "srcs"), w / "srcs" / "src");
}

TEST(FileOps, SymbolicLinkLoopsEndTheCopy) {
  Workspace w;
  fs::create_directories(w / "src");
  w.dir.write("root/src/x.md", "x");
  // The link points to the folder that holds it, so a copy that follows links would go down
  // through "loop" again and again.
  fs::create_directory_symlink(w / "src", w / "src" / "loop");
  auto looped = copy_entry(w.opened, w / "src", w / "sub");
  EXPECT_TRUE(error_of(looped).starts_with("symbolic link loop: ")) << error_of(looped);

  // A link that leads into the destination would otherwise copy the copy it is making.
  Workspace v;
  fs::create_directories(v / "src");
  // Here the source contains no loop at first. It arises because "sub" receives the copy:
  // following the link leads to sub/src, which is still being written.
  fs::create_directory_symlink(v / "sub", v / "src" / "to-destination");
  auto into_copy = copy_entry(v.opened, v / "src", v / "sub");
  EXPECT_TRUE(error_of(into_copy).starts_with("symbolic link loop: ")) << error_of(into_copy);
}

TEST(FileOps, MoveRenamesWithinOneFileSystem) {
  Workspace w;
  fs::create_directories(w / "folder" / "inner");
  EXPECT_EQ(move_entry(w.opened, w / "a.md", w / "sub"), w / "sub" / "a.md");
  EXPECT_EQ(read_file(w / "sub" / "a.md"), "alpha");
  EXPECT_FALSE(fs::exists(w / "a.md"));
  EXPECT_EQ(move_entry(w.opened, w / "folder", w / "sub"), w / "sub" / "folder");
  EXPECT_TRUE(fs::is_directory(w / "sub" / "folder" / "inner"));
  // Tells a plain rename from the route across file systems, which puts the source in the Trash.
  EXPECT_FALSE(fs::exists(TemporaryHome::trash_files() / "a.md"));
}

TEST(FileOps, MoveAcrossFileSystemsCopiesAndTrashesTheSource) {
  Workspace w;
  // Mounted inside the opened folder so that the guard accepts it as a destination. Being declared
  // after w, it is destroyed before the directory it is mounted in.
  testing::ScratchMount volume(w / "volume");
  if (!volume.mounted()) GTEST_SKIP() << "cannot mount a second file system here (needs root)";
  w.dir.write("root/moved-across.md", "travelling");
  EXPECT_EQ(move_entry(w.opened, w / "moved-across.md", w / "volume"), w / "volume" / "moved-across.md");
  EXPECT_EQ(read_file(w / "volume" / "moved-across.md"), "travelling");
  EXPECT_FALSE(fs::exists(w / "moved-across.md"));
  // A rename cannot cross file systems, so the file is copied and the original goes to the Trash,
  // where it can still be recovered.
  EXPECT_EQ(read_file(TemporaryHome::trash_files() / "moved-across.md"), "travelling");
}

TEST(FileOps, DeleteMovesToTheTrash) {
  Workspace w;
  fs::create_directories(w / "trashed-folder" / "inner");
  w.dir.write("root/trashed-folder/inner/note.md", "note");
  w.dir.write("root/trashed-file.md", "gone");
  ASSERT_TRUE(trash_entry(w.opened, w / "trashed-file.md"));
  ASSERT_TRUE(trash_entry(w.opened, w / "trashed-folder"));
  EXPECT_FALSE(fs::exists(w / "trashed-file.md"));
  EXPECT_FALSE(fs::exists(w / "trashed-folder"));
  EXPECT_EQ(read_file(TemporaryHome::trash_files() / "trashed-file.md"), "gone");
  EXPECT_EQ(read_file(TemporaryHome::trash_files() / "trashed-folder" / "inner" / "note.md"), "note");
  // The Trash keeps a record beside each item, and its Path line holds the original location that
  // a restore needs.
  auto info = read_file(TemporaryHome::trash_files().parent_path() / "info" / "trashed-file.md.trashinfo");
  EXPECT_NE(info.find("Path=" + (w / "trashed-file.md").string()), std::string::npos);
}

}  // namespace
}  // namespace sorvel
