// Settings and history over HTTP: the records the page reads and posts, and what reaches the disk.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>


#include "settings/data_file.hpp"
#include "settings/history_store.hpp"
#include "settings/settings_store.hpp"
#include "support/http_client.hpp"
#include "support/in_process_service.hpp"
#include "unit/failing_writes.hpp"
#include "unit/log_capture.hpp"
#include "unit/temp_dir.hpp"
#include "util/text.hpp"

namespace sorvel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Drives the settings and history endpoints of an in-process service and checks what they do from
// three sides: the reply, the live record as a later request sees it, and the file in the data
// directory. Each test has its own service and its own folder of documents, and the request
// helpers add the token. Opening a document feeds the recent list, while positions are posted
// separately. A test can switch to failing writes partway, which shows how settings and history
// differ when a save fails.
class SettingsAndHistory : public ::testing::Test {
 protected:
  test::InProcessService service;
  test::TempDir files;

  test::HttpReply get(const std::string& target) {
    return test::http_get(service.port(), target, service.token());
  }
  test::HttpReply post(const std::string& target, const json& body) {
    return test::http_post_json(service.port(), target, body.dump(), service.token());
  }
  test::HttpReply del(const std::string& target) {
    test::HttpRequest request{.method = "DELETE", .target = target};
    request.headers.emplace_back("x-sorvel-token", service.token());
    return test::http_request(service.port(), request);
  }
  // Without a path the request has no query, and the position in the answer is then null. The
  // status check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
  json history(const std::string& path = {}) {
    auto reply = get(path.empty() ? "/api/history" : "/api/history?path=" + percent_encode(path));
    EXPECT_EQ(reply.status, 200u) << reply.body;
    return json::parse(reply.body);
  }
  std::vector<std::string> recent_paths() {
    std::vector<std::string> paths;
    // The answer needs a name of its own: looping directly over history()["recent"] would refer
    // into a temporary that is already gone.
    const json answer = history();
    for (const auto& entry : answer["recent"]) paths.push_back(entry["path"]);
    return paths;
  }
  // Creates the folders on the way, so names like "docs/b.md" work. The canonical path is returned
  // because the service records resolved paths, and comparisons would fail if the temporary folder
  // lay behind a symlink.
  fs::path file(std::string_view name, std::string_view text = "# t\n") {
    fs::path path = files.path() / name;
    fs::create_directories(path.parent_path());
    testing::write_file(path, text);
    return fs::canonical(path);
  }
  // Makes the saves fail from here on, as on a full disk.
  std::optional<testing::FailingWrites> failing_writes;
  // The optional lets the failure start in mid-test, after some saves have succeeded. It then
  // lasts until the fixture is destroyed.
  void block_saves() { failing_writes.emplace(); }
};

TEST_F(SettingsAndHistory, ConfigStartsAtTheDefaultsAndWritesNothing) {
  auto reply = get("/api/config");
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.header("content-type"), "application/json");
  EXPECT_EQ(reply.body, default_settings().to_json().dump());
  // Pins the number format as well: 1.8 must appear in its short form.
  EXPECT_NE(reply.body.find(R"("lineHeight":1.8,)"), std::string::npos);
  // Reading the settings must not create the file.
  EXPECT_FALSE(fs::exists(service.data_dir() / "config.json"));
}

