// A folder exported as a static site: the files it writes, what it refuses, and how it fails
// without touching anything outside its destination or leaving half-written pages.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "export/export_directory.hpp"
#include "export/export_styles.hpp"
#include "log_capture.hpp"
#include "scratch_mount.hpp"
#include "server/embedded_assets.hpp"
#include "temp_dir.hpp"

namespace sorvel {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

const std::vector<std::string> no_exclusions;

// Every file below `folder`, relative to it, hidden ones included; links are not followed.
std::set<std::string> files_below(const fs::path& folder) {
  // The error_code overloads keep a missing or unreadable folder from throwing: the loop ends and
  // the set holds what was found so far, which is empty for a folder that does not exist.
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (!it->is_directory() || it->is_symlink()) out.insert(fs::relative(it->path(), folder).string());
  return out;
}

// Works on its own copy of the set. Only the fonts and the style sheet are dropped, so an
// unexpected file under _assets/data would still show up in a comparison.
std::set<std::string> without_styles(std::set<std::string> files) {
  std::erase_if(files, [](const std::string& f) {
    return f.starts_with("_assets/fonts/") || f == "_assets/style.css";
  });
  return files;
}

// Exports a real folder, "notes", into "site" beside it. SetUp creates only the source, so a test
// can tell from the absence of `out` that nothing was written.
class SiteExport : public ::testing::Test {
 protected:
  TempDir temp;
  fs::path root = temp / "notes";
  fs::path out = temp / "site";

