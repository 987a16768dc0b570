// A folder export runs off the main thread and comes back as one event on the loop's thread,
// carrying what `export_directory` answered; a refused export writes nothing.
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <thread>

#include "shell/folder_export.hpp"
#include "temp_dir.hpp"

namespace sorvel::shell {
namespace {

class Recorder final : public EventHandler {
 public:
  void handle(ShellEvent event) override {
    thread = std::this_thread::get_id();
    if (auto* e = std::get_if<ExportDirFinished>(&event)) result = std::move(e->result);
  }
  std::optional<std::expected<ExportSummary, std::string>> result;
  std::optional<std::thread::id> thread;
};

TEST(ShellFolderExport, ReportsTheResultOnTheLoopThread) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "docs/sub");
  std::filesystem::create_directories(dir / "docs/skipme");
  dir.write("docs/a.md", "# A\n\n[c](sub/c.md)\n");
  dir.write("docs/b.txt", "not markdown");
  dir.write("docs/sub/c.md", "# C\n");
  dir.write("docs/skipme/d.md", "# D\n");
  const struct {
    std::string destination;
    std::optional<ExportSummary> summary;  // none: the export is refused
    std::string error;
  } cases[] = {
      {(dir / "site/new").string(), ExportSummary{2, 0}, ""},
      {(dir / "docs/out").string(), std::nullopt, "导出目标不能位于源目录内"},
  };
  for (const auto& c : cases) {
    auto recorder = std::make_shared<Recorder>();
    std::jthread worker =
        start_folder_export(EventSender(recorder), (dir / "docs").string(), c.destination, {"skipme"});
    gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    while (!recorder->result && g_get_monotonic_time() < deadline)
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(10000);
    ASSERT_TRUE(recorder->result) << c.destination;
    EXPECT_EQ(recorder->thread, std::this_thread::get_id());
    const auto& result = *recorder->result;
    if (c.summary) {
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(result->exported, c.summary->exported);
      EXPECT_EQ(result->skipped, c.summary->skipped);
      for (const char* page : {"a.html", "sub/c.html", "index.html", "_assets/style.css"})
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(c.destination) / page)) << page;
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(c.destination) / "skipme"));
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), c.error);
      EXPECT_FALSE(std::filesystem::exists(c.destination));
    }
  }
}

}  // namespace
}  // namespace sorvel::shell