TEST_F(SettingsAndHistory, PostedRecordReplacesEverythingButTheAssociationMap) {
  // The map is set directly in the service's state because a post cannot change it. The font size
  // is set so that the test can see it fall back.
  service.state().settings.write([](Settings& s) {
    s.fontSize = 20;
    s.assocCaptured = {{"md", "org.gnome.TextEditor.desktop"}};
  });
  auto reply = post("/api/config", {{"theme", "dark"}, {"assocCaptured", {{"md", "evil.desktop"}}}});
  ASSERT_EQ(reply.status, 200u) << reply.body;
  // The posted record holds only a theme, so the font size returns from 20 to its default. The
  // posted map is dropped and the stored one stays.
  Settings expected = default_settings();
  expected.theme = "dark";
  expected.assocCaptured = {{"md", "org.gnome.TextEditor.desktop"}};
  EXPECT_EQ(reply.body, expected.to_json().dump());
  EXPECT_EQ(get("/api/config").body, reply.body);
  // The file holds the same record in indented form. The ordered JSON type is needed because the
  // plain one would sort the keys and the texts would differ.
  EXPECT_EQ(testing::read_file(service.data_dir() / "config.json"),
            pretty_json(nlohmann::ordered_json::parse(reply.body)));
  EXPECT_EQ(load_settings(service.data_dir()), expected);

  // Out-of-range values are corrected, not refused: 9 comes down to 2.4. The list is trimmed,
  // freed of repeats and emptied of blanks, so " a ", "a" and "" leave one "a".
  auto normalised = post("/api/config", {{"lineHeight", 9}, {"treeExclude", {" a ", "a", ""}}});
  ASSERT_EQ(normalised.status, 200u);
  EXPECT_EQ(json::parse(normalised.body)["lineHeight"], 2.4);
  EXPECT_EQ(json::parse(normalised.body)["treeExclude"], json({"a"}));
}

TEST_F(SettingsAndHistory, RefusedBodiesChangeNothing) {
  // A wrong type, an array and a null all give 422 because they are valid JSON; only the text that
  // breaks off gives 400.
  const std::pair<std::string, unsigned> bodies[] = {
      {R"({"fontSize": "18"})", 422}, {R"([1, 2])", 422}, {R"({"theme": )", 400}, {R"({"toc": null})", 422}};
  for (const auto& [body, status] : bodies) {
    SCOPED_TRACE(body);
    EXPECT_EQ(test::http_post_json(service.port(), "/api/config", body, service.token()).status, status);
  }
  // The body would be acceptable, so the 415 comes from the missing content type alone.
  test::HttpRequest plain{.method = "POST", .target = "/api/config", .body = "{}"};
  plain.headers.emplace_back("x-sorvel-token", service.token());
  EXPECT_EQ(test::http_request(service.port(), plain).status, 415u);
  EXPECT_EQ(get("/api/config").body, default_settings().to_json().dump());
  EXPECT_FALSE(fs::exists(service.data_dir() / "config.json"));
}

TEST_F(SettingsAndHistory, FailedConfigSaveKeepsTheLiveRecordAndTheFile) {
  // One save must succeed first, so that there is a file and a live record to compare with later.
  ASSERT_EQ(post("/api/config", {{"theme", "light"}}).status, 200u);
  const std::string before = testing::read_file(service.data_dir() / "config.json");
  block_saves();
  auto reply = post("/api/config", {{"theme", "dark"}});
  EXPECT_EQ(reply.status, 500u);
  EXPECT_EQ(reply.body, R"({"error":"File too large"})");
  // The new theme must not become live unless it was saved. History behaves differently: there the
  // memory changes even if the save fails.
  EXPECT_EQ(json::parse(get("/api/config").body)["theme"], "light");
  EXPECT_EQ(testing::read_file(service.data_dir() / "config.json"), before);
}

TEST_F(SettingsAndHistory, OpeningDocumentsFillsTheRecentList) {
  fs::path a = file("a.md"), b = file("docs/b.md");
  // The link resolves to the first document, so opening it counts as opening that document again.
  fs::create_symlink(a, files.path() / "link.md");
  ASSERT_EQ(get("/api/document?path=" + percent_encode(a.string())).status, 200u);
  ASSERT_EQ(get("/api/document?path=" + percent_encode(b.string())).status, 200u);
  ASSERT_EQ(get("/api/document?path=" + percent_encode((files.path() / "link.md").string())).status, 200u);
  // The third open moves the first document back to the front instead of adding a second entry,
  // which leaves two entries, newest first.
  EXPECT_EQ(recent_paths(), (std::vector<std::string>{a, b}));
  EXPECT_EQ(load_history(service.data_dir()).recent.size(), 2u);

  // Inside the folder shown in the tree: not recorded. Outside it: recorded with the folder as given.
  fs::path docs = b.parent_path();
  // Had this open been recorded, b would now stand at the front.
  ASSERT_EQ(get("/api/document?path=" + percent_encode(b.string()) +
                "&folder=" + percent_encode(docs.string() + "/"))
                .status,
            200u);
  EXPECT_EQ(recent_paths(), (std::vector<std::string>{a, b}));
  // This text names the same folder by a detour. The check sees that a.md lies outside it, yet the
  // entry keeps the text unresolved.
  const std::string docs_text = docs.string() + "/../docs";
  ASSERT_EQ(
      get("/api/document?path=" + percent_encode(a.string()) + "&folder=" + percent_encode(docs_text)).status,
      200u);
  auto entries = history()["recent"];
  EXPECT_EQ(entries[0]["path"], a.string());
  EXPECT_EQ(entries[0]["kind"], "file");
  EXPECT_EQ(entries[0]["folder"], docs_text);
  // This document was first opened without a folder, and the later open inside the tree did not
  // touch its entry.
  EXPECT_EQ(entries[1]["folder"], nullptr);
}

