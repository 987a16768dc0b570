// Where exported pages land, how they link to each other, and how the service's URLs in rendered
// HTML become links that work on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "export/export_paths.hpp"
#include "export/linked_files.hpp"
#include "export/service_links.hpp"
#include "temp_dir.hpp"
#include "util/text.hpp"

namespace sorvel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The path is normalised first, then taken relative to the source root and given .html in place of
// its last extension. So "/src/notes/../../etc/passwd.md" becomes "/etc/passwd.md", which is
// outside the root and lands at "/out/etc/passwd.html". The root is compared by whole path
// components, which is why "/src/notesextra" does not count as inside "/src/notes". A name without
// an extension, including one that only starts with a dot, gets .html appended.
TEST(OutputPathFor, MirrorsTheSourceTreeAndNeverLeavesTheDestination) {
  const ExportContext context{.source_root = "/src/notes", .destination_root = "/out"};
  const struct {
    const char* source;
    const char* page;
  } cases[] = {
      {"/src/notes/guide/setup.md", "/out/guide/setup.html"},
      {"/src/notes/notes.markdown", "/out/notes.html"},
      {"/src/notes/a.b.mdown", "/out/a.b.html"},
      {"/src/notes/README", "/out/README.html"},
      {"/src/notes/.profile", "/out/.profile.html"},
      {"/src/notes/trailing.", "/out/trailing.html"},
      {"/src/notes/文档 #1.md", "/out/文档 #1.html"},
      {"/src/notes/sub/../x.md", "/out/x.html"},
      // Outside the root: the whole path, below the destination rather than in its own place.
      {"/elsewhere/x.md", "/out/elsewhere/x.html"},
      {"/src/notesextra/y.md", "/out/src/notesextra/y.html"},
      {"/src/notes/../../etc/passwd.md", "/out/etc/passwd.html"},
      {"../../escape.md", "/out/escape.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(output_path_for(context, c.source), fs::path(c.page)) << c.source;
}

// The first argument is a folder and the second a file. The result takes one ".." for each folder
// level below the common ancestor, so "/out/a/b" to "/out/_assets/…" climbs twice. "/out/ab" and
// "/out/a" share letters but not a component, so they have only "/out" in common. A trailing slash
// adds no level. Encoding leaves the slashes but covers "#", which a browser would otherwise read
// as the start of a fragment.
TEST(RelativeUrl, ClimbsOutOfTheFolderThenDownToTheFileEncoded) {
  const struct {
    const char* from;
    const char* to;
    const char* url;
  } cases[] = {
      {"/out/guide", "/out/intro.html", "../intro.html"},
      {"/out", "/out/_assets/style.css", "_assets/style.css"},
      {"/out/a/b", "/out/_assets/data/0123abcd/x.png", "../../_assets/data/0123abcd/x.png"},
      {"/out/ab", "/out/a/x.html", "../a/x.html"},
      {"/out/a/", "/out/b.html", "../b.html"},
      {"/out/guide", "/out/guide/a b#1.html", "a%20b%231.html"},
      {"/out", "/out/中文.html", "%E4%B8%AD%E6%96%87.html"},
      {"/out", "/out", "."},
      {"/out/a", "/out", ".."},
  };
  for (const auto& c : cases) EXPECT_EQ(relative_url(c.from, c.to), c.url) << c.from << " -> " << c.to;
}

TEST(CopiedFileLocation, HashesThePathAndKeepsAFileNameEveryFileSystemTakes) {
  // Known values of the 32-bit FNV-1a hash; the empty string returns the starting value untouched.
  // Changing the hash would move the copies to other folders.
  EXPECT_EQ(fnv1a_32(""), 0x811c9dc5u);
  EXPECT_EQ(fnv1a_32("a"), 0xe40c292cu);
  EXPECT_EQ(fnv1a_32("foobar"), 0xbf9cf968u);
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"/img/logo.png", "logo.png"},
      {"/img/a:b?.png", "a_b_.png"},
      {"/img/q\"*<>|\\.txt", "q______.txt"},
      {"/img/图 1.png", "图 1.png"},
      {"/", "file"},
      {"/img/..", "file"},
  };
  for (const auto& c : cases) {
    const std::string location = copied_file_location(c.path);
    // Lengths are in bytes on both sides, so a name with multi-byte characters compares correctly.
    // This is an assertion because substr(22) below throws on a string that is too short.
    ASSERT_EQ(location.size(), std::string("_assets/data/01234567/").size() + std::strlen(c.name))
        << location;
    EXPECT_TRUE(location.starts_with("_assets/data/")) << location;
    // "_assets/data/" is 13 characters long, eight hash digits follow, and a slash makes 22, where
    // the file name starts. Characters that some file systems reject each become one underscore,
    // and a path with no usable last component is named "file".
    EXPECT_EQ(location.substr(13, 8).find_first_not_of("0123456789abcdef"), std::string::npos) << location;
    EXPECT_EQ(location.substr(22), c.name) << c.path;
  }
  // The hash covers the whole path, not just the name, so equal names from different folders do
  // not collide here.
  EXPECT_NE(copied_file_location("/a/logo.png"), copied_file_location("/b/logo.png"));
}

