/*
 * Writes files with chosen bytes into a TempDir, loads them with load_document and checks the
 * decoded text, the metadata and the errors. One table covers contents and encodings, another
 * covers paths that cannot be loaded, with the error kind and the message shown for each. The
 * remaining tests deal with canonical paths, modification times and missing read permission.
 */
#include "file/load_document.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>

#include <string>

#include "temp_dir.hpp"
#include "util/siphash.hpp"

namespace sorvel {
namespace {

using namespace std::string_literals;
using testing::TempDir;
namespace fs = std::filesystem;

// bytes goes to disk and content is the text expected back; size and hash are checked against
// bytes, not content.
struct FileCase {
  const char* name;
  std::string bytes;
  std::string content;
  std::string_view encoding;
  std::optional<std::string> warning;
};

TEST(LoadDocument, DecodesAndDescribesFiles) {
  // The s suffix keeps NUL bytes, at which a plain C string would end. In h\xE9llo the byte E9 and
  // the first l form one GB18030 character, so a single l remains; a lone E9 has no second byte
  // and becomes U+FFFD. The first UTF-16 literal is split because \xFE directly followed by a
  // would read as one longer escape.
  const FileCase cases[] = {
      {"empty.md", ""s, ""s, "UTF-8", std::nullopt},
      {"e9.md", "\xE9"s, "\xEF\xBF\xBD"s, "GB18030",
       "decoded as GB18030 with replacement characters (file may be corrupted)"},
      {"latin1.md", "h\xE9llo"s, "h\xE9\x96\x98lo"s, "GB18030",
       "file is not valid UTF-8, decoded as GB18030"},
      {"utf16.md",
       "\xFF\xFE"
       "a\0"s,
       "a"s, "UTF-16LE", "file is not valid UTF-8, decoded as UTF-16LE"},
      {"utf16le.md", "a\0b\0"s, "ab"s, "UTF-16LE", "file is not valid UTF-8, decoded as UTF-16LE"},
      {"utf16be.md", "\0a\0b"s, "ab"s, "UTF-16BE", "file is not valid UTF-8, decoded as UTF-16BE"},
      {"bom.md", "\xEF\xBB\xBF# Hi\n"s, "# Hi\n"s, "UTF-8", std::nullopt},
  };
  TempDir dir;
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write(c.name, c.bytes);
    auto doc = load_document(dir / c.name);
    ASSERT_TRUE(doc.has_value()) << doc.error().display();
    EXPECT_EQ(doc->path, dir / c.name);
    EXPECT_EQ(doc->content, c.content);
    EXPECT_EQ(doc->encoding, c.encoding);
    EXPECT_EQ(doc->warning, c.warning);
    EXPECT_EQ(doc->size, c.bytes.size());  // a removed mark still counts
    EXPECT_EQ(doc->content_hash, content_hash(c.bytes));
  }
}

TEST(LoadDocument, ResolvesTheCanonicalPath) {
  TempDir dir;
  fs::create_directory(dir / "sub");
  dir.write("sub/a.md", "x");
  fs::create_symlink(dir / "sub/a.md", dir / "link.md");
  for (const fs::path& requested : {dir / "link.md", dir / "sub/../sub/./a.md"}) {
    auto doc = load_document(requested);
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(doc->path, dir / "sub/a.md");
  }
}

TEST(LoadDocument, KeepsSubSecondModificationTime) {
  TempDir dir;
  const auto file = dir.write("t.md", "x");
  // The first element is the access time and the second the modification time, so only the
  // fraction 987654321 may show up in the result.
  const timespec times[2] = {{1700000000, 123456789}, {1700000000, 987654321}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  auto doc = load_document(file);
  ASSERT_TRUE(doc.has_value());
  using namespace std::chrono;
  EXPECT_EQ(duration_cast<nanoseconds>(doc->modified.time_since_epoch()).count(), 1700000000987654321LL);
  // The fraction is cut, not rounded: 987.654321 milliseconds give 987.
  EXPECT_EQ(unix_millis(doc->modified), 1700000000987ULL);
  // A time before 1970 gives 0 instead of wrapping round in the unsigned result.
  EXPECT_EQ(unix_millis(system_clock::time_point(-milliseconds(5))), 0u);
  EXPECT_EQ(file_modification_time(file).value(), doc->modified);
}

TEST(LoadDocument, ReportsWhyAPathCannotBeLoaded) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "missing.md", dir / "dangling.md");
  // Each link points at the other, so resolving either fails with a system error that is neither a
  // missing path nor a wrong file type.
  fs::create_symlink(dir / "loop2", dir / "loop1");
  fs::create_symlink(dir / "loop1", dir / "loop2");
  ::mkfifo((dir / "pipe").c_str(), 0600);
  struct Case {
    fs::path path;
    LoadError::Kind kind;
    std::string display;
  };
  // not_a_file names the resolved path, so folder/../folder is reported as folder, while
  // path_not_found names the path as requested: dangling.md, not its target. The pipe has to be
  // refused by its type, since opening one for reading can block until a writer comes.
  const Case cases[] = {
      {dir / "folder", LoadError::Kind::not_a_file, "path is not a file: " + (dir / "folder").string()},
      {dir / "folder/../folder", LoadError::Kind::not_a_file,
       "path is not a file: " + (dir / "folder").string()},
      {dir / "pipe", LoadError::Kind::not_a_file, "path is not a file: " + (dir / "pipe").string()},
      {dir / "dangling.md", LoadError::Kind::path_not_found,
       "path does not exist: " + (dir / "dangling.md").string()},
      {dir / "nope/x.md", LoadError::Kind::path_not_found,
       "path does not exist: " + (dir / "nope/x.md").string()},
      {dir / "loop1", LoadError::Kind::io, "Too many levels of symbolic links"},
      {fs::path("a\0b.md"s), LoadError::Kind::invalid_path,
       "invalid path: the path contains a NUL character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto doc = load_document(c.path);
    ASSERT_FALSE(doc.has_value());
    EXPECT_EQ(doc.error().kind, c.kind);
    EXPECT_EQ(doc.error().display(), c.display);
  }
}

TEST(LoadDocument, UnreadableFileIsAnIoError) {
  // Root is not bound by the permission bits, so the load would succeed.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads everything";
  TempDir dir;
  const auto file = dir.write("secret.md", "x");
  fs::permissions(file, fs::perms::none);
  auto doc = load_document(file);
  ASSERT_FALSE(doc.has_value());
  EXPECT_EQ(doc.error().kind, LoadError::Kind::io);
  EXPECT_EQ(doc.error().display(), "Permission denied");
}

}  // namespace
}  // namespace sorvel