TEST_F(SettingsAndHistory, HundredNewestOpensAreKept) {
  for (int i = 0; i <= 100; ++i) file("many/" + std::to_string(i) + ".md");
  // Files 0 to 100 make 101 opens, one more than the list holds, so the oldest, 0.md, drops out
  // and 1.md becomes the last.
  for (int i = 0; i <= 100; ++i) {
    auto path = fs::canonical(files.path() / "many" / (std::to_string(i) + ".md"));
    ASSERT_EQ(get("/api/document?path=" + percent_encode(path.string())).status, 200u);
  }
  auto paths = recent_paths();
  ASSERT_EQ(paths.size(), 100u);
  EXPECT_EQ(fs::path(paths.front()).filename(), "100.md");
  EXPECT_EQ(fs::path(paths.back()).filename(), "1.md");
}

TEST_F(SettingsAndHistory, ReadingPositions) {
  fs::path a = file("a.md");
  fs::create_symlink(a, files.path() / "link.md");
  EXPECT_EQ(history()["position"], nullptr);
  EXPECT_EQ(history(a.string())["position"], nullptr);

  // The position is posted through the link but stored under the resolved path, so it is found by
  // asking for a.md. The ratio 1.7 is limited to 1.0.
  auto stored =
      post("/api/position",
           {{"path", (files.path() / "link.md").string()}, {"anchor", "intro"}, {"scrollRatio", 1.7}});
  EXPECT_EQ(stored.status, 200u);
  EXPECT_EQ(stored.body, R"({"ok":true})");
  EXPECT_EQ(history(a.string())["position"], json({{"anchor", "intro"}, {"scrollRatio", 1.0}}));
  // Offset 1 means that the position is the first member, right after the opening brace. The
  // search also pins 1.0 with its decimal.
  EXPECT_EQ(get("/api/history?path=" + percent_encode(a.string()))
                .body.find(R"("position":{"anchor":"intro","scrollRatio":1.0})"),
            1u);
  EXPECT_EQ(history()["position"], nullptr);

  // A second post replaces the first, and a null anchor is a valid value.
  ASSERT_EQ(post("/api/position", {{"path", a.string()}, {"anchor", nullptr}, {"scrollRatio", 0.25}}).status,
            200u);
  EXPECT_EQ(history(a.string())["position"], json({{"anchor", nullptr}, {"scrollRatio", 0.25}}));
  EXPECT_EQ(load_history(service.data_dir()).positions.at(a.string()).scrollRatio, 0.25);
  EXPECT_EQ(post("/api/position", {{"path", a.string()}, {"scrollRatio", "x"}}).status, 422u);
}