// Drives rewrite_service_urls against real files. Members initialise in declaration order: root
// and out are built from temp, and context from both, so that order has to stay.
class ServiceLinks : public ::testing::Test {
 protected:
  TempDir temp;
  fs::path root = temp / "src";
  fs::path out = temp / "out";
  // Carries state between calls: copied_files remembers what has already been copied, so several
  // rewrites in one test behave like several pages of one export.
  ExportContext context{.source_root = root, .destination_root = out};

  void SetUp() override {
    fs::create_directories(root / "img");
    fs::create_directories(root / "guide");
    fs::create_directories(out);
    temp.write("src/img/a b.png", "PNG");
    temp.write("src/img/logo.png", "LOGO");
    temp.write("src/intro.md", "# Intro");
    temp.write("outside.md", "# Outside");
  }

  // Uses EXPECT because ASSERT cannot return from a function with a result. The message is
  // streamed only on failure, so error() is not asked of a success.
  std::string rewrite(const std::string& html, const fs::path& page_folder) {
    auto rewritten = rewrite_service_urls(context, html, page_folder);
    EXPECT_TRUE(rewritten) << rewritten.error();
    return rewritten.value_or("");
  }
  std::string encoded(const fs::path& path) { return percent_encode(path.string()); }
  // Where a copy of `path` lands, as linked from the page folder "guide".
  std::string copy_url(const fs::path& path) {
    // A single "../" is enough because "guide" lies directly below the destination. The hash
    // depends on the temporary directory's path, so the expected link is computed rather than
    // written out.
    return "../" + percent_encode(copied_file_location(path.string()));
  }
};

