// The desktop shell's decisions that need no display: page messages, navigation, menu actions,
// the scripts run in the page, export names and the paths the desktop hands over.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shell/export_names.hpp"
#include "shell/export_readiness.hpp"
#include "shell/folder_export_message.hpp"
#include "shell/menu_actions.hpp"
#include "shell/navigation_policy.hpp"
#include "shell/open_targets.hpp"
#include "shell/page_message.hpp"
#include "shell/page_scripts.hpp"

namespace sorvel::shell {
namespace {

// A readable name for what a message asks, so that the table below states it directly.
std::string describe(const PageRequest& request) {
  if (std::holds_alternative<IgnoredMessage>(request)) return "ignored";
  if (auto* dirty = std::get_if<SetPageDirty>(&request)) return dirty->dirty ? "dirty" : "clean";
  const auto& event = std::get<ShellEvent>(request);
  if (std::holds_alternative<ShowOpenPanel>(event)) return "open panel";
  if (std::holds_alternative<ShowOpenFolderPanel>(event)) return "open folder panel";
  if (std::holds_alternative<CloseWindow>(event)) return "close window";
  if (auto* e = std::get_if<ExportRequested>(&event))
    return "export " + e->format + "|" + e->name + "|" + e->html;
  if (auto* e = std::get_if<ExportDirRequested>(&event)) {
    std::string text = "export dir " + e->root;
    for (const auto& name : e->exclude) text += "|" + name;
    return text;
  }
  return "other event";
}

TEST(ShellPageMessages, EachMessageAsksForItsEffect) {
  const std::pair<const char*, const char*> cases[] = {
      {"open", "open panel"},
      {"open-folder", "open folder panel"},
      {"dirty", "dirty"},
      {"clean", "clean"},
      {"close-window", "close window"},
      // Sent JSON-encoded, with its quotes, it still counts; stray quotes too.
      {R"("clean")", "clean"},
      {R"(""dirty")", "dirty"},
      {"Open", "ignored"},
      {" open", "ignored"},
      {"open-folders", "ignored"},
      {"", "ignored"},
      {R"(")", "ignored"},
      {R"({"type":"export","format":"pdf","name":"笔记","html":"<p>x</p>"})", "export pdf|笔记|<p>x</p>"},
      {R"({"type":"export"})", "export ||"},
      {R"({"type":"export-dir","root":"/a","exclude":["node_modules","dist"]})",
       "export dir /a|node_modules|dist"},
      {R"({"type":"export-dir"})", "export dir "},
      // Members not in the record are ignored.
      {R"({"type":"export","format":"png","extra":[1,2]})", "export png||"},
      // No type, an unknown type, broken JSON, or members of the wrong kind: ignored.
      {R"({"format":"pdf"})", "ignored"},
      {R"({"type":"print"})", "ignored"},
      {R"({"type":5})", "ignored"},
      {R"({"type":"export","format":)", "ignored"},
      {R"({"type":"export","html":7})", "ignored"},
      {R"({"type":"export","name":null})", "ignored"},
      {R"({"type":"export-dir","root":"/a","exclude":"node_modules"})", "ignored"},
      {R"({"type":"export-dir","root":"/a","exclude":["x",3]})", "ignored"},
      {R"(["export"])", "ignored"},
  };
  for (const auto& [message, expected] : cases)
    EXPECT_EQ(describe(parse_page_message(message)), expected) << message;
}

TEST(ShellNavigation, OnlyTheServicesOwnPagesLoad) {
  const std::string origin = "http://127.0.0.1:8080";
  const std::pair<const char*, Navigation> cases[] = {
      {"http://127.0.0.1:8080", Navigation::allow},
      {"http://127.0.0.1:8080/", Navigation::allow},
      {"http://127.0.0.1:8080/?token=abc&file=%E4%B8%AD.md", Navigation::allow},
      {"http://127.0.0.1:8080/#heading", Navigation::allow},
      {"#heading", Navigation::allow},
      {"about:blank", Navigation::allow},
      {"", Navigation::deny},
      {"https://example.com/page", Navigation::open_in_browser},
      {"http://example.com/", Navigation::open_in_browser},
      // Another port, or the same text followed by more host, is somebody else's page.
      {"http://127.0.0.1:80800/", Navigation::open_in_browser},
      {"http://127.0.0.1:8080@evil.example/", Navigation::open_in_browser},
      {"http://127.0.0.1:8080.evil.example/", Navigation::open_in_browser},
      {"https://127.0.0.1:8080/", Navigation::open_in_browser},
      {"mailto:someone@example.com", Navigation::deny},
      {"file:///etc/passwd", Navigation::deny},
      {"javascript:alert(1)", Navigation::deny},
      {"data:text/html,<p>x</p>", Navigation::deny},
      {"about:srcdoc", Navigation::deny},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(navigation_policy(url, origin), expected) << url;
}

TEST(ShellMenu, ItemsWhosePageActionIsNotTheirIdAndThoseHandledNatively) {
  const std::pair<const char*, std::optional<std::string_view>> cases[] = {
      {"file-save", "save"},
      {"file-recent", "recent"},
      {"file-close", "file-close"},  // closes the file in the page, not the window natively
      {"view-filetree", "toggle-filetree"},
      {"view-toc", "toggle-toc"},
      {"help-shortcuts", "help"},
      {"about", "about"},
      {"file-open", std::nullopt},
      {"file-open-folder", std::nullopt},
      {"app-quit", std::nullopt},
      {"file-export", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [id, expected] : cases) EXPECT_EQ(menu_action_for(id), expected) << id;
}

TEST(ShellScripts, CallThePageOnlyWhenItDefinedTheFunction) {
  EXPECT_EQ(menu_action_script("toggle-toc"),
            "window.__sorvelMenuAction && window.__sorvelMenuAction('toggle-toc');");
  EXPECT_EQ(native_close_script(), "window.__sorvelNativeClose && window.__sorvelNativeClose();");
  EXPECT_EQ(
      export_done_script(true, "/tmp/笔记.html", "已导出 /tmp/笔记.html"),
      R"(window.__sorvelExportDone && window.__sorvelExportDone({"message":"已导出 /tmp/笔记.html","ok":true,"path":"/tmp/笔记.html"});)");
}

TEST(ShellScripts, ExportResultIsJsonWhateverTheTexts) {
  const std::string prefix = "window.__sorvelExportDone && window.__sorvelExportDone(";
  const struct {
    bool ok;
    std::optional<std::string> path;
    std::string message;
  } cases[] = {
      {false, std::nullopt, "导出失败：Permission denied"},
      {true, "/a/\"quoted\" \\ name\n.html", "line\nbreak </script> '单引号'"},
      {true, std::string("/a/\xff\xfe.html"), "invalid path"},
  };
  for (const auto& c : cases) {
    std::string script = export_done_script(c.ok, c.path, c.message);
    ASSERT_TRUE(script.starts_with(prefix) && script.ends_with(");")) << script;
    auto json = nlohmann::json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 2));
    EXPECT_EQ(json.dump(),
              nlohmann::json::object(
                  {{"message", c.message},
                   {"ok", c.ok},
                   {"path", c.path && c.path->find('\xff') == std::string::npos ? nlohmann::json(*c.path)
                                                                                : nlohmann::json(nullptr)}})
                  .dump());
    // Members in the order message, ok, path.
    EXPECT_LT(script.find("\"message\""), script.find("\"ok\""));
    EXPECT_LT(script.find("\"ok\""), script.find("\"path\""));
  }
}

TEST(ShellExportNames, ProposedNameKeepsAMatchingExtensionOnly) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"notes", "pdf", "notes.pdf"},         {"notes.pdf", "pdf", "notes.pdf"},
      {"notes.PDF", "pdf", "notes.PDF.pdf"}, {"notes", "png", "notes.png"},
      {"notes", "html", "notes.html"},       {"notes", "docx", "notes.html"},
      {"notes", "PDF", "notes.html"},        {"", "html", ".html"},
      {"笔记 v2", "png", "笔记 v2.png"},
  };
  for (const auto& [name, format, expected] : cases)
    EXPECT_EQ(proposed_export_name(name, format), expected) << name << " " << format;
}

