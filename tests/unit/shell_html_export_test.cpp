// A document export the page built as HTML is written where the user chose, with the right
// extension, and the page hears how it went; a failure leaves no file behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/html_export.hpp"
#include "shell/page_scripts.hpp"
#include "temp_dir.hpp"
#include "unprivileged.hpp"

namespace sorvel::shell {
namespace {

TEST(ShellHtmlExport, WritesTheChosenFileWithAnHtmlExtension) {
  testing::TempDir dir;
  const std::string html = "<!DOCTYPE html><h1>导出</h1>";
  const std::pair<const char*, const char*> cases[] = {
      {"笔记.html", "笔记.html"},
      {"page.HTML", "page.HTML"},
      {"report.txt", "report.html"},
      {"plain", "plain.html"},
  };
  for (const auto& [chosen, written] : cases) {
    const std::string target = (dir / written).string();
    EXPECT_EQ(write_html_export((dir / chosen).string(), html),
              export_done_script(true, target, "已导出 " + target))
        << chosen;
    EXPECT_EQ(testing::read_file(target), html) << chosen;
  }
  // Replacing an earlier export leaves no temporary file beside it.
  EXPECT_EQ(
      write_html_export((dir / "plain").string(), "<p>again</p>"),
      export_done_script(true, (dir / "plain.html").string(), "已导出 " + (dir / "plain.html").string()));
  EXPECT_EQ(testing::read_file(dir / "plain.html"), "<p>again</p>");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 4);
}

TEST(ShellHtmlExport, AFailureIsReportedAndWritesNothing) {
  namespace fs = std::filesystem;
  testing::TempDir dir;
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::create_directory(dir / "locked");
  fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
  auto reported = testing::run_unprivileged([&] {
    std::string script = write_html_export((dir / "locked" / "x.html").string(), "<p>x</p>");
    return script.find(R"({"message":"导出失败：)") != std::string::npos &&
           script.ends_with(R"("ok":false,"path":null});)");
  });
  ASSERT_TRUE(reported.has_value()) << "could not drop privileges";
  EXPECT_TRUE(*reported);
  EXPECT_TRUE(fs::is_empty(dir / "locked"));
}

}  // namespace
}  // namespace sorvel::shell
