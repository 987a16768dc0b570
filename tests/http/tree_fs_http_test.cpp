// The folder tree and the file operations against the real program, with its own home (and so its
// own Trash) in a temporary folder.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <thread>

#include "file_manager_standin.hpp"
#include "settings/history_store.hpp"
#include "support/http_client.hpp"
#include "support/service_process.hpp"
#include "unit/temp_dir.hpp"
#include "util/text.hpp"

namespace sorvel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Runs the program as a separate process and compares its replies with what happened to the files.
// The file operations work only inside the folder that was opened last, so a test normally lists
// the root before it posts any of them. Derived fixtures pass environment variables to the process
// to choose how it can reach a file manager. The helpers behind them keep one scratch folder and
// one session bus for the whole test run.
class TreeAndFiles : public ::testing::Test {
 protected:
  explicit TreeAndFiles(std::vector<std::string> env = {}) : service({}, std::move(env)) {}

  test::TempDir scratch;
  // Must stay below the scratch folder, since members are initialised in order of declaration.
  // Only the scratch path is made canonical, because the root does not exist yet. Expected answers
  // can then be built from this path directly.
  fs::path root = fs::canonical(scratch.path()) / "root";
  test::HeadlessService service;

  test::HttpReply tree(const std::string& path) {
    return test::http_get(service.port(), "/api/tree?path=" + percent_encode(path), service.token());
  }
  test::HttpReply post(const std::string& target, const json& body) {
    return test::http_post_json(service.port(), target, body.dump(), service.token());
  }
  fs::path trash() const { return service.home() / ".local" / "share" / "Trash" / "files"; }
  // Creating the root is harmless if a test has already filled it. A failed ASSERT here leaves
  // only this helper, not the test that called it.
  void open_root() {
    fs::create_directories(root);
    ASSERT_EQ(tree(root.string()).status, 200u);
  }
};

TEST_F(TreeAndFiles, ListsFoldersFirstWithoutHiddenOrExcludedFolders) {
  testing::write_file(root / "b.md", "bb");
  testing::write_file(root / "A.txt", "a");
  fs::create_directories(root / "sub");
  fs::create_directories(root / ".git");
  // The request ends in "/.", but the paths in the answer must be free of it.
  auto reply = tree(root.string() + "/.");
  ASSERT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.header("content-type"), "application/json");
  const std::string r = root.string();
  // The whole text is compared, so key order and sizes count too. The folder comes before the
  // files, .git is missing, and an empty folder still has a children list.
  EXPECT_EQ(reply.body,
            R"({"type":"dir","name":"root","path":")" + r + R"(","children":[)" +
                R"({"type":"dir","name":"sub","path":")" + r + R"(/sub","children":[]},)" +
                R"({"type":"file","name":"A.txt","path":")" + r + R"(/A.txt","size":1,"isMarkdown":false},)" +
                R"({"type":"file","name":"b.md","path":")" + r + R"(/b.md","size":2,"isMarkdown":true}]})");

  // The default exclusions hold node_modules; the settings decide at the moment of listing.
  fs::create_directories(root / "sub" / "node_modules");
  // Differs from the excluded name only in case and must stay visible, so the comparison is
  // case-sensitive.
  fs::create_directories(root / "Node_Modules");
  // A plain file with an excluded name stays in the listing, since the exclusions apply to
  // folders.
  testing::write_file(root / "files" / "node_modules", "");
  // A link back to the root would make the listing endless if it were followed. It does not appear
  // in the names at all.
  fs::create_directory_symlink(root, root / "sub" / "back-to-root");
  // Flattens the first two levels into names such as "files/node_modules". Files have no children
  // member, so an empty array stands in for it.
  auto names = [&] {
    auto listed = json::parse(tree(root.string()).body);
    std::vector<std::string> out;
    for (const auto& c : listed["children"]) {
      out.push_back(c["name"]);
      for (const auto& g : c.value("children", json::array()))
        out.push_back(c["name"].get<std::string>() + "/" + g["name"].get<std::string>());
    }
    return out;
  };
  // Folders sort without regard to case: by byte value "Node_Modules" would come before "files".
  // The folder sub/node_modules is hidden by the default exclusions.
  EXPECT_EQ(names(), (std::vector<std::string>{"files", "files/node_modules", "Node_Modules", "sub", "A.txt",
                                               "b.md"}));
  // The posted list replaces the defaults instead of adding to them, so Node_Modules disappears
  // and sub/node_modules shows up, without a restart.
  ASSERT_EQ(post("/api/config", {{"treeExclude", {"Node_Modules"}}}).status, 200u);
  EXPECT_EQ(names(), (std::vector<std::string>{"files", "files/node_modules", "sub", "sub/node_modules",
                                               "A.txt", "b.md"}));
}

