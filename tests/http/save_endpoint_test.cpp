// Saving editor text: the conflict rule, the atomic replacement and what the disk holds afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "document_fixture.hpp"

namespace sorvel::test {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;
using nlohmann::json;
using testing::read_file;

// The escaped bytes are an em dash in UTF-8; the space after them ends the last hex escape.
const std::string kConflictText =
    "file was modified externally since loading \xE2\x80\x94 reload or force save";

// Looks at one folder only, not below it, so tests that use a subfolder have to ask for that one
// separately.
std::vector<std::string> leftovers(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().ends_with(".sorvel.tmp")) names.push_back(entry.path().filename());
  return names;
}

class SaveEndpoint : public DocumentService {
 protected:
  // `extra` is a copy that path and content are added to, so callers pass just the optional fields
  // and their own object stays unchanged.
  HttpReply save(const fs::path& path, const std::string& content, json extra = json::object()) {
    extra["path"] = path.string();
    extra["content"] = content;
    return post("/api/save", extra);
  }
};

TEST_F(SaveEndpoint, ConflictRuleFollowsTheLastSeenModificationTime) {
  const auto file = docs.write("doc.md", "# One\n");
  const auto opened = open_ok(file);
  const auto seen = opened["modifiedAt"].get<std::int64_t>();

  auto first = save(file, "# Two\n", {{"expectedModifiedAt", seen}});
  ASSERT_EQ(first.status, 200u) << first.body;
  const auto saved = body(first);
  EXPECT_GT(saved["version"], opened["version"]);
  EXPECT_EQ(saved["title"], "Two");
  // The reported time must be that of the replaced file on disk, because an editor sends it back
  // as the expected time of its next save.
  EXPECT_EQ(saved["modifiedAt"], unix_millis(*file_modification_time(file)));
  EXPECT_EQ(body(get("/api/document")), saved);
  EXPECT_EQ(read_file(file), "# Two\n");

  // The old time no longer matches (the file was just rewritten; make sure the clock moved).
  if (saved["modifiedAt"] == seen) {
    const timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
  }
  auto stale = save(file, "# Three\n", {{"expectedModifiedAt", seen}});
  EXPECT_EQ(stale.status, 409u);
  EXPECT_EQ(json::parse(stale.body), error(kConflictText));
  EXPECT_EQ(read_file(file), "# Two\n");

  // The same outdated time that was just refused passes once force is set.
  auto forced = save(file, "# Three\n", {{"expectedModifiedAt", seen}, {"force", true}});
  EXPECT_EQ(forced.status, 200u);
  EXPECT_EQ(read_file(file), "# Three\n");

  // Zero, null and an absent field all mean that no time is compared, so each save goes through
  // although the file has changed since `seen`.
  for (const json& unchecked :
       {json{{"expectedModifiedAt", 0}}, json{{"expectedModifiedAt", nullptr}}, json::object()}) {
    SCOPED_TRACE(unchecked.dump());
    EXPECT_EQ(save(file, "# Four\n", unchecked).status, 200u);
  }
  EXPECT_TRUE(leftovers(docs.path()).empty());
}

TEST_F(SaveEndpoint, WritesUtf8WithoutMarkAndKeepsPermissions) {
  // A byte order mark and "# A" in UTF-16LE. The s suffix keeps the zero bytes; as a plain C
  // string the text would end after the "#".
  const auto file = docs.write("wide.md", "\xFF\xFE#\0 \0A\0"s);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(open_ok(file)["encoding"], "UTF-16LE");
  auto reply = save(file, "# Ä\n");
  ASSERT_EQ(reply.status, 200u) << reply.body;
  EXPECT_EQ(read_file(file), "# \xC3\x84\n");
  EXPECT_EQ(body(reply)["encoding"], "UTF-8");
  EXPECT_FALSE(body(reply).contains("warning"));
  // Replacing a file puts a new one in its place, so the mode 0640 survives only if it is carried
  // over.
  EXPECT_EQ(fs::status(file).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(SaveEndpoint, SavingThroughALinkReplacesTheTarget) {
  const auto target = docs.write("real.md", "old");
  fs::create_symlink(target, docs / "link.md");
  auto reply = save(docs / "link.md", "new");
  ASSERT_EQ(reply.status, 200u);
  EXPECT_EQ(body(reply)["path"], target.string());
  // Renaming over the link's own path would have turned it into a regular file and left the target
  // old.
  EXPECT_TRUE(fs::is_symlink(docs / "link.md"));
  EXPECT_EQ(read_file(target), "new");
}

TEST_F(SaveEndpoint, RefusalsLeaveTheDiskAsItWas) {
  fs::create_directory(docs / "folder");
  auto missing = save(docs / "new.md", "text");
  EXPECT_EQ(missing.status, 404u);
  EXPECT_EQ(json::parse(missing.body), error("file does not exist: " + (docs / "new.md").string()));
  EXPECT_FALSE(fs::exists(docs / "new.md"));

  auto folder = save(docs / "folder", "text");  // the rename over a folder fails
  EXPECT_EQ(folder.status, 500u);
  EXPECT_TRUE(fs::is_directory(docs / "folder"));

  // Missing and wrongly typed content are both refused with 422, before the question whether the
  // file exists matters.
  EXPECT_EQ(post("/api/save", {{"path", (docs / "x.md").string()}}).status, 422u);
  EXPECT_EQ(post("/api/save", {{"path", (docs / "x.md").string()}, {"content", 5}}).status, 422u);
  EXPECT_TRUE(leftovers(docs.path()).empty());
  EXPECT_TRUE(leftovers(docs / "folder").empty());
}

TEST_F(SaveEndpoint, ReadOnlyFolderAnswers500AndKeepsTheDocument) {
  fs::create_directory(docs / "locked");
  const auto file = docs.write("locked/doc.md", "precious");
  const auto seen = open_ok(file)["modifiedAt"];
  // Without write permission on the folder no file can be created or renamed in it, while reading
  // still works. The document itself stays writable, so the failure comes from the folder.
  fs::permissions(docs / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  // Permission bits do not stop root; the immutable attribute does.
  const bool as_root = ::geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(std::system(("chattr +i '" + (docs / "locked").string() + "'").c_str()), 0);
  }
  auto reply = save(file, "replacement", {{"expectedModifiedAt", seen}});
  // Undone before any check, so the folder can be read and removed whatever the outcome. The
  // attribute goes first, since an immutable folder refuses a change of permissions even to root.
  if (as_root) std::system(("chattr -i '" + (docs / "locked").string() + "'").c_str());
  fs::permissions(docs / "locked", fs::perms::owner_all);

  EXPECT_EQ(reply.status, 500u);
  EXPECT_FALSE(json::parse(reply.body)["error"].get<std::string>().empty());
  EXPECT_EQ(read_file(file), "precious");
  EXPECT_TRUE(leftovers(docs / "locked").empty());
  // The failed save must not have moved the open document on from the version it was opened with.
  EXPECT_EQ(body(get("/api/document"))["version"], 1);
}

}  // namespace
}  // namespace sorvel::test
