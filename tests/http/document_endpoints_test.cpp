// Opening, reading, previewing and serving files through the document endpoints.
#include <gtest/gtest.h>
#include <zlib.h>

#include <thread>

#include "app/current_document.hpp"
#include "document_fixture.hpp"

namespace sorvel::test {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

// The names come in the order in which the answer sent them, because ordered_json keeps it; the
// plain json type would sort them. This is what lets the tests fix the order of the fields.
std::vector<std::string> keys(const ordered_json& object) {
  std::vector<std::string> names;
  for (const auto& [key, value] : object.items()) names.push_back(key);
  return names;
}

std::string gunzip(const std::string& compressed) {
  z_stream zs{};
  // 15 is the largest window, 32 KiB, and adding 16 makes zlib expect a gzip header and trailer,
  // so a bare zlib stream would be refused.
  inflateInit2(&zs, 15 + 16);
  std::string out;
  // zlib declares its input pointer without const by default, but inflate does not write through
  // it.
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  zs.avail_in = static_cast<uInt>(compressed.size());
  int rc = Z_OK;
  // Runs on while inflate reports progress. Data that is cut short ends the loop with another code
  // than Z_STREAM_END, which the check below then reports.
  while (rc == Z_OK) {
    char buffer[16384];
    zs.next_out = reinterpret_cast<Bytef*>(buffer);
    zs.avail_out = sizeof buffer;
    rc = inflate(&zs, Z_NO_FLUSH);
    // avail_out is the room left over, so the difference is what this round produced.
    out.append(buffer, sizeof buffer - zs.avail_out);
  }
  inflateEnd(&zs);
  EXPECT_EQ(rc, Z_STREAM_END);
  return out;
}

TEST_F(DocumentService, NothingIsOpenAtFirst) {
  // A folder without a path opens nothing, so the second target gets the same answer as the first.
  for (const char* target : {"/api/document", "/api/document?folder=/tmp", "/api/source"}) {
    SCOPED_TRACE(target);
    auto reply = get(target);
    EXPECT_EQ(reply.status, 404u);
    EXPECT_EQ(reply.header("content-type"), "application/json");
    EXPECT_EQ(json::parse(reply.body), error("no document open"));
  }
}

TEST_F(DocumentService, OpeningAnswersTheDocumentInfo) {
  fs::create_directory(docs / "sub");
  const auto file = docs.write("sub/notes.md", "# Notes\n\n## Part one\n\ntext\n");
  // The detour through "sub/.." and "./" must be gone from the reported path, which is compared
  // with the plain one below.
  auto info = open_ok(docs / "sub/../sub/./notes.md");
  // A document that decodes without trouble has no "warning" field; the key is left out and not
  // sent empty.
  EXPECT_EQ(keys(info), (std::vector<std::string>{"path", "title", "html", "toc", "modifiedAt", "size",
                                                  "encoding", "version"}));
  EXPECT_EQ(info["path"], file.string());
  EXPECT_EQ(info["title"], "Notes");
  EXPECT_NE(info["html"].get<std::string>().find("<h2"), std::string::npos);
  EXPECT_EQ(info["toc"], ordered_json::parse(R"([{"level":1,"text":"Notes","id":"notes"},
                                                  {"level":2,"text":"Part one","id":"part-one"}])"));
  // The time is a count of milliseconds since the Unix epoch, taken from the file on disk.
  EXPECT_EQ(info["modifiedAt"], unix_millis(*file_modification_time(file)));
  EXPECT_EQ(info["size"], fs::file_size(file));
  EXPECT_EQ(info["encoding"], "UTF-8");
  EXPECT_EQ(info["version"], 1);
  // Without a path: the same document, same version; "folder" plays no part then.
  EXPECT_EQ(body(get("/api/document?folder=/nowhere")), info);
}

TEST_F(DocumentService, AnswersAreCompressedForClientsThatAcceptGzip) {
  std::string text;
  for (int i = 0; i < 40; ++i)
    text += "## Part " + std::to_string(i) + "\n\nSome *text* about part " + std::to_string(i) + ".\n\n";
  const std::string identity = open(docs.write("long.md", text)).body;
  // Guards the test itself: a body this long is well worth compressing, so a case that gets no
  // gzip does so because of its header.
  ASSERT_GT(identity.size(), 2000u);

  struct Case {
    std::string accept_encoding;
    bool gzip;
  };
  // Names match in any letter case, "x-gzip" and "*" count as gzip, and a weight of 0.001 is
  // enough. An explicit "gzip;q=0.000" outweighs the "*" beside it. A weight above 1 or with four
  // decimals is malformed, and the coding then counts as not accepted.
  const Case cases[] = {
      {"gzip", true},           {"deflate, GZip;q=0.5", true},    {"x-gzip", true}, {"*", true},
      {"gzip;q=0.001", true},   {"br;q=1, gzip ; Q=1.000", true}, {"", false},      {"br, deflate", false},
      {"gzip;q=0", false},      {"gzip;q=0.000, *", false},       {"*;q=0", false}, {"gzip;q=2", false},
      {"gzip;q=0.0001", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accept_encoding);
    auto reply = http_request(service.port(), {.target = "/api/document",
                                               .headers = {{"x-sorvel-token", service.token()},
                                                           {"accept-encoding", c.accept_encoding}}});
    ASSERT_EQ(reply.status, 200u);
    // Sent with uncompressed answers too, so that a cache keeps the two forms apart.
    EXPECT_EQ(reply.header("vary"), "accept-encoding");
    EXPECT_EQ(reply.header("content-encoding"), c.gzip ? "gzip" : "");
    EXPECT_EQ(c.gzip ? gunzip(reply.body) : reply.body, identity);
  }

  // A short answer is never worth compressing.
  const std::string short_answer = open(docs.write("short.md", "# Short\n")).body;
  auto reply = http_request(service.port(),
                            {.target = "/api/document",
                             .headers = {{"x-sorvel-token", service.token()}, {"accept-encoding", "gzip"}}});
  EXPECT_EQ(reply.header("content-encoding"), "");
  EXPECT_EQ(reply.body, short_answer);
}

TEST_F(DocumentService, DecodingWarningIsPartOfTheInfo) {
  // The suffix makes a std::string that keeps the NUL bytes. The mark FF FE and three characters
  // of two bytes each make 8 bytes, and the size below counts these, not the decoded text.
  const auto file = docs.write("wide.md", "\xFF\xFE#\0 \0A\0"s);
  auto info = open_ok(file);
  EXPECT_EQ(info["encoding"], "UTF-16LE");
  EXPECT_EQ(info["warning"], "file is not valid UTF-8, decoded as UTF-16LE");
  // Index 7 comes right after "encoding", the place that "version" has in an answer without a
  // warning.
  EXPECT_EQ(keys(info).at(7), "warning");
  EXPECT_EQ(info["size"], 8);
}

TEST_F(DocumentService, AnchorIsAcceptedAndFolderIsRemembered) {
  fs::create_directory(docs / "shown");
  const auto inside = docs.write("shown/in.md", "x");
  const auto outside = docs.write("out.md", "y");
  const std::string folder = percent_encode((docs / "shown").string());
  EXPECT_EQ(
      get("/api/document?path=" + percent_encode(inside.string()) + "&anchor=sec-2&folder=" + folder).status,
      200u);
  EXPECT_EQ(get("/api/document?path=" + percent_encode(outside.string()) + "&folder=" + folder).status, 200u);
  // The lambda returns a copy of the list, so the checks below do not depend on access to the
  // shared history.
  const auto recent = service.state().history.with([](History& h) { return h.recent; });
  // Two files were opened with the same folder, yet one entry remains: it names the last file,
  // even though that one lies outside the folder.
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(recent[0].path, outside.string());
  EXPECT_EQ(recent[0].folder, (docs / "shown").string());
}

TEST_F(DocumentService, LoadFailuresAreMapped) {
  fs::create_directory(docs / "folder");
  // The link exists but its target does not, so it has to be answered like a missing file, under
  // the link's own name.
  fs::create_symlink(docs / "gone.md", docs / "dangling.md");
  struct Case {
    std::string target;
    unsigned status;
    std::string error;
  };
  // The folder is reported without the trailing "/.", so messages show the cleaned path. "%00" is
  // decoded before it is checked, and the NUL it yields is refused with 400 instead of cutting the
  // path down to "a".
  const Case cases[] = {
      {"/api/document?path=" + percent_encode((docs / "folder/.").string()), 400,
       "not a file: " + (docs / "folder").string()},
      {"/api/document?path=" + percent_encode((docs / "missing.md").string()), 404,
       "file does not exist: " + (docs / "missing.md").string()},
      {"/api/document?path=" + percent_encode((docs / "dangling.md").string()), 404,
       "file does not exist: " + (docs / "dangling.md").string()},
      {"/api/document?path=a%00b.md", 400, "the path contains a NUL character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    auto reply = get(c.target);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(json::parse(reply.body), error(c.error));
  }
  // Two values for one parameter are an error; neither of them is picked.
  EXPECT_EQ(get("/api/document?path=a.md&path=b.md").status, 400u);
  EXPECT_EQ(get("/api/document").status, 404u);  // nothing got opened on the way
}

TEST_F(DocumentService, SourceIsTheDecodedText) {
  // The three bytes in front are the UTF-8 byte order mark. It is dropped from the source text,
  // while the encoding is still plain "UTF-8".
  const auto file = docs.write("bom.md", "\xEF\xBB\xBF# Title\n");
  const auto info = open_ok(file);
  auto reply = get("/api/source");
  ASSERT_EQ(reply.status, 200u);
  const auto source = body(reply);
  EXPECT_EQ(keys(source), (std::vector<std::string>{"path", "source", "encoding", "modifiedAt"}));
  EXPECT_EQ(source["path"], file.string());
  EXPECT_EQ(source["source"], "# Title\n");
  EXPECT_EQ(source["encoding"], "UTF-8");
  EXPECT_EQ(source["modifiedAt"], info["modifiedAt"]);
}

// The preview follows the kind of the open document, so the heading "# A" is tried in three
// states: with nothing open, with Markdown open and with a Python file open. Only Markdown turns
// it into a heading with a table of contents.
TEST_F(DocumentService, PreviewRendersLikeTheCurrentDocumentWithoutChangingIt) {
  auto plain = post("/api/preview", {{"content", "# A <b>"}});
  ASSERT_EQ(plain.status, 200u);
  EXPECT_EQ(keys(body(plain)), (std::vector<std::string>{"html", "toc"}));
  EXPECT_EQ(body(plain)["toc"], ordered_json::array());
  // With nothing open the content is shown as text: the tag is escaped and the number sign makes
  // no heading.
  EXPECT_NE(body(plain)["html"].get<std::string>().find("&lt;b&gt;"), std::string::npos);
  EXPECT_EQ(body(plain)["html"].get<std::string>().find("<h1"), std::string::npos);

  const auto info = open_ok(docs.write("doc.md", "# Doc\n"));
  auto markdown = post("/api/preview", {{"content", "# A"}});
  ASSERT_EQ(markdown.status, 200u);
  EXPECT_EQ(body(markdown)["toc"], ordered_json::parse(R"([{"level":1,"text":"A","id":"a"}])"));
  // The same version as before shows that rendering a preview did not replace or reload the open
  // document.
  EXPECT_EQ(body(get("/api/document"))["version"], info["version"]);

  open_ok(docs.write("main.py", "print(1)\n"));
  auto source = post("/api/preview", {{"content", "# A"}});
  EXPECT_EQ(body(source)["toc"], ordered_json::array());
  EXPECT_EQ(body(source)["html"].get<std::string>().find("<h1"), std::string::npos);

  // A well-formed body without the "content" field is answered with 422.
  EXPECT_EQ(post("/api/preview", {{"text", "# A"}}).status, 422u);
}

TEST_F(DocumentService, AssetsAreServedByPath) {
  fs::create_directory(docs / "img");
  // Line breaks, NUL bytes and a byte above 127 show that the file arrives unchanged, without any
  // decoding as text.
  const std::string png = "\x89PNG\r\n\x1a\n\0\0binary"s;
  // The extension is in capitals on purpose: the content type must be found whatever the letter
  // case.
  const auto image = docs.write("img/pic.PNG", png);
  auto reply = get("/api/assets?path=" + percent_encode(image.string()));
  ASSERT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.body, png);
  EXPECT_EQ(reply.header("content-type"), "image/png");
  EXPECT_EQ(reply.header("x-content-type-options"), "");

  auto unknown = get("/api/assets?path=" + percent_encode(docs.write("data.zzz", "z").string()));
  EXPECT_EQ(unknown.header("content-type"), "application/octet-stream");

  struct Case {
    std::string path;
    std::string error;
  };
  // The message repeats the path as the request gave it, here a relative one. A folder is a 404
  // for assets, while the document endpoint answers 400 for it.
  const Case failures[] = {
      {"img/missing.png", "asset not found: img/missing.png"},
      {(docs / "img").string(), "not a file"},
  };
  for (const Case& c : failures) {
    auto missing = get("/api/assets?path=" + percent_encode(c.path));
    EXPECT_EQ(missing.status, 404u);
    EXPECT_EQ(json::parse(missing.body), error(c.error));
  }
  EXPECT_EQ(get("/api/assets").status, 400u);
  EXPECT_EQ(http_get(service.port(), "/api/assets?path=" + percent_encode(image.string())).status, 401u);
}

}  // namespace
}  // namespace sorvel::test