TEST_F(TreeAndFiles, ListingErrors) {
  testing::write_file(root / "file.md", "");
  fs::create_directory_symlink(root, scratch.path() / "link");
  const std::string link_file = (scratch.path() / "link" / "file.md").string();
  // The file is reached through the link, but the error names the resolved path.
  auto file = tree(link_file);
  EXPECT_EQ(file.status, 400u);
  EXPECT_EQ(file.body, json({{"error", "not a folder: " + (root / "file.md").string()}}).dump());
  // A path that does not exist is reported exactly as it was asked for, including the link and the
  // "..".
  const std::string missing_path = (scratch.path() / "link" / ".." / "nope").string();
  auto missing = tree(missing_path);
  EXPECT_EQ(missing.status, 404u);
  EXPECT_EQ(missing.body, json({{"error", "folder does not exist: " + missing_path}}).dump());
  EXPECT_EQ(test::http_get(service.port(), "/api/tree", service.token()).status, 400u);
}

TEST_F(TreeAndFiles, OperationsFollowTheLastListedFolder) {
  // Every operation is tried before any folder has been listed. The files they name are created
  // below, so the refusal cannot be blamed on a missing item.
  const json requests[][2] = {
      {"/api/fs/create", {{"parent", root.string()}, {"name", "x.md"}, {"isDir", false}}},
      {"/api/fs/delete", {{"path", (root / "a.md").string()}}},
      {"/api/fs/rename", {{"path", (root / "a.md").string()}, {"newName", "b.md"}}},
      {"/api/fs/reveal", {{"path", (root / "a.md").string()}}},
      {"/api/fs/copy", {{"src", (root / "a.md").string()}, {"destDir", (root / "sub").string()}}},
      {"/api/fs/move", {{"src", (root / "a.md").string()}, {"destDir", (root / "sub").string()}}},
  };
  testing::write_file(root / "a.md", "alpha");
  fs::create_directories(root / "sub");
  for (const auto& [target, body] : requests) {
    SCOPED_TRACE(target.get<std::string>());
    auto reply = post(target, body);
    EXPECT_EQ(reply.status, 400u);
    EXPECT_EQ(reply.body, R"({"error":"no folder opened"})");
  }
  EXPECT_EQ(testing::read_file(root / "a.md"), "alpha");

  fs::create_directories(scratch.path() / "other");
  ASSERT_EQ(tree(root.string()).status, 200u);
  // The second listing takes the place of the first, so the root now counts as outside although it
  // was listed successfully a moment ago.
  ASSERT_EQ(tree((scratch.path() / "other").string()).status, 200u);
  ASSERT_EQ(tree((scratch.path() / "missing").string()).status, 404u);  // a failed listing changes nothing
  auto inside_a = post("/api/fs/create", {{"parent", root.string()}, {"name", "x.md"}, {"isDir", false}});
  EXPECT_EQ(inside_a.status, 400u);
  EXPECT_EQ(inside_a.body, json({{"error", "path is outside the opened folder: " + root.string()}}).dump());
  // Still succeeds after the failed listing, which shows that the other folder remained the opened
  // one.
  auto inside_b = post("/api/fs/create",
                       {{"parent", (scratch.path() / "other").string()}, {"name", "x.md"}, {"isDir", false}});
  EXPECT_EQ(inside_b.status, 200u);
}

