/*
 * Checks what render_markdown makes of link and image destinations. With a base folder, local
 * paths become /api/document or /api/assets URLs carrying a token; web addresses and fragments
 * stay, and script URLs are emptied. The LinkRewriting fixture supplies real files for this, while
 * the plain tests cover rendering without a base and call has_url_scheme and resolve_link_path
 * directly.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "markdown/destination.hpp"
#include "markdown/render.hpp"
#include "temp_dir.hpp"
#include "util/text.hpp"

namespace sorvel {
namespace {

namespace fs = std::filesystem;

// A document folder /<tmp>/d/docs holding a.md, with real files around it.
class LinkRewriting : public ::testing::Test {
 protected:
  // Runs before each test on a new fixture object, so every test has its own folder. alias.md
  // links to guide/Setup.md, which is why the URL expected for it names Setup.md.
  void SetUp() override {
    fs::create_directories(dir_ / "d/docs/guide");
    fs::create_directories(dir_ / "d/docs/img");
    dir_.write("d/docs/guide/Setup.md", "# Setup\n");
    dir_.write("d/README.MD", "# Readme\n");
    dir_.write("d/docs/img/a b.png", "png");
    fs::create_symlink(dir_ / "d/docs/guide/Setup.md", dir_ / "d/docs/alias.md");
  }

  // Passing std::nullopt as the token gives URLs without a token parameter.
  std::string link(std::string_view markdown, std::optional<std::string_view> token = "t0k") {
    return render_markdown(markdown, docs(), token).html;
  }
  fs::path docs() const { return dir_ / "d/docs"; }
  std::string root() const { return (dir_ / "d").string(); }

  testing::TempDir dir_;
};

TEST_F(LinkRewriting, LocalDestinationsBecomeServiceUrls) {
  // Goes into the expected URLs unchanged, so the temporary path must hold no character that would
  // be percent-encoded.
  const std::string r = root();
  // The .md ending counts in any case, so README.MD is a document. Only a document's "#" starts an
  // anchor: in file.pdf#page=2 it belongs to the file name and becomes %23. A written %20 is taken
  // as part of the name, so its percent sign is encoded again, giving %2520. C:\x.md counts as
  // having a scheme and is not resolved. Targets that do not exist are rewritten all the same.
  const std::pair<std::string, std::string> cases[] = {
      {"[l](guide/Setup.md#安装)", "<a href=\"/api/document?path=" + r +
                                       "/docs/guide/Setup.md&amp;anchor=%E5%AE%89%E8%A3%85&amp;token=t0k\">"},
      {"![i](<img/a b.png>)", "<img src=\"/api/assets?path=" + r + "/docs/img/a%20b.png&amp;token=t0k\""},
      {"[up](../README.MD)", "<a href=\"/api/document?path=" + r + "/README.MD&amp;token=t0k\">"},
      {"[empty anchor](guide/Setup.md#)",
       "<a href=\"/api/document?path=" + r + "/docs/guide/Setup.md&amp;anchor=&amp;token=t0k\">"},
      {"[pdf](file.pdf#page=2)",
       "<a href=\"/api/assets?path=" + r + "/docs/file.pdf%23page%3D2&amp;token=t0k\">"},
      {"[missing](gone/x.md)", "<a href=\"/api/document?path=" + r + "/docs/gone/x.md&amp;token=t0k\">"},
      {"[escaped](my%20notes.md)",
       "<a href=\"/api/document?path=" + r + "/docs/my%2520notes.md&amp;token=t0k\">"},
      {"[link](alias.md)", "<a href=\"/api/document?path=" + r + "/docs/guide/Setup.md&amp;token=t0k\">"},
      {"[abs](" + r + "/docs/./guide/../guide/Setup.md)",
       "<a href=\"/api/document?path=" + r + "/docs/guide/Setup.md&amp;token=t0k\">"},
      {"[section](#intro)", "<a href=\"#intro\">"},
      {"[web](https://example.com/a.md)", "<a href=\"https://example.com/a.md\">"},
      {"<me@example.com>", "<a href=\"mailto:me@example.com\">"},
      {"<https://x.y/z>", "<a href=\"https://x.y/z\">"},
      {"[drive](C:\\x.md)", "<a href=\"C:%5Cx.md\">"},
      {"[script](javascript:alert(1))", "<a href=\"\">"},
      {"[script](JavaScript:alert(1))", "<a href=\"\">"},
      {"[script](<&#9;javascript:alert(1)>)", "<a href=\"\">"},
      {"![data](data:text/html;base64,AAAA)", "<img src=\"\""},
      {"![png](data:image/png;base64,AAAA)", "<img src=\"data:image/png;base64,AAAA\""},
      // a link to a data: URL goes, as an href in raw HTML does; written any way a link can be
      {"[data](data:text/plain,hi)", "<a href=\"\">"},
      {"[data](DATA:image/png;base64,AAAA)", "<a href=\"\">"},
      {"[data](<&#9;data:text/plain,hi>)", "<a href=\"\">"},
      {"[data](&#100;ata:text/plain,hi)", "<a href=\"\">"},
      {"<data:text/plain,hi>", "<a href=\"\">data:text/plain,hi</a>"},
      {"[data][d]\n\n[d]: data:text/plain,hi", "<a href=\"\">"},
      {"[![png](data:image/png;base64,AAAA)](data:image/png;base64,AAAA)",
       "<a href=\"\"><img src=\"data:image/png;base64,AAAA\""},
      {"![png][p]\n\n[p]: data:image/png;base64,AAAA", "<img src=\"data:image/png;base64,AAAA\""},
      {"[web](https://h/data:x)", "<a href=\"https://h/data:x\">"},
  };
  for (const auto& [markdown, expected] : cases) {
    // Searches for a fragment, because the rows hold only the opening tag or its beginning and not
    // the text and attributes after it.
    EXPECT_NE(link(markdown).find(expected), std::string::npos) << markdown << "\n" << link(markdown);
  }
}

TEST_F(LinkRewriting, TokenIsPercentEncodedAndOptional) {
  // A space becomes %20 and a plus %2B, since a bare plus in a query may be read as a space; the
  // slash may stay.
  EXPECT_NE(link("[l](guide/Setup.md)", "a b+/c").find("&amp;token=a%20b%2B/c\""), std::string::npos);
  const std::string exported = link("[l](guide/Setup.md) ![i](<img/a b.png>)", std::nullopt);
  // Compares the whole paragraph, so a token parameter left anywhere would show.
  EXPECT_EQ(exported, "<p><a href=\"/api/document?path=" + root() +
                          "/docs/guide/Setup.md\">l</a> <img src=\"" + "/api/assets?path=" + root() +
                          "/docs/img/a%20b.png\" alt=\"i\" /></p>\n");
}

TEST_F(LinkRewriting, HeadingContentIsRewrittenToo) {
  // The anchor see-guide-i is made from the link's text and the image's alt text, not from their
  // rewritten URLs.
  const RenderedMarkdown r = render_markdown("# See [guide](guide/Setup.md) ![i](x.png)\n", docs(), "t");
  EXPECT_EQ(r.html, "<h1 id=\"see-guide-i\">See <a href=\"/api/document?path=" + root() +
                        "/docs/guide/Setup.md&amp;token=t\">guide</a> <img src=\"/api/assets?path=" + root() +
                        "/docs/x.png&amp;token=t\" alt=\"i\" /></h1>\n");
}

TEST(LinkWithoutBase, StaysAsWritten) {
  // Without a base, local paths stay as written even though a token is given. Script URLs and data
  // links are still emptied, and a data image is kept.
  const std::pair<const char*, const char*> cases[] = {
      {"[n](notes.md)", "<p><a href=\"notes.md\">n</a></p>\n"},
      {"![i](img/a.png)", "<p><img src=\"img/a.png\" alt=\"i\" /></p>\n"},
      {"[s](javascript:alert(1))", "<p><a href=\"\">s</a></p>\n"},
      {"[s](<&#9;javascript:alert(1)>)", "<p><a href=\"\">s</a></p>\n"},
      {"[d](data:text/plain,hi)", "<p><a href=\"\">d</a></p>\n"},
      {"![d](data:image/png;base64,AAAA)", "<p><img src=\"data:image/png;base64,AAAA\" alt=\"d\" /></p>\n"},
  };
  for (const auto& [markdown, html] : cases) {
    EXPECT_EQ(render_markdown(markdown, std::nullopt, "tok").html, html) << markdown;
  }
}

TEST(HasUrlScheme, Table) {
  // A scheme starts with an ASCII letter and goes on with letters, digits, plus, minus or dot up
  // to the colon. A slash before the colon, as in dir/a:b, makes it a path, while a drive letter
  // passes as a scheme.
  const std::pair<const char*, bool> cases[] = {
      {"https://x", true}, {"mailto:a@b", true}, {"data:image/png", true},
      {"C:\\x", true},     {"a+b-c.d:x", true},  {":x", false},
      {"1a:x", false},     {"a b:x", false},     {"notes.md", false},
      {"dir/a:b", false},  {"", false},          {"é:x", false},
  };
  for (const auto& [d, expected] : cases) EXPECT_EQ(has_url_scheme(d), expected) << d;
}

TEST(ResolveLinkPath, Rules) {
  testing::TempDir dir;
  // A relative path has nothing to be resolved against without a base.
  EXPECT_EQ(resolve_link_path(std::nullopt, "a.md"), std::nullopt);
  // Looks like a scheme, so it comes back unchanged instead of being joined to the folder.
  EXPECT_EQ(resolve_link_path(dir.path(), "C:x"), "C:x");
  // An absolute path ignores the base, and /nowhere cancels against ".." although it does not
  // exist.
  EXPECT_EQ(resolve_link_path(dir.path(), "/nowhere/../x/./y.md"), "/x/y.md");
  EXPECT_EQ(resolve_link_path(dir.path(), "sub/../a.md"), (dir.path() / "a.md").string());
}

}  // namespace
}  // namespace sorvel