// A document inside the root is linked by name alone: guide/setup.md is never created, yet its
// link becomes setup.html. A document outside the root has no page and is copied like an asset. An
// empty path, a missing asset or a folder turns into "#", and an address without "?path=" or with
// another endpoint stays as it is.
TEST_F(ServiceLinks, DocumentsBecomePagesFilesBecomeCopiesTheRestStays) {
  const struct {
    std::string html;
    std::string expected;
  } cases[] = {
      {"<a href=\"/api/document?path=" + encoded(root / "intro.md") + "\">", "<a href=\"../intro.html\">"},
      {"<a href=\"/api/document?path=" + encoded(root / "intro.md") + "&amp;anchor=%E5%AE%89%E8%A3%85\">",
       "<a href=\"../intro.html#%E5%AE%89%E8%A3%85\">"},
      {"<a href=\"/api/document?path=" + encoded(root / "guide/setup.md") + "&amp;anchor=a-b\">x</a>",
       "<a href=\"setup.html#a-b\">x</a>"},
      {"<a href=\"/api/document?path=\">", "<a href=\"#\">"},
      {"<a href=\"/api/document?path=" + encoded(temp / "outside.md") + "\">",
       "<a href=\"" + copy_url(temp / "outside.md") + "\">"},
      {"<img src=\"/api/assets?path=" + encoded(root / "img/a b.png") + "\" alt=\"\">",
       "<img src=\"" + copy_url(root / "img/a b.png") + "\" alt=\"\">"},
      {"<img src=\"/api/assets?path=" + encoded(root / "img/missing.png") + "\">", "<img src=\"#\">"},
      {"<a href=\"/api/assets?path=" + encoded(root / "img") + "\">", "<a href=\"#\">"},
      {"<a href='/api/assets?path=" + encoded(root / "img/logo.png") + "'>",
       "<a href='" + copy_url(root / "img/logo.png") + "'>"},
      // Written as text, in code, the prefix is rewritten as well, up to the next "<" or space.
      {"<code>/api/assets?path=" + encoded(root / "img/logo.png") + "</code>",
       "<code>" + copy_url(root / "img/logo.png") + "</code>"},
      {"see /api/assets?path=" + encoded(root / "img/logo.png") + " here",
       "see " + copy_url(root / "img/logo.png") + " here"},
      {"<a href=\"/api/tree?path=/x\">/api/</a> /api/document",
       "<a href=\"/api/tree?path=/x\">/api/</a> /api/document"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(rewrite(c.html, out / "guide"), c.expected) << c.html;
}

TEST_F(ServiceLinks, EachLinkedFileIsCopiedOnceIntoItsOwnFolder) {
  const std::string image = "<img src=\"/api/assets?path=" + encoded(root / "img/logo.png") + "\">";
  // The same address twice on one page must give the same link twice.
  EXPECT_EQ(rewrite(image + image, out / "guide"), "<img src=\"" + copy_url(root / "img/logo.png") +
                                                       "\"><img src=\"" + copy_url(root / "img/logo.png") +
                                                       "\">");
  const fs::path copy = out / copied_file_location((root / "img/logo.png").string());
  EXPECT_EQ(testing::read_file(copy), "LOGO");

  // Once copied, a later page links the same copy even though the source has gone meanwhile.
  fs::remove(root / "img/logo.png");
  // The lookup in copied_files has to come before the check of the source, or this link would turn
  // into "#" as for a missing file. The page now sits in the destination itself, so the link has
  // no "../".
  EXPECT_EQ(rewrite(image, out),
            "<img src=\"" + percent_encode(copied_file_location((root / "img/logo.png").string())) + "\">");
  EXPECT_EQ(context.copied_files.size(), 1u);

  // Two files of one name in different folders keep apart.
  temp.write("src/guide/logo.png", "OTHER");
  rewrite("<img src=\"/api/assets?path=" + encoded(root / "guide/logo.png") + "\">", out);
  EXPECT_EQ(testing::read_file(out / copied_file_location((root / "guide/logo.png").string())), "OTHER");
  EXPECT_EQ(testing::read_file(copy), "LOGO");
}

TEST_F(ServiceLinks, OnlyRegularFilesAreCopiedAndNothingLandsOutsideTheDestination) {
  // A pipe without a writer would block a reader, and /dev/zero never ends, so the file type has
  // to be checked before anything is read. The "%2E%2E" row decodes to "..", which makes it the
  // root folder and so not a file.
  ASSERT_EQ(::mkfifo((root / "pipe.png").c_str(), 0644), 0);
  const struct {
    std::string path;
    std::string expected;
  } cases[] = {
      {"/dev/zero", "#"},
      {encoded(root / "pipe.png"), "#"},
      {encoded(root / "img") + "/%2E%2E", "#"},
      // Climbing names are resolved first: the copy lands under the destination's data folder.
      {encoded(root / "guide/../../outside.md"),
       percent_encode(copied_file_location((temp / "outside.md").string()))},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rewrite("<img src=\"/api/assets?path=" + c.path + "\">", out),
              "<img src=\"" + c.expected + "\">")
        << c.path;
  std::vector<std::string> outside;
  for (const auto& entry : fs::directory_iterator(temp.path()))
    outside.push_back(entry.path().filename().string());
  // Directory iteration has no defined order. The exact list shows that no row left a file next to
  // the destination.
  std::sort(outside.begin(), outside.end());
  EXPECT_EQ(outside, (std::vector<std::string>{"out", "outside.md", "src"}));
}

TEST_F(ServiceLinks, AFolderForACopyThatCannotBeMadeFailsThePage) {
  temp.write("out/_assets", "a file where the folder belongs");
  // Called directly because the rewrite helper expects success. A bad source costs only one link,
  // while a destination that cannot take the copy makes the whole page fail.
  auto rewritten = rewrite_service_urls(
      context, "<img src=\"/api/assets?path=" + encoded(root / "img/logo.png") + "\">", out);
  ASSERT_FALSE(rewritten);
  // Only the fixed parts of the message are compared, since the reason at its end comes from the
  // system.
  EXPECT_TRUE(rewritten.error().starts_with("创建 " + (out / "_assets/data").string())) << rewritten.error();
  EXPECT_NE(rewritten.error().find(" 失败："), std::string::npos);
}

}  // namespace
}  // namespace sorvel