TEST_F(TreeAndFiles, OperationAnswers) {
  open_root();
  testing::write_file(root / "a.md", "alpha");
  testing::write_file(scratch.path() / "outside.md", "outside");
  fs::create_directories(root / "sub");
  // The link lies inside the root but leads out of it. Operations judge where a path really ends,
  // so this one is refused.
  fs::create_symlink(scratch.path() / "outside.md", root / "escape.md");
  const std::string r = root.string();
  struct Case {
    const char* target;
    json body;
    unsigned status;
    std::string answer;
  };
  // The cases run in this order on one folder and build on each other: new.md is created, renamed
  // to renamed.md and then moved into the folder made by the second case. Reordering them or
  // removing one changes the later answers. The path "/sub/../../outside.md" climbs from sub to
  // the root and then to the scratch folder, so it ends outside.
  const Case cases[] = {
      {"/api/fs/create",
       {{"parent", r}, {"name", "new.md"}, {"isDir", false}},
       200,
       json({{"ok", true}, {"path", r + "/new.md"}}).dump()},
      {"/api/fs/create",
       {{"parent", r}, {"name", "folder"}, {"isDir", true}},
       200,
       json({{"ok", true}, {"path", r + "/folder"}}).dump()},
      {"/api/fs/create",
       {{"parent", r}, {"name", ".env"}, {"isDir", false}},
       400,
       R"({"error":"invalid name: .env"})"},
      {"/api/fs/create",
       {{"parent", r}, {"name", "a.md"}, {"isDir", false}},
       400,
       json({{"error", "already exists: " + r + "/a.md"}}).dump()},
      {"/api/fs/create",
       {{"parent", r + "/sub/../../outside.md"}, {"name", "x"}, {"isDir", false}},
       400,
       json({{"error", "path is outside the opened folder: " + scratch.path().string() + "/outside.md"}})
           .dump()},
      {"/api/fs/rename",
       {{"path", r + "/escape.md"}, {"newName", "x.md"}},
       400,
       json({{"error", "path is outside the opened folder: " + scratch.path().string() + "/outside.md"}})
           .dump()},
      {"/api/fs/rename",
       {{"path", r + "/gone.md"}, {"newName", "x.md"}},
       500,
       R"({"error":"No such file or directory"})"},
      {"/api/fs/rename",
       {{"path", r + "/new.md"}, {"newName", "renamed.md"}},
       200,
       json({{"ok", true}, {"path", r + "/renamed.md"}}).dump()},
      {"/api/fs/copy",
       {{"src", r + "/a.md"}, {"destDir", r}},
       400,
       json({{"error", "already exists: " + r + "/a.md"}}).dump()},
      {"/api/fs/copy",
       {{"src", r + "/a.md"}, {"destDir", r + "/a.md"}},
       400,
       json({{"error", "not a folder: " + r + "/a.md"}}).dump()},
      {"/api/fs/copy",
       {{"src", r + "/sub"}, {"destDir", r + "/sub"}},
       400,
       json({{"error", "not a folder outside the source: " + r + "/sub"}}).dump()},
      {"/api/fs/copy",
       {{"src", r + "/a.md"}, {"destDir", r + "/sub"}},
       200,
       json({{"ok", true}, {"path", r + "/sub/a.md"}}).dump()},
      {"/api/fs/move",
       {{"src", r + "/renamed.md"}, {"destDir", r + "/folder"}},
       200,
       json({{"ok", true}, {"path", r + "/folder/renamed.md"}}).dump()},
      {"/api/fs/move",
       {{"src", r}, {"destDir", r + "/folder"}},
       400,
       json({{"error", "not a folder outside the source: " + r + "/folder"}}).dump()},
      {"/api/fs/copy", {{"src", r + "/a.md"}}, 422, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.dump());
    auto reply = post(c.target, c.body);
    EXPECT_EQ(reply.status, c.status);
    // An empty answer means that only the status is checked.
    if (!c.answer.empty()) {
      EXPECT_EQ(reply.body, c.answer);
    }
  }
  // The refused copies onto a.md must not have damaged it, and the successful copy must have left
  // it in place.
  EXPECT_EQ(testing::read_file(root / "a.md"), "alpha");
  EXPECT_EQ(testing::read_file(root / "sub" / "a.md"), "alpha");
  EXPECT_EQ(testing::read_file(scratch.path() / "outside.md"), "outside");
  EXPECT_TRUE(fs::exists(root / "folder" / "renamed.md"));
}

TEST_F(TreeAndFiles, DeletedItemsAreInTheTrash) {
  open_root();
  testing::write_file(root / "doomed.md", "doomed");
  testing::write_file(root / "doomed-folder" / "inner.md", "inner");
  // A file and a folder with content go through the same request, and the folder must arrive in
  // the Trash whole.
  for (const char* name : {"doomed.md", "doomed-folder"}) {
    auto reply = post("/api/fs/delete", {{"path", (root / name).string()}});
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.body, R"({"ok":true})");
    EXPECT_FALSE(fs::exists(root / name));
  }
  EXPECT_EQ(testing::read_file(trash() / "doomed.md"), "doomed");
  EXPECT_EQ(testing::read_file(trash() / "doomed-folder" / "inner.md"), "inner");
}