TEST_F(SettingsAndHistory, ForgettingRecentEntries) {
  fs::path a = file("a.md"), b = file("b.md");
  for (const auto& path : {a, b})
    ASSERT_EQ(get("/api/document?path=" + percent_encode(path.string())).status, 200u);
  ASSERT_EQ(post("/api/position", {{"path", a.string()}, {"anchor", nullptr}, {"scrollRatio", 0.5}}).status,
            200u);

  // With the file gone, its return shows that the next request wrote it, and the two entries still
  // listed must come from memory.
  fs::remove(service.data_dir() / "history.json");
  auto missing = del("/api/history/recent?path=" + percent_encode("/not/in/the/list.md"));
  EXPECT_EQ(missing.status, 200u);
  EXPECT_EQ(missing.body, R"({"ok":true})");
  EXPECT_TRUE(fs::exists(service.data_dir() / "history.json"));  // rewritten all the same
  EXPECT_EQ(recent_paths().size(), 2u);

  ASSERT_EQ(del("/api/history/recent?path=" + percent_encode(a.string())).status, 200u);
  EXPECT_EQ(recent_paths(), (std::vector<std::string>{b}));
  // Without a path the whole list is cleared.
  ASSERT_EQ(del("/api/history/recent").status, 200u);
  EXPECT_TRUE(recent_paths().empty());
  // Forgetting entries leaves reading positions alone, both in memory and on disk.
  EXPECT_NE(history(a.string())["position"], nullptr);
  EXPECT_EQ(load_history(service.data_dir()).positions.size(), 1u);
}

TEST_F(SettingsAndHistory, RecordingAFolderOpensItForFileOperations) {
  fs::path docs = file("docs/a.md").parent_path();
  auto create = [&] {
    return post("/api/fs/create", {{"parent", docs.string()}, {"name", "new.md"}, {"isDir", false}});
  };
  // The same creation is tried before and after recording the folder, so the recording is what
  // makes it succeed.
  EXPECT_EQ(create().body, R"({"error":"no folder opened"})");
  // The trailing "/." is resolved away before the path is stored.
  auto recorded = post("/api/history/recent", {{"path", docs.string() + "/."}});
  EXPECT_EQ(recorded.status, 200u);
  EXPECT_EQ(recorded.body, R"({"ok":true})");
  auto entry = history()["recent"][0];
  EXPECT_EQ(entry["path"], docs.string());
  EXPECT_EQ(entry["kind"], "folder");
  EXPECT_EQ(entry["folder"], nullptr);
  EXPECT_EQ(create().status, 200u);

  // A path that does not exist is refused with the system's error text and adds no entry.
  auto missing = post("/api/history/recent", {{"path", (files.path() / "nope").string()}});
  EXPECT_EQ(missing.status, 500u);
  EXPECT_EQ(missing.body, R"({"error":"No such file or directory"})");
  EXPECT_EQ(history()["recent"].size(), 1u);
}

TEST_F(SettingsAndHistory, FailedHistorySavesAnswerAsEachEndpointSays) {
  fs::path a = file("a.md");
  ASSERT_EQ(get("/api/document?path=" + percent_encode(a.string())).status, 200u);
  const std::string before = testing::read_file(service.data_dir() / "history.json");
  block_saves();

  {
    // The capture is limited to this block so that it sees the lines of one request only.
    testing::LogCapture log("sorvel::app");
    // Recording a folder answers 200 even though the save fails, and the failure shows only as a
    // warning. The two endpoints below answer 500 instead.
    EXPECT_EQ(post("/api/history/recent", {{"path", files.path().string()}}).status, 200u);
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, spdlog::level::warn);
    EXPECT_TRUE(lines[0].second.starts_with("failed to persist history path=\"" +
                                            (service.data_dir() / "history.json").string() + "\" error="));
  }
  auto position = post("/api/position", {{"path", a.string()}, {"anchor", "x"}, {"scrollRatio", 0.5}});
  EXPECT_EQ(position.status, 500u);
  EXPECT_EQ(position.body, R"({"error":"File too large"})");
  // The entry leaves the list in memory despite the 500, so only the folder recorded above
  // remains.
  EXPECT_EQ(del("/api/history/recent?path=" + percent_encode(a.string())).status, 500u);

  // Memory moved on; the file kept its last good content.
  EXPECT_EQ(recent_paths(), (std::vector<std::string>{fs::canonical(files.path()).string()}));
  EXPECT_NE(history(a.string())["position"], nullptr);
  EXPECT_EQ(testing::read_file(service.data_dir() / "history.json"), before);
}

}  // namespace
}  // namespace sorvel
