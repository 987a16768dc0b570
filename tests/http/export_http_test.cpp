// POST /api/export/dir against the real program: answers, error statuses, the settings' exclude
// list, and other requests answered while a long export runs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/http_client.hpp"
#include "support/service_process.hpp"
#include "unit/temp_dir.hpp"

namespace sorvel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Each test gets its own folder and service. Member order matters: `root` and `site` are computed
// from `scratch`, and `service`, declared last, is destroyed before the folder.
class ExportEndpoint : public ::testing::Test {
 protected:
  test::TempDir scratch;
  // canonical() needs an existing path, so it resolves the temporary folder and the name is
  // appended afterwards.
  fs::path root = fs::canonical(scratch.path()) / "notes";
  fs::path site = fs::canonical(scratch.path()) / "site";
  test::HeadlessService service;

  test::HttpReply post(const std::string& target, const json& body) {
    return test::http_post_json(service.port(), target, body.dump(), service.token());
  }
  test::HttpReply export_dir(const fs::path& from, const fs::path& to) {
    return post("/api/export/dir", {{"root", from.string()}, {"dest", to.string()}});
  }
};

TEST_F(ExportEndpoint, AnswersTheCountsAndLeavesTheSettingsExcludedFoldersOut) {
  testing::write_file(root / "a.md", "# A");
  testing::write_file(root / "b.txt", "b");
  testing::write_file(root / "sub/c.md", "# C");
  testing::write_file(root / "node_modules/n.md", "# N");
  testing::write_file(root / "drafts/d.md", "# D");
  auto reply = export_dir(root, site);
  EXPECT_EQ(reply.status, 200u);
  // The three pages are a.md, sub/c.md and drafts/d.md. The text file is not counted as skipped,
  // and neither is the page in node_modules, which is left out before any setting is made.
  EXPECT_EQ(reply.body, R"({"exported":3,"skipped":0})");
  EXPECT_TRUE(fs::exists(site / "drafts/d.html"));
  EXPECT_FALSE(fs::exists(site / "node_modules"));

  // The new list replaces the earlier exclusions instead of adding to them: drafts goes out and
  // node_modules comes in. The total is three again, so only the existence checks below tell the
  // two runs apart.
  ASSERT_EQ(post("/api/config", {{"treeExclude", {"drafts"}}}).status, 200u);
  // Clears the first run's pages; a leftover drafts folder would otherwise look like output of the
  // second run.
  fs::remove_all(site);
  reply = export_dir(root, site);
  EXPECT_EQ(reply.body, R"({"exported":3,"skipped":0})");
  EXPECT_FALSE(fs::exists(site / "drafts"));
  EXPECT_TRUE(fs::exists(site / "node_modules/n.html"));
}

TEST_F(ExportEndpoint, UserMistakesAre400AndFailuresOfTheSystem500) {
  testing::write_file(root / "a.md", "# A");
  testing::write_file(scratch.path() / "plain.txt", "x");
  testing::write_file(scratch.path() / "occupied", "a file where the destination belongs");
  const fs::path missing = scratch.path() / "missing";
  // The expected texts pin down which path is reported: a missing folder appears as it was given,
  // while an existing plain file appears in its canonical form. In the last case the source is
  // fine and the destination is a file, so creating a folder beneath it fails with the system's
  // own error.
  const struct {
    fs::path from, to;
    unsigned status;
    std::string error;
  } cases[] = {
      {root, root / "inside", 400, "导出目标不能位于源目录内"},
      {missing, site, 400, "目录不存在：" + missing.string()},
      {scratch.path() / "plain.txt", site, 400,
       "不是目录：" + fs::canonical(scratch.path() / "plain.txt").string()},
      {root, scratch.path() / "occupied", 500, "创建 _assets/fonts 失败：Not a directory"},
  };
  for (const auto& c : cases) {
    auto reply = export_dir(c.from, c.to);
    EXPECT_EQ(reply.status, c.status) << c.to;
    EXPECT_EQ(json::parse(reply.body), json({{"error", c.error}})) << reply.body;
  }
  // Refused exports must not have created their destination, neither the one inside the source nor
  // the one beside it.
  EXPECT_FALSE(fs::exists(root / "inside"));
  EXPECT_FALSE(fs::exists(site));
}