TEST_F(TreeAndFiles, RecentEntriesAndReadingPositionsFollowRenamesAndMoves) {
  testing::write_file(root / "notes" / "a.md", "# A\n");
  testing::write_file(root / "notes" / "sub" / "c.md", "# C\n");
  testing::write_file(root / "b.md", "# B\n");
  // A recent folder and a file opened without a folder give recent entries; all three files
  // have a reading position.
  ASSERT_EQ(post("/api/history/recent", {{"path", (root / "notes").string()}}).status, 200u);
  ASSERT_EQ(test::http_get(service.port(), "/api/document?path=" + percent_encode((root / "notes" / "a.md").string()),
                           service.token())
                .status,
            200u);
  // Each anchor is the file's original relative path. It works as a label: after renames and moves
  // it tells which file a position came from.
  for (const char* file : {"notes/a.md", "notes/sub/c.md", "b.md"})
    ASSERT_EQ(post("/api/position", {{"path", (root / file).string()}, {"anchor", file}, {"scrollRatio", 0.5}}).status,
              200u);
  // The operations below need an opened folder. Listing the root adds no recent entry of its own,
  // as the two-entry list after the rename shows.
  open_root();
  auto history = [&](const fs::path& path) {
    return json::parse(
        test::http_get(service.port(), "/api/history?path=" + percent_encode(path.string()), service.token()).body);
  };
  auto recent_paths = [&] {
    std::vector<std::string> paths;
    // Kept in a variable because the loop refers into it.
    const json answer = history(root);
    for (const auto& entry : answer["recent"]) paths.push_back(entry["path"]);
    return paths;
  };
  // Turns a missing position into the text "none", so that it can be compared like an anchor.
  auto anchor_at = [&](const fs::path& path) -> std::string {
    auto position = history(path)["position"];
    return position.is_null() ? "none" : position["anchor"];
  };

  // Renaming the folder has to carry along its own entry and everything stored below it, at every
  // depth. The new name is not ASCII, so encoding is covered too.
  ASSERT_EQ(post("/api/fs/rename", {{"path", (root / "notes").string()}, {"newName", "笔记"}}).status, 200u);
  // The order is unchanged by the rename: the document was opened after the folder was recorded,
  // so it stays first.
  EXPECT_EQ(recent_paths(), (std::vector<std::string>{(root / "笔记" / "a.md").string(), (root / "笔记").string()}));
  EXPECT_EQ(anchor_at(root / "笔记" / "a.md"), "notes/a.md");
  EXPECT_EQ(anchor_at(root / "笔记" / "sub" / "c.md"), "notes/sub/c.md");
  // The position moved and was not copied, so nothing is left under the old path.
  EXPECT_EQ(anchor_at(root / "notes" / "a.md"), "none");

  // The same must hold for a single file that changes its folder.
  ASSERT_EQ(post("/api/fs/move", {{"src", (root / "b.md").string()}, {"destDir", (root / "笔记" / "sub").string()}})
                .status,
            200u);
  EXPECT_EQ(anchor_at(root / "笔记" / "sub" / "b.md"), "b.md");
  // A copy is a new file: the original keeps its position, the copy has none.
  ASSERT_EQ(post("/api/fs/copy", {{"src", (root / "笔记" / "a.md").string()}, {"destDir", root.string()}}).status,
            200u);
  EXPECT_EQ(anchor_at(root / "a.md"), "none");

  // What went to the Trash leaves the recent list; its position stays for a file put back.
  ASSERT_EQ(post("/api/fs/delete", {{"path", (root / "笔记" / "a.md").string()}}).status, 200u);
  // Only the deleted document leaves the list; the folder that held it stays.
  EXPECT_EQ(recent_paths(), (std::vector<std::string>{(root / "笔记").string()}));
  EXPECT_EQ(anchor_at(root / "笔记" / "a.md"), "notes/a.md");

  // Every change is on disk.
  History saved = load_history(service.home() / ".local" / "share" / "sorvel");
  // The saved file is loaded directly, not asked for through the service, so these checks cover
  // the disk and not the memory. The new path must be there and the old one gone.
  ASSERT_EQ(saved.recent.size(), 1u);
  EXPECT_EQ(saved.recent[0].path, (root / "笔记").string());
  EXPECT_EQ(saved.positions.count((root / "笔记" / "sub" / "b.md").string()), 1u);
  EXPECT_EQ(saved.positions.count((root / "b.md").string()), 0u);
}

// A stand-in for the desktop's opener that notes what it was asked to open.
fs::path stand_in_opener(const fs::path& bin, const fs::path& record) {
  // Returns the folder, ready to be used as the search path of the service.
  fs::create_directories(bin);
  // The name matters: it is the command that the service looks for on its search path.
  fs::path script = bin / "xdg-open";
  // The arguments are written under a ".part" name and the final name comes from a rename, so a
  // reader waiting for that name does not meet half a text. The sleep keeps the opener alive, so
  // that a service waiting for it would be noticed.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$*\" > '" << record.string() << ".part'\nmv '"
                        << record.string() << ".part' '" << record.string() << "'\nsleep 3\n";
  // A newly written file is not executable, and without that right the script could not be
  // started.
  fs::permissions(script, fs::perms::owner_all);
  return bin;
}

