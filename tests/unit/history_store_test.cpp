/*
 * Exercises the reading history in two forms: as a value in memory, changed by record_recent,
 * remember_position, follow_moved_path and the forget functions, and as history.json, written by
 * save_history and read by load_history. The in-memory tests mostly compare flat string lists
 * built by small helpers, so one assertion shows order, duplicates and missing entries.
 * notes_history builds a fresh starting state at each call, so changes made by one case do not
 * reach the next. Tests that need links to resolve make real files in a TempDir; the others use
 * paths that are not expected to exist.
 */
#include "settings/history_store.hpp"

#include <gtest/gtest.h>

#include <string>

#include "failing_writes.hpp"
#include "temp_dir.hpp"

namespace sorvel {
namespace {

using testing::read_file;
using testing::TempDir;
namespace fs = std::filesystem;

// Keeps the order of history.recent, so comparing the result checks newest first as well as which
// paths are there.
std::vector<std::string> recent_paths(const History& history) {
  std::vector<std::string> paths;
  for (const auto& entry : history.recent) paths.push_back(entry.path);
  return paths;
}

TEST(History, RecordsEachPathOnceNewestFirst) {
  TempDir dir;
  dir.write("a.md", "a");
  dir.write("b.md", "b");
  fs::create_symlink(dir / "a.md", dir / "link.md");
  const std::string a = (dir / "a.md").string(), b = (dir / "b.md").string();

  History history;
  record_recent(history, dir / "a.md", "file", std::nullopt, 100);
  record_recent(history, dir / "b.md", "file", "/some/folder", 150);
  record_recent(history, dir / "a.md", "file", std::nullopt, 200);
  // Recording a.md again at 200 moved its entry to the front and renewed its time instead of
  // adding a third entry.
  EXPECT_EQ(recent_paths(history), (std::vector<std::string>{a, b}));
  EXPECT_EQ(history.recent[0].openedAt, 200u);
  EXPECT_EQ(history.recent[1].folder, "/some/folder");

  // Through a symbolic link and through "..": still the one canonical entry.
  record_recent(history, dir / "link.md", "file", std::nullopt, 300);
  // The folder sub is not created, so ".." has to be resolved without it; the result still names
  // b.md and brings that entry to the front.
  record_recent(history, dir / "sub" / ".." / "b.md", "file", std::nullopt, 400);
  EXPECT_EQ(recent_paths(history), (std::vector<std::string>{b, a}));
  EXPECT_EQ(history.recent[1].openedAt, 300u);
  // The last recording of b.md gave no folder, and that replaces the /some/folder stored earlier.
  EXPECT_EQ(history.recent[0].folder, std::nullopt);
}

// The folder each recent entry was opened in, "-" for none.
std::vector<std::string> recent_folders(const History& history) {
  std::vector<std::string> folders;
  for (const auto& entry : history.recent) folders.push_back(entry.folder.value_or("-"));
  return folders;
}

// The expected lists are in byte order of the keys, where '-' (0x2D) comes before '/' (0x2F), so
// /n/notes-old/b.md precedes /n/notes/a.md.
std::vector<std::string> position_keys(const History& history) {
  std::vector<std::string> keys;
  for (const auto& [key, position] : history.positions) keys.push_back(key);
  return keys;
}

// Paths that do not exist keep their spelling as keys, as a renamed file's old path does.
History notes_history() {
  History history;
  // This file lies outside /n/notes but was opened in a folder below it, so renaming /n/notes must
  // change its folder and leave its path.
  record_recent(history, "/n/other.md", "file", "/n/notes/sub", 100);
  record_recent(history, "/n/notes-old/b.md", "file", std::nullopt, 200);
  record_recent(history, "/n/notes", "folder", std::nullopt, 300);
  record_recent(history, "/n/notes/a.md", "file", "/n/notes", 400);
  // /n/notes/sub/c.md gets a position but no recent entry, which shows that the two collections
  // are updated independently.
  for (const char* path : {"/n/notes/a.md", "/n/notes/sub/c.md", "/n/notes-old/b.md", "/n/notes"})
    remember_position(history, path, std::nullopt, 0.5);
  return history;
}

TEST(History, EntriesFollowARenameOrMoveOfTheirFileOrFolder) {
  // recent and folders run in parallel: folders[i] belongs to recent[i].
  struct Case {
    const char* from;
    const char* to;
    std::vector<std::string> recent, folders, positions;
  };
  // After the folder rename come a file that has only a position, a file moved into the folder,
  // and a path under which nothing is recorded, which must leave everything as it was.
  const Case cases[] = {
      // A folder takes everything under it along, the folders files were opened in included; a
      // sibling whose name merely begins the same stays.
      {"/n/notes", "/n/renamed",
       {"/n/renamed/a.md", "/n/renamed", "/n/notes-old/b.md", "/n/other.md"},
       {"/n/renamed", "-", "-", "/n/renamed/sub"},
       {"/n/notes-old/b.md", "/n/renamed", "/n/renamed/a.md", "/n/renamed/sub/c.md"}},
      {"/n/notes/sub/c.md", "/n/c.md",
       {"/n/notes/a.md", "/n/notes", "/n/notes-old/b.md", "/n/other.md"},
       {"/n/notes", "-", "-", "/n/notes/sub"},
       {"/n/c.md", "/n/notes", "/n/notes-old/b.md", "/n/notes/a.md"}},
      {"/n/notes-old/b.md", "/n/notes/b.md",
       {"/n/notes/a.md", "/n/notes", "/n/notes/b.md", "/n/other.md"},
       {"/n/notes", "-", "-", "/n/notes/sub"},
       {"/n/notes", "/n/notes/a.md", "/n/notes/b.md", "/n/notes/sub/c.md"}},
      {"/n/elsewhere", "/n/moved",
       {"/n/notes/a.md", "/n/notes", "/n/notes-old/b.md", "/n/other.md"},
       {"/n/notes", "-", "-", "/n/notes/sub"},
       {"/n/notes", "/n/notes-old/b.md", "/n/notes/a.md", "/n/notes/sub/c.md"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    // follow_moved_path changes the history in place, so each case needs its own.
    History history = notes_history();
    follow_moved_path(history, c.from, c.to);
    EXPECT_EQ(recent_paths(history), c.recent);
    EXPECT_EQ(recent_folders(history), c.folders);
    EXPECT_EQ(position_keys(history), c.positions);
  }
}

TEST(History, AMovedEntryReplacesAStaleOneAtItsNewPath) {
  History history;
  record_recent(history, "/n/old.md", "file", std::nullopt, 100);
  record_recent(history, "/n/new.md", "file", std::nullopt, 200);
  // Begins with the text /n/new.md without lying under that path, so the move must not touch it.
  // It heads the list despite its time of 50, because the order follows the calls and not the
  // times.
  record_recent(history, "/n/new.md-notes.md", "file", std::nullopt, 50);
  remember_position(history, "/n/new.md", "moved", 0.9);
  remember_position(history, "/n/old.md", "stale", 0.25);
  // The newer entry of the two stays, once; the moved file's position wins.
  follow_moved_path(history, "/n/new.md", "/n/old.md");
  EXPECT_EQ(recent_paths(history), (std::vector<std::string>{"/n/new.md-notes.md", "/n/old.md"}));
  // The surviving entry is the one opened at 200, now under the new path; the one from 100 is
  // gone.
  EXPECT_EQ(history.recent[1].openedAt, 200u);
  EXPECT_EQ(find_position(history, "/n/old.md"), (ReadingPosition{"moved", 0.9}));
  // The position moves with the file, so nothing is left under the old key.
  EXPECT_EQ(find_position(history, "/n/new.md"), std::nullopt);
}

TEST(History, TrashingDropsTheRecentEntriesUnderThePathButKeepsPositions) {
  History history = notes_history();
  forget_trashed_path(history, "/n/notes");
  // other.md stays although its folder /n/notes/sub is under the trashed path, because only the
  // entry's own path decides.
  EXPECT_EQ(recent_paths(history), (std::vector<std::string>{"/n/notes-old/b.md", "/n/other.md"}));
  EXPECT_EQ(position_keys(history), position_keys(notes_history()));
  forget_trashed_path(history, "/n/other.md");
  EXPECT_EQ(recent_paths(history), (std::vector<std::string>{"/n/notes-old/b.md"}));
}

TEST(History, KeepsTheNewestHundred) {
  History history;
  // One more than the limit, so exactly the oldest, file1.md, has to fall out.
  for (int i = 1; i <= 101; ++i)
    record_recent(history, "/nowhere/file" + std::to_string(i) + ".md", "file", {});
  ASSERT_EQ(history.recent.size(), 100u);
  EXPECT_EQ(history.recent.front().path, "/nowhere/file101.md");
  EXPECT_EQ(history.recent.back().path, "/nowhere/file2.md");
}

TEST(History, PositionsAreClampedAndFoundThroughAnySpelling) {
  TempDir dir;
  dir.write("a.md", "a");
  fs::create_symlink(dir / "a.md", dir / "link.md");
  History history;
  // Each row gives the posted ratio, the ratio expected back and the anchor. 1.7 is cut to 1.0 and
  // -0.5 raised to 0.0. NaN needs a rule of its own, since it is neither below 0 nor above 1; it
  // becomes 0.0.
  const std::tuple<double, double, std::optional<std::string>> cases[] = {
      {1.7, 1.0, "intro"}, {-0.5, 0.0, std::nullopt}, {0.25, 0.25, "h-2"}, {std::nan(""), 0.0, std::nullopt}};
  for (const auto& [posted, stored, anchor] : cases) {
    SCOPED_TRACE(posted);
    // Stored through the link and looked up through the real name, so both calls must arrive at
    // the same key.
    remember_position(history, dir / "link.md", anchor, posted);
    EXPECT_EQ(find_position(history, dir / "a.md"), (ReadingPosition{anchor, stored}));
  }
  // Four positions were posted for one file, each replacing the one before.
  EXPECT_EQ(history.positions.size(), 1u);
  EXPECT_EQ(find_position(history, dir / "missing.md"), std::nullopt);
}

TEST(History, ForgettingMatchesTheStoredTextAndKeepsPositions) {
  History history;
  record_recent(history, "/nowhere/a.md", "file", {});
  record_recent(history, "/nowhere/b", "folder", {});
  remember_position(history, "/nowhere/a.md", std::nullopt, 0.5);

  forget_recent(history, "/nowhere/./b");  // not normalised: no match
  EXPECT_EQ(history.recent.size(), 2u);
  forget_recent(history, "/nowhere/b");
  EXPECT_EQ(recent_paths(history), (std::vector<std::string>{"/nowhere/a.md"}));
  // Without a path the whole recent list is cleared, while the positions stay.
  forget_recent(history, std::nullopt);
  EXPECT_TRUE(history.recent.empty());
  EXPECT_EQ(history.positions.size(), 1u);
}

TEST(HistoryStore, WritesPrettyJsonAndReadsItBack) {
  TempDir dir;
  History history;
  history.recent = {{"/d/a.md", 1700000000, "file", "/d"}, {"/d", 1600000000, "folder", std::nullopt}};
  history.positions = {{"/d/a.md", {"intro", 0.5}}, {"/d/b.md", {std::nullopt, 1.0}}};
  ASSERT_TRUE(save_history(dir.path(), history));
  // The text is compared exactly: two-space indentation, the order of the members, null for an
  // absent folder or anchor, and no newline at the end.
  EXPECT_EQ(read_file(dir / "history.json"), R"({
  "recent": [
    {
      "path": "/d/a.md",
      "openedAt": 1700000000,
      "kind": "file",
      "folder": "/d"
    },
    {
      "path": "/d",
      "openedAt": 1600000000,
      "kind": "folder",
      "folder": null
    }
  ],
  "positions": {
    "/d/a.md": {
      "anchor": "intro",
      "scrollRatio": 0.5
    },
    "/d/b.md": {
      "anchor": null,
      "scrollRatio": 1.0
    }
  }
})");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
            1);  // no temporary file
  EXPECT_EQ(load_history(dir.path()), history);

  ASSERT_TRUE(save_history(dir.path(), History{}));
  EXPECT_EQ(read_file(dir / "history.json"), "{\n  \"recent\": [],\n  \"positions\": {}\n}");
}

TEST(HistoryStore, BrokenFilesStartEmptyAndStayUntilTheNextSave) {
  // Two texts that are not JSON, a wrong top-level type, a negative time, an anchor that is a
  // number, and an object where the list belongs.
  const std::string files[] = {
      "",
      "{",
      "[]",
      R"({"recent": [{"path": "/a", "openedAt": -1, "kind": "file"}], "positions": {}})",
      R"({"recent": [], "positions": {"/a": {"anchor": 3, "scrollRatio": 0}}})",
      R"({"recent": {}, "positions": {}})",
  };
  for (const auto& text : files) {
    SCOPED_TRACE(text);
    TempDir dir;
    dir.write("history.json", text);
    EXPECT_EQ(load_history(dir.path()), History{});
    // Loading must not repair or remove the file, so its text is still there for the user until
    // something is saved.
    EXPECT_EQ(read_file(dir / "history.json"), text);
  }
  // With no file at all the result is the same empty history, and loading does not create one.
  TempDir empty;
  EXPECT_EQ(load_history(empty.path()), History{});
  EXPECT_TRUE(fs::is_empty(empty.path()));
}

TEST(HistoryStore, FailedSaveLeavesThePreviousFile) {
  TempDir dir;
  History previous;
  record_recent(previous, "/nowhere/a.md", "file", {}, 5);
  ASSERT_TRUE(save_history(dir.path(), previous));
  const std::string before = read_file(dir / "history.json");
  {
    // Lives in a block of its own so that it is destroyed before the file is read back below.
    testing::FailingWrites failing_writes;
    ASSERT_FALSE(save_history(dir.path(), History{}));
  }
  EXPECT_EQ(read_file(dir / "history.json"), before);
  EXPECT_EQ(load_history(dir.path()), previous);
}

}  // namespace
}  // namespace sorvel