TEST_F(ExportEndpoint, RefusesBodiesThatAreNotTheExpectedJson) {
  // Text that is not JSON gives 400, while valid JSON with a missing or wrongly typed field gives
  // 422.
  const struct {
    std::string body;
    unsigned status;
  } cases[] = {{"{", 400}, {R"({"root": "/tmp"})", 422}, {R"({"root": 1, "dest": "/tmp/x"})", 422}};
  for (const auto& c : cases)
    EXPECT_EQ(test::http_post_json(service.port(), "/api/export/dir", c.body, service.token()).status,
              c.status)
        << c.body;
  // Body and content type are in order here, so the 401 can come only from the absent token.
  test::HttpRequest no_token{
      .method = "POST", .target = "/api/export/dir", .body = R"({"root":"/","dest":"/x"})"};
  no_token.headers.emplace_back("content-type", "application/json");
  EXPECT_EQ(test::http_request(service.port(), no_token).status, 401u);
}

TEST_F(ExportEndpoint, OtherRequestsAreAnsweredWhileALongExportRuns) {
  // Forty paragraphs with links and inline code, plus a code block, make each page costly enough
  // for the export to last a while.
  std::string body = "# Page\n\n";
  for (int i = 0; i < 40; ++i)
    body += "Some text with a [link](other.md#x) and `code` in it, line " + std::to_string(i) + ".\n\n";
  body += "```cpp\nint main() { return 0; }\n```\n";
  // Spreads 1500 pages over 15 folders: page 0 goes to d0 and page 1499 to d14, since 1499 / 100
  // is 14.
  for (int i = 0; i < 1500; ++i)
    testing::write_file(root / ("d" + std::to_string(i / 100)) / ("p" + std::to_string(i) + ".md"), body);

  // Tells the polling loop when to stop. `exported` itself is not atomic and is read only after
  // join().
  std::atomic<bool> done = false;
  test::HttpReply exported;
  const auto started = Clock::now();
  std::thread exporter([&] {
    exported = test::http_request(
        service.port(),
        {.method = "POST",
         .target = "/api/export/dir",
         .headers = {{"content-type", "application/json"}, {"x-sorvel-token", service.token()}},
         .body = json({{"root", root.string()}, {"dest", site.string()}}).dump()},
        std::chrono::seconds(120));
    done = true;
  });
  std::chrono::milliseconds slowest{0};
  int answered_meanwhile = 0;
  // The limit ends the polling even if the export never reports back; with the 20 ms pauses that
  // is at least 40 seconds.
  for (int i = 0; i < 2000 && !done; ++i) {
    const auto asked = Clock::now();
    auto reply = test::http_get(service.port(), "/api/config", service.token());
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
    // A reply that came in as the export ended proves nothing about the time during it, so it is
    // neither counted nor timed.
    if (done) break;
    ASSERT_EQ(reply.status, 200u);
    slowest = std::max(slowest, took);
    ++answered_meanwhile;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  exporter.join();
  const auto export_took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  ASSERT_EQ(exported.status, 200u) << exported.body;
  EXPECT_EQ(exported.body, R"({"exported":1500,"skipped":0})");
  // Requests landing on a loop busy with the export would wait for all of it.
  EXPECT_GE(answered_meanwhile, 4) << "the export took " << export_took.count() << " ms";
  // The slowest answer must take less than a quarter of the export: for an export of 2000 ms, 499
  // ms passes and 500 ms fails. The bound is relative, so it holds on fast and slow machines
  // alike.
  EXPECT_LT(slowest.count() * 4, export_took.count())
      << "slowest " << slowest.count() << " ms of " << export_took.count();
}

}  // namespace
}  // namespace sorvel