// Looks every 10 ms and returns as soon as the file is there, so the timeout is spent in full only
// on failure. With a timeout of zero it returns false without looking.
bool wait_for_file(const fs::path& path, std::chrono::milliseconds timeout) {
  for (auto deadline = Clock::now() + timeout; Clock::now() < deadline;) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Made on first use, so that merely listing the tests starts nothing.
const fs::path& reveal_scratch() {
  // A static local is created once and then shared, so the opener script and the test that reads
  // its record agree on the folder.
  static test::TempDir dir;
  return dir.path();
}
fs::path opener_record() {
  return reveal_scratch() / "opened";
}
// The folder exists but holds nothing, so a search for any command through PATH finds none.
std::string empty_search_path() {
  fs::create_directories(reveal_scratch() / "empty-bin");
  return "PATH=" + (reveal_scratch() / "empty-bin").string();
}
test::PrivateSessionBus& session_bus() {
  // One bus serves all the tests of the process, and it starts only when a test first asks for it.
  static test::PrivateSessionBus bus;
  return bus;
}

class RevealWithStandInOpener : public TreeAndFiles {
 protected:
  // The base class starts the service, so the script has to be written while the base's argument
  // is being built. In the constructor's body it would come too late.
  RevealWithStandInOpener()
      : TreeAndFiles({"PATH=" + stand_in_opener(reveal_scratch() / "bin", opener_record()).string()}) {}
};

TEST_F(RevealWithStandInOpener, OpensTheParentFolderWithoutWaiting) {
  open_root();
  testing::write_file(root / "sub" / "a.md", "");
  auto started = Clock::now();
  auto reply = post("/api/fs/reveal", {{"path", (root / "sub" / "a.md").string()}});
  // The opener sleeps for 3 seconds, so a service that waited for it to end could not answer
  // within 2.
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(2));  // the opener keeps running for 3 s
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.body, R"({"ok":true})");
  // The reply can arrive before the script has run, so the record has to be waited for.
  ASSERT_TRUE(wait_for_file(opener_record(), std::chrono::seconds(5)));
  // The opener is given the folder that holds the file, not the file itself.
  EXPECT_EQ(testing::read_file(opener_record()), (root / "sub").string());
}

class RevealWithoutFileManager : public TreeAndFiles {
 protected:
  // With no command to be found, starting the opener must fail.
  RevealWithoutFileManager() : TreeAndFiles({empty_search_path()}) {}
};

TEST_F(RevealWithoutFileManager, AnswersTheStartError) {
  open_root();
  testing::write_file(root / "a.md", "");
  auto reply = post("/api/fs/reveal", {{"path", (root / "a.md").string()}});
  EXPECT_EQ(reply.status, 500u);
  // The message must name both the operation and the command that could not be started, so that
  // the cause can be told from the reply.
  auto error = json::parse(reply.body)["error"].get<std::string>();
  EXPECT_TRUE(error.starts_with("reveal: ")) << error;
  EXPECT_NE(error.find("xdg-open"), std::string::npos) << error;
}

class RevealOnTheSessionBus : public TreeAndFiles {
 protected:
  // The search path is empty here too, so xdg-open cannot step in and a success has to come from
  // the session bus.
  RevealOnTheSessionBus()
      : TreeAndFiles({"DBUS_SESSION_BUS_ADDRESS=" + session_bus().address(), empty_search_path()}) {}
};

TEST_F(RevealOnTheSessionBus, AsksTheFileManagerToShowTheItem) {
  // The service is already running by now, since the fixture is built before the test body, but
  // without a bus there is nothing to check.
  if (!session_bus().running()) GTEST_SKIP() << "dbus-daemon is not available to run a private session bus";
  // Has to be on the bus before the request is posted, so that there is someone to receive the
  // call.
  test::FileManagerStandIn file_manager(session_bus().address());
  open_root();
  testing::write_file(root / "new file.md", "");
  auto reply = post("/api/fs/reveal", {{"path", (root / "new file.md").string()}});
  EXPECT_EQ(reply.status, 200u);
  auto items = file_manager.wait_for_items(std::chrono::seconds(5));
  ASSERT_TRUE(items.has_value());
  // Over the bus the item itself is named, not its parent folder. It travels as a file URI, so the
  // space in the name becomes %20.
  EXPECT_EQ(*items, std::vector<std::string>{"file://" + root.string() + "/new%20file.md"});
}

}  // namespace
}  // namespace sorvel