TEST(ShellExportNames, WrittenFileCarriesTheFormatsExtension) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"/d/report.PDF", "pdf", "/d/report.PDF"}, {"/d/report.txt", "pdf", "/d/report.pdf"},
      {"/d/report", "pdf", "/d/report.pdf"},     {"/d/report.tar.gz", "pdf", "/d/report.tar.pdf"},
      {"/d/.pdf", "pdf", "/d/.pdf.pdf"},         {"/d/page.HTML", "html", "/d/page.HTML"},
      {"/d/page.htm", "html", "/d/page.html"},   {"/d/page.", "html", "/d/page.html"},
      {"/d/", "html", "/d/untitled.html"},       {"/d/\xff.txt", "png", "/d/untitled.png"},
  };
  for (const auto& [path, format, expected] : cases)
    EXPECT_EQ(ensure_extension(path, format), expected) << path << " " << format;
}

TEST(ShellExportReadiness, ScriptCarriesFormatAndPathAsJsonLiterals) {
  const std::string prefix =
      "<script>(function(){function n(){try{var h=Math.max(document.documentElement.scrollHeight,"
      "document.body?document.body.scrollHeight:0);window.ipc.postMessage(JSON.stringify({type:'export-ready',format:";
  const std::string suffix =
      ",height:h}))}catch(e){}}if(document.readyState==='complete')n();else "
      "window.addEventListener('load',n,{once:true});})();</script>";
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"pdf", "/d/报告.pdf", R"("pdf",path:"/d/报告.pdf")"},
      {"png", "/d/a\"b\\c\n.png", R"("png",path:"/d/a\"b\\c\n.png")"},
      {"png", "/d/\xff.png", R"("png",path:"")"},
      {"\xfe", "/d/x", R"("pdf",path:"/d/x")"},
  };
  for (const auto& [format, path, middle] : cases)
    EXPECT_EQ(readiness_script(format, path), prefix + middle + suffix) << path;
}