  void SetUp() override { fs::create_directories(root); }
  // `name` is relative to the source root and may contain folders, which are created first. The
  // "notes/" prefix has to match `root`.
  void write(const std::string& name, std::string_view text) {
    fs::create_directories((root / name).parent_path());
    temp.write("notes/" + name, text);
  }
  // Reads `out` at the time of the call, so a test may point it elsewhere first. After a failed
  // export it returns an empty summary and the test goes on.
  ExportSummary export_ok(const std::vector<std::string>& excluded = no_exclusions) {
    auto summary = export_directory(root, out, excluded);
    EXPECT_TRUE(summary) << summary.error();
    return summary.value_or(ExportSummary{});
  }
};

TEST(ExportStyles, ShipTheFontsTheStyleSheetNamesAndTheExportRules) {
  TempDir temp;
  // Neither "out" nor "deeper" exists yet, so the function has to create the missing levels
  // itself.
  ASSERT_TRUE(write_export_styles(temp / "out/deeper"));
  const fs::path assets = temp / "out/deeper/_assets";
  const std::string sheet = read_file(assets / "style.css");

  const std::string addition =
      "\n/* ---- 导出页覆写 ---- */\n"
      ".sorvel-export, .sorvel-export body { height: auto; overflow: visible; }\n"
      ".sorvel-export body {\n  display: block;\n  padding: 40px 24px 96px;\n  box-sizing: border-box;\n}\n"
      ".sorvel-export body > article {\n  max-width: 860px;\n  margin: 0 auto;\n}\n"
      ".sorvel-export .mermaid {\n  font-family: var(--font-mono, monospace);\n  font-size: 13px;\n"
      "  background: var(--code-bg, #f6f8fa);\n  border: 1px solid var(--border, #d8dee4);\n"
      "  border-radius: 6px;\n  padding: 12px 16px;\n  overflow-x: auto;\n  white-space: pre;\n}\n"
      ".sorvel-export .math-inline, .sorvel-export .math-display {\n  font-family: var(--font-mono, "
      "monospace);\n}\n"
      ".sorvel-export .math-display { text-align: center; margin: 16px 0; }\n"
      ".sorvel-export .index-tree { list-style: none; padding-left: 22px; }\n"
      ".sorvel-export .index-tree > li { margin: 4px 0; }\n"
      ".sorvel-export .index-file-dim { color: var(--muted, #656d76); }\n";
  // Has to hold before the test goes on: the length of the addition is subtracted from that of the
  // sheet below, and would wrap around if the sheet were shorter.
  ASSERT_TRUE(sheet.ends_with(addition));

  // Every url() but inline data names a written font, byte for byte the one the page serves.
  std::set<std::string> referenced;
  // The capture is what stands between the parentheses, quotes included.
  const std::regex url(R"re(url\(([^)]*)\))re");
  for (auto it = std::sregex_iterator(sheet.begin(), sheet.end(), url); it != std::sregex_iterator(); ++it) {
    const std::string target = (*it)[1];
    if (target.starts_with("\"data:")) continue;  // the page's inline icons
    ASSERT_TRUE(target.starts_with("\"fonts/KaTeX_") && target.ends_with("\"")) << target;
    // Strips the seven characters of "fonts/ with its opening quote, and the closing quote. A
    // quoted target with a 13-character file name is 21 long, and substr(7, 13) returns just that
    // name.
    referenced.insert(target.substr(7, target.size() - 8));
  }
  EXPECT_EQ(referenced.size(), 60u);
  std::set<std::string> written;
  for (const auto& entry : fs::directory_iterator(assets / "fonts"))
    written.insert(entry.path().filename().string());
  // Equality works both ways: a font the sheet names but the export lacks fails, and so does a
  // written font that no rule uses.
  EXPECT_EQ(written, referenced);
  for (const auto& name : written) {
    const std::string* served = embedded_assets().find("assets/" + name);
    ASSERT_NE(served, nullptr) << name;
    // A plain comparison inside EXPECT_TRUE keeps the binary font data out of the failure message.
    EXPECT_TRUE(read_file(assets / "fonts" / name) == *served) << name;
  }
  // The page's own rules come first, unchanged apart from the font references.
  const std::string* page_sheet = embedded_assets().find("assets/app.css");
  ASSERT_NE(page_sheet, nullptr);
  // Undoes the one change made to the page's sheet, from "./" to "fonts/", on everything before
  // the addition. The result has to equal the served sheet exactly, so any other edit to the rules
  // shows up here.
  EXPECT_EQ(std::regex_replace(sheet.substr(0, sheet.size() - addition.size()), std::regex("url\\(\"fonts/"),
                               "url(\"./"),
            *page_sheet);
}

TEST_F(SiteExport, WritesOnePagePerDocumentTheSharedFilesAndAnIndex) {
  write("a.md", "# Alpha\n\n[c](sub/c.md#part)\n");
  write("b.txt", "text");
  write("sub/c.md", "no heading\n\n## Part\n\n[back](../a.md)\n");
  const ExportSummary summary = export_ok();
  // Only a.md and sub/c.md count. b.txt is no document, so it is neither exported nor skipped and
  // appears in the index as dimmed text without a link.
  EXPECT_EQ(summary.exported, 2u);
  EXPECT_EQ(summary.skipped, 0u);
  EXPECT_EQ(without_styles(files_below(out)), (std::set<std::string>{"a.html", "index.html", "sub/c.html"}));
  EXPECT_EQ(files_below(out / "_assets/fonts").size(), 60u);

  const std::string a = read_file(out / "a.html");
  EXPECT_TRUE(
      a.starts_with("<!doctype html>\n<html lang=\"zh-CN\" class=\"sorvel-export\">\n<head>\n"
                    "<meta charset=\"utf-8\">\n"
                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                    "<title>Alpha</title>\n<link rel=\"stylesheet\" href=\"_assets/style.css\">\n"
                    "</head>\n<body>\n<article class=\"markdown-body\">\n"))
      << a;
  EXPECT_TRUE(a.ends_with("\n</article>\n</body>\n</html>\n")) << a;
  EXPECT_NE(a.find("href=\"sub/c.html#part\""), std::string::npos) << a;
  const std::string c = read_file(out / "sub/c.html");
  // Without a first-level heading the title falls back to the file name without its extension; "##
  // Part" is not used for it.
  EXPECT_NE(c.find("<title>c</title>"), std::string::npos) << c;
  EXPECT_NE(c.find("href=\"../_assets/style.css\""), std::string::npos) << c;
  EXPECT_NE(c.find("href=\"../a.html\""), std::string::npos) << c;

  const std::string index = read_file(out / "index.html");
  EXPECT_NE(index.find("<title>notes</title>"), std::string::npos);
  // Folders come before files, so "sub" is listed ahead of "a.md" despite the alphabet. The labels
  // keep the source names while the links point to the pages.
  EXPECT_NE(
      index.find(
          "<h1>notes</h1>\n<p>共 2 篇文档 · 由 sorvel 导出</p>\n"
          "<ul class=\"index-tree\"><li><strong>sub</strong><ul class=\"index-tree\">"
          "<li><a href=\"sub/c.html\">c.md</a></li></ul></li>"
          "<li><a href=\"a.html\">a.md</a></li><li class=\"index-file-dim\">b.txt</li></ul>\n\n</article>"),
      std::string::npos)
      << index;
}

TEST_F(SiteExport, RefusesADestinationInsideTheRootAndWritesNothing) {
  write("a.md", "# A");
  fs::create_directories(root / "sub");
  // The destinations are the root itself, a folder that exists, levels that do not exist yet, and
  // spellings with "." and ".." that only turn out to be inside once resolved. Comparing the paths
  // as text would miss the last one, which starts with "site".
  const fs::path cases[] = {root,
                            root / "sub",
                            root / "new/deeper",
                            root / "sub/../new",
                            temp / "notes/./x",
                            temp / "site/../notes/y"};
  for (const auto& destination : cases) {
    auto summary = export_directory(root, destination, no_exclusions);
    ASSERT_FALSE(summary) << destination;
    EXPECT_EQ(summary.error(), "导出目标不能位于源目录内");
  }
  // Through a link to the root, too.
  fs::create_directory_symlink(root, temp / "alias");
  // The path lies outside the root by name, and its last part does not exist. The existing part
  // has to be resolved through the link before the two are compared.
  EXPECT_FALSE(export_directory(root, temp / "alias/z", no_exclusions));
  EXPECT_EQ(files_below(root), (std::set<std::string>{"a.md"}));
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(SiteExport, NamesWhatCannotBeExported) {
  temp.write("plain.txt", "x");
  const struct {
    fs::path root, destination;
    std::string error;
  } cases[] = {
      {temp / "missing", out, "目录不存在：" + (temp / "missing").string()},
      {temp / "plain.txt", out, "不是目录：" + (temp / "plain.txt").string()},
      {root, "", "导出目标为空"},
  };
  // The messages are compared in full because they name the path at fault. Each check has to run
  // before the destination is created, as the last expectation shows.
  for (const auto& c : cases) {
    auto summary = export_directory(c.root, c.destination, no_exclusions);
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error(), c.error);
  }
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(SiteExport, CreatesMissingDestinationLevelsAndResolvesClimbingNames) {
  write("a.md", "# A");
  export_ok();
  ASSERT_TRUE(export_directory(root, temp / "new/two/levels", no_exclusions));
  EXPECT_TRUE(fs::is_regular_file(temp / "new/two/levels/a.html"));
  // The counterpart of the refusals above: this path begins with the root as text but resolves to
  // a folder beside it, so it is allowed.
  ASSERT_TRUE(export_directory(root, root / "../climbed/", no_exclusions));
  EXPECT_TRUE(fs::is_regular_file(temp / "climbed/index.html"));
}

TEST_F(SiteExport, CountsFailedPagesAndMarkdownNamedFoldersAsSkipped) {
  write("a.md", "# A");
  write("a.markdown", "# From markdown");
  write("x.md/inner.md", "# Inner");
  // The link's target does not exist, so the entry is listed as a document but cannot be read.
  fs::create_symlink(root / "gone.md", root / "broken.md");
  testing::LogCapture log("sorvel::export");
  const ExportSummary summary = export_ok();
  // Both a.markdown and a.md count as exported although they share a.html. The two skipped entries
  // are the broken link and the folder x.md, whose inner.md is not exported either.
  EXPECT_EQ(summary.exported, 2u);
  EXPECT_EQ(summary.skipped, 2u);
  // a.md is listed after a.markdown, so its page is the one that stays.
  EXPECT_NE(read_file(out / "a.html").find("<title>A</title>"), std::string::npos);
  EXPECT_FALSE(fs::exists(out / "x.md"));
  EXPECT_FALSE(fs::exists(out / "broken.html"));
  const std::string index = read_file(out / "index.html");
  EXPECT_NE(index.find("<li class=\"index-file-dim\">x.md</li>"), std::string::npos) << index;
  // The index is built from the listing and not from the results. The failed page therefore keeps
  // its link and is one of the three documents counted, while the summary reports two.
  EXPECT_NE(index.find("<a href=\"broken.html\">broken.md</a>"), std::string::npos) << index;
  EXPECT_NE(index.find("共 3 篇文档"), std::string::npos) << index;
  const auto lines = log.lines();
  // Only the broken link is logged; the folder with a Markdown name is skipped without a warning.
  // The size has to be right before lines[0] is read.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].first, spdlog::level::warn);
  EXPECT_TRUE(
      lines[0].second.starts_with("export skipped path=\"" + (root / "broken.md").string() + "\" error=\""))
      << lines[0].second;
}

TEST_F(SiteExport, LeavesHiddenAndExcludedFoldersOutAndSurvivesLinkLoops) {
  write("a.md", "# A");
  write(".hidden/h.md", "# H");
  write(".draft.md", "# D");
  write("node_modules/n.md", "# N");
  write("Node_Modules/kept.md", "# K");
  write("deep/d.md", "# D");
  fs::create_directory_symlink(root, root / "deep/loop");
  // The target is relative to the folder that holds the link, so this leads back to the root, as
  // "loop" does. Following either would list the same tree again without end.
  fs::create_directory_symlink("..", root / "deep/up");
  const ExportSummary summary = export_ok({"node_modules"});
  // The three are a.md, deep/d.md and Node_Modules/kept.md. Exclusion compares names with their
  // case, so "Node_Modules" stays although "node_modules" is excluded.
  EXPECT_EQ(summary.exported, 3u);
  EXPECT_EQ(without_styles(files_below(out)),
            (std::set<std::string>{"a.html", "index.html", "deep/d.html", "Node_Modules/kept.html"}));
  const std::string index = read_file(out / "index.html");
  // The angle brackets tie each search to a complete label, so that a short name such as "up"
  // cannot match inside other text.
  for (const char* absent : {">.hidden<", ">.draft.md<", ">node_modules<", ">n.md<", ">loop<", ">up<"})
    EXPECT_EQ(index.find(absent), std::string::npos) << absent;
}

TEST_F(SiteExport, NeverWritesThroughLinksThatLeaveTheDestination) {
  write("a.md", "# A\n\n![x](../outside/secret.png) [y](../../z.md) [d](/dev/zero)\n");
  write("sub/c.md", "# C");
  const fs::path elsewhere = temp / "elsewhere";
  fs::create_directories(elsewhere);
  temp.write("elsewhere/victim.html", "keep me");
  fs::create_directories(temp / "outside");
  temp.write("outside/secret.png", "PNG");
  fs::create_directories(out);
  // A link where a page folder belongs, and one where a page belongs.
  fs::create_directory_symlink(elsewhere, out / "sub");
  // Here the link stands where the page itself goes. The export replaces the link and leaves the
  // file it points to alone.
  fs::create_symlink(elsewhere / "victim.html", out / "a.html");

  const ExportSummary summary = export_ok();
  EXPECT_EQ(summary.exported, 1u);
  EXPECT_EQ(summary.skipped, 1u);
  EXPECT_EQ(files_below(elsewhere), (std::set<std::string>{"victim.html"}));
  EXPECT_EQ(read_file(elsewhere / "victim.html"), "keep me");
  EXPECT_EQ(files_below(temp / "outside"), (std::set<std::string>{"secret.png"}));
  // An assertion, because reading a.html through a remaining link would show the other file's
  // text.
  ASSERT_FALSE(fs::is_symlink(out / "a.html"));
  const std::string a = read_file(out / "a.html");
  // An image outside the root is still shown, as a copy in the data folder; the device behind the
  // third link gives "#".
  EXPECT_NE(a.find("src=\"_assets/data/"), std::string::npos) << a;
  EXPECT_NE(a.find("href=\"#\">d</a>"), std::string::npos) << a;
}

TEST_F(SiteExport, KeepsWhatWasWrittenWhenTheIndexCannotBeWritten) {
  write("a.md", "# A");
  // A folder under the name of the index makes writing that file fail. The error ends the export,
  // but the pages and shared files written by then stay in place.
  fs::create_directories(out / "index.html");
  auto summary = export_directory(root, out, no_exclusions);
  ASSERT_FALSE(summary);
  EXPECT_TRUE(summary.error().starts_with("写入 index.html 失败：")) << summary.error();
  EXPECT_TRUE(fs::is_regular_file(out / "a.html"));
  EXPECT_TRUE(fs::is_regular_file(out / "_assets/style.css"));
}

TEST_F(SiteExport, StopsWhenTheSharedFilesCannotBeWritten) {
  write("a.md", "# A");
  // `out` is now a regular file, so no folder can be created below it. Unlike a page that fails,
  // this is reported as an error of the whole export and not counted as skipped.
  temp.write("site", "a file where the destination belongs");
  auto summary = export_directory(root, out, no_exclusions);
  ASSERT_FALSE(summary);
  EXPECT_TRUE(summary.error().starts_with("创建 _assets/fonts 失败：")) << summary.error();
  EXPECT_EQ(read_file(out), "a file where the destination belongs");
}

TEST_F(SiteExport, AFullDiskSkipsThePageAndKeepsItsEarlierVersionWhole) {
  testing::ScratchMount disk;
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs privileges";
  // Only the destination moves to the small disk. The sources stay in the temporary directory, so
  // writing them takes none of its space.
  out = disk.path() / "site";
  write("a.md", "# A");
  write("big.md", "# Big\n\n" + std::string(3 << 20, 'x') + "\n");
  export_ok();
  const std::string earlier = read_file(out / "big.html");
  // 3 << 20 is 3 MiB, the length of the filler text alone, so this confirms that the first export
  // wrote the full page.
  ASSERT_GT(earlier.size(), 3u << 20);

  // Leave less room than the next version of the big page needs.
  write("big.md", "# Bigger\n\n" + std::string(3 << 20, 'y') + "\n");
  std::string filler(1 << 20, 'f');
  // Writes 1 MiB files until one no longer fits, with 64 as the upper limit. The flush matters,
  // since a buffered write would not report the full disk in time.
  for (int i = 0; i < 64; ++i) {
    std::ofstream file(disk.path() / ("filler" + std::to_string(i)), std::ios::binary);
    file << filler;
    if (!file.flush()) break;
  }
  // Frees 1 MiB, which is plenty for the small files but not for a new page of over 3 MiB while
  // the old one still takes up its own space.
  fs::remove(disk.path() / "filler0");  // room for the small pages, the index and the style sheet
  const ExportSummary summary = export_ok();
  EXPECT_EQ(summary.exported, 1u);
  EXPECT_EQ(summary.skipped, 1u);
  // The old page must survive byte for byte, so the new text may not be written over it in place.
  // The loop below checks that the failed attempt left no temporary file behind.
  EXPECT_EQ(read_file(out / "big.html"), earlier);
  for (const auto& file : files_below(out)) EXPECT_FALSE(file.ends_with(".tmp")) << file;
}

}  // namespace
}  // namespace sorvel