TEST(ShellExportReadiness, ScriptGoesBeforeTheLastBodyEndOrAtTheEnd) {
  const std::tuple<const char*, const char*> cases[] = {
      {"<html><body><p>x</p></body></html>\n", "<html><body><p>x</p>S</body></html>\n"},
      {"<body>a</body>b</body>c", "<body>a</body>bS</body>c"},
      {"<p>no end tag</p>", "<p>no end tag</p>S"},
      {"", "S"},
  };
  for (const auto& [html, expected] : cases) EXPECT_EQ(with_readiness_script(html, "S"), expected) << html;
}

TEST(ShellExportReadiness, OnlyACompleteReadinessMessageCounts) {
  auto parsed = [](std::string_view text) {
    auto ready = parse_ready_message(text);
    return ready ? ready->format + "|" + ready->path + "|" + std::to_string(ready->height) : "ignored";
  };
  const std::pair<const char*, const char*> cases[] = {
      {R"({"type":"export-ready","format":"pdf","path":"/d/a.pdf","height":2000})", "pdf|/d/a.pdf|2000"},
      {R"({"type":"export-ready","format":"png","path":"/d/a.png"})", "png|/d/a.png|0"},
      {R"(["export-ready","png","/d/a.png",12])", "png|/d/a.png|12"},
      {R"({"type":"export-ready","format":"pdf","path":""})", "ignored"},
      {R"({"type":"export-ready","format":"pdf"})", "ignored"},
      {R"({"type":"export-ready","path":"/d/a.pdf"})", "ignored"},
      {R"({"type":"ready","format":"pdf","path":"/d/a.pdf"})", "ignored"},
      {R"({"format":"pdf","path":"/d/a.pdf"})", "ignored"},
      {R"({"type":"export-ready","format":"pdf","path":"/d/a.pdf","height":-1})", "ignored"},
      {R"({"type":"export-ready","format":"pdf","path":"/d/a.pdf","height":4294967296})", "ignored"},
      {R"( {"type":"export-ready","format":"pdf","path":"/d/a.pdf"})", "pdf|/d/a.pdf|0"},
      {"export-ready", "ignored"},
      {"", "ignored"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parsed(text), expected) << text;
}

TEST(ShellFolderExport, MessageNamesSkippedPagesOnlyWhenThereAreSome) {
  const std::pair<std::expected<ExportSummary, std::string>, std::string> cases[] = {
      {ExportSummary{7, 0}, "目录导出完成：7 篇文档"},
      {ExportSummary{5, 2}, "目录导出完成：5 篇成功、2 篇跳过"},
      {ExportSummary{0, 0}, "目录导出完成：0 篇文档"},
      {ExportSummary{12345678901, 1}, "目录导出完成：12345678901 篇成功、1 篇跳过"},
      {std::unexpected("导出目标不能位于源目录内"), "目录导出失败：导出目标不能位于源目录内"},
  };
  for (const auto& [result, expected] : cases) EXPECT_EQ(folder_export_message(result), expected);
}

TEST(ShellOpenTargets, DesktopAddressesBecomeLocalPaths) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"notes.md", "notes.md"},
      {"/home/a/笔记.md", "/home/a/笔记.md"},
      {"dir/with:colon.md", "dir/with:colon.md"},
      {"file:///Users/a/b%20c.md", "/Users/a/b c.md"},
      {"file://localhost/tmp/%E7%AC%94%E8%AE%B0.md", "/tmp/笔记.md"},
      {"FILE:///tmp/x.md", "/tmp/x.md"},
      {"file:///tmp/a+b.md", "/tmp/a+b.md"},
      {"file:///tmp/x.md#top", "/tmp/x.md"},
      {"file://otherhost/x", std::nullopt},
      {"file:///tmp/a%00b.md", std::nullopt},
      {"https://example.com/x.md", std::nullopt},
      {"smb://server/share/x.md", std::nullopt},
  };
  for (const auto& [target, expected] : cases) EXPECT_EQ(open_target_path(target), expected) << target;
}

}  // namespace
}  // namespace sorvel::shell
