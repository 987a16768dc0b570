// The service core on a real socket: routing, the guard, argument extraction, error mapping and
// the embedded page files.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <future>
#include <thread>

#include "server/embedded_files.hpp"
#include "server/extract.hpp"
#include "server/json_response.hpp"
#include "server/routes/routes.hpp"
#include "server/service_error.hpp"
#include "support/http_client.hpp"
#include "support/in_process_service.hpp"
#include "util/text.hpp"

namespace sorvel::server {
namespace {

using test::http_get;
using test::http_request;
using test::HttpRequest;

// Sends real requests over a socket to an in-process service whose router is the real table plus
// three test routes. Each test builds its own service, so port and token belong to that test
// alone. The echo route drives the JSON extractor, the query route drives the query parser, and
// the message route turns any text into a service error. The guard tests use the query route,
// which answers 200 as soon as the guard lets a request through. The embedded files and their
// decompression counter are shared by the whole process, so tests can affect each other there.
struct Echo {
  std::string name;
  std::optional<bool> flag;
  // A missing name or a value of the wrong type ends as a 422 reply, while a missing flag is
  // accepted and stays empty. Unknown members such as "extra" are ignored.
  static Echo from_json(const nlohmann::json& j) {
    return {required_field<std::string>(j, "name"), optional_field<bool>(j, "flag")};
  }
};

// The real route table plus a few routes that exercise the extractors and the error mapping.
Router routes_under_test() {
  Router router = build_router();
  router.add(Method::post, "/api/test/echo", [](Request& request, AppState&) {
    auto body = json_body<Echo>(request);
    if (!body) return body.error();
    // A missing flag is echoed as false, so the reply has the same keys either way.
    return ok_response({{"name", body->name}, {"flag", body->flag.value_or(false)}});
  });
  router.add(Method::get, "/api/test/query", [](Request& request, AppState&) {
    // The listed keys are the ones this route watches for repeats: a second "path" gives 400,
    // while an unlisted key may appear twice.
    auto query = Query::parse(request, {"path", "anchor"});
    if (!query) return query.error();
    return json_response(nlohmann::json{{"path", query->get("path").value_or("<none>")}});
  });
  router.add(Method::get, "/api/test/message", [](Request& request, AppState&) {
    auto query = Query::parse(request, {"text"});
    if (!query) return query.error();
    // The text alone travels into the error, so the status in the reply can depend on nothing but
    // its wording.
    return error_response(ServiceError::message(query->get("text").value_or("")));
  });
  return router;
}

class ServerCore : public ::testing::Test {
 protected:
  test::InProcessService service{routes_under_test()};
  std::uint16_t port() { return service.port(); }
  const std::string& token() { return service.token(); }

  // An empty host asks the client to send no Host header at all, which is a case of its own for
  // the guard.
  unsigned status_with_host(const std::string& host, const std::string& target) {
    HttpRequest request{.target = target, .with_host = !host.empty()};
    if (!host.empty()) request.headers.emplace_back("host", host);
    return http_request(port(), request).status;
  }
};

TEST_F(ServerCore, GuardChecksTheHost) {
  // The right token is in every request here, so a refusal can only come from the host check.
  const std::string target = "/api/test/query?token=" + token();
  const std::string p = std::to_string(port());
  // The match is exact, not by prefix and not ignoring case: "127.0.0.1.evil" and "LOCALHOST" are
  // refused. The IPv4 address passes without a port, but "[::1]" passes only with one.
  struct Case {
    std::string host;
    unsigned status;
  } cases[] = {
      {"localhost:" + p, 200}, {"127.0.0.1", 200},        {"[::1]:" + p, 200},      {"LOCALHOST:" + p, 403},
      {"[::1]", 403},          {"example.com:" + p, 403}, {"127.0.0.1.evil", 403}, {"", 403},
  };
  for (const auto& c : cases) EXPECT_EQ(status_with_host(c.host, target), c.status) << "host " << c.host;
  auto refused = http_request(port(), {.target = target, .headers = {{"host", "evil"}}});
  EXPECT_EQ(refused.body, "forbidden host");
  EXPECT_EQ(refused.header("content-type"), "text/plain; charset=utf-8");
}

TEST_F(ServerCore, GuardChecksTheToken) {
  std::string encoded;  // every character percent-encoded
  // Each character becomes a percent sign and two hex digits, for example 'a' becomes %61. The
  // cast keeps a byte above 0x7F from being formatted as a negative number.
  for (char c : token()) encoded += fmt::format("%{:02X}", static_cast<unsigned char>(c));
  // The round brackets matter: they make 32 zeros, whereas braces would make a string of the two
  // characters 32 and '0'.
  const std::string good = token(), bad(32, '0');
  struct Case {
    std::string query;
    std::string header;  // empty: none
    unsigned status;
  } cases[] = {
      {"token=" + good, "", 200},
      {"a=1&token=" + good + "&b", "", 200},
      {"token=" + encoded, "", 200},
      {"", good, 200},
      {"token=" + good, bad, 200},  // a wrong header still lets a right query token pass
      {"", "", 401},
      {"token=" + bad, "", 401},
      {"token=" + bad + "&token=" + good, "", 401},  // only the first token piece counts
      {"token&token=" + good, "", 401},
      {"Token=" + good, "", 401},
      {"tok%65n=" + good, "", 401},  // the name is not decoded
      {"token=" + good.substr(1), "", 401},
  };
  for (const auto& c : cases) {
    // With no query the question mark is left out as well, so the header cases send a bare path.
    HttpRequest request{.target = "/api/test/query" + (c.query.empty() ? "" : "?" + c.query)};
    if (!c.header.empty()) request.headers.emplace_back("x-sorvel-token", c.header);
    auto reply = http_request(port(), request);
    EXPECT_EQ(reply.status, c.status) << c.query << " / " << c.header;
    if (c.status == 401) {
      EXPECT_EQ(reply.body, "invalid or missing token");
    }
  }
}

// None of these requests carries a token, so a 405 or 404 in place of 401 shows that the route is
// looked up first.
TEST_F(ServerCore, RoutingRefusalsComeBeforeTheGuard) {
  EXPECT_EQ(http_request(port(), {.method = "POST", .target = "/api/test/query"}).status, 405u);
  EXPECT_EQ(http_request(port(), {.method = "DELETE", .target = "/"}).status, 405u);
  auto missing = http_get(port(), "/api/nothing");
  EXPECT_EQ(missing.status, 404u);
  EXPECT_EQ(missing.body, "");
  EXPECT_EQ(http_get(port(), "/api/test/query/").status, 404u);  // no trailing-slash variant
  EXPECT_EQ(http_get(port(), "/assets/").status, 404u);
}

TEST_F(ServerCore, JsonBodyExtraction) {
  // The token is always sent, so what varies is the content type and the body. An empty type
  // leaves the header out.
  auto post = [&](const std::string& type, const std::string& body) {
    HttpRequest request{.method = "POST", .target = "/api/test/echo", .body = body};
    if (!type.empty()) request.headers.emplace_back("content-type", type);
    request.headers.emplace_back("x-sorvel-token", token());
    return http_request(port(), request);
  };
  auto ok = post("application/json", R"({"name":"a","flag":true,"extra":1})");
  EXPECT_EQ(ok.status, 200u);
  EXPECT_EQ(ok.body, R"({"flag":true,"name":"a","ok":true})");  // alphabetical keys
  // A parameter after the media type does not spoil the match.
  EXPECT_EQ(post("application/json; charset=utf-8", R"({"name":"a"})").status, 200u);
  // The three statuses tell the stages apart: 415 for the content type, 400 for text that is not
  // JSON (cut short, or holding the byte 0xFF, which UTF-8 never uses), and 422 for valid JSON of
  // the wrong shape.
  struct Case {
    std::string type, body;
    unsigned status;
  } cases[] = {
      {"", R"({"name":"a"})", 415},
      {"text/plain", R"({"name":"a"})", 415},
      {"application/json", R"({"name":)", 400},
      {"application/json", "\"\xff\"", 400},
      {"application/json", R"({"name":1})", 422},
      {"application/json", R"({"flag":true})", 422},
      {"application/json", R"({"name":"a","flag":"yes"})", 422},
      {"application/json", R"([1,2])", 422},
  };
  for (const auto& c : cases) {
    auto reply = post(c.type, c.body);
    EXPECT_EQ(reply.status, c.status) << c.type << " " << c.body;
    EXPECT_FALSE(reply.body.empty());
    // Extractor refusals are plain text, unlike service errors, which answer with a JSON object.
    EXPECT_EQ(reply.header("content-type"), "text/plain; charset=utf-8");
  }
}

TEST_F(ServerCore, QueryExtraction) {
  auto get = [&](const std::string& query) { return http_get(port(), "/api/test/query?" + query, token()); };
  // Both encodings are undone: the plus becomes a space and %2F becomes a slash.
  EXPECT_EQ(get("path=a+b%2Fc").body, R"({"path":"a b/c"})");
  EXPECT_EQ(get("other=1&other=2").body, R"({"path":"<none>"})");
  // %FF decodes to a byte that is not valid UTF-8. It comes back as the replacement character
  // U+FFFD, so the JSON reply stays valid.
  EXPECT_EQ(get("path=%FF").body, "{\"path\":\"\xEF\xBF\xBD\"}");
  EXPECT_EQ(get("path=a&path=b").status, 400u);
}

TEST_F(ServerCore, BodiesOverTwoMebibytesAreRefusedUnread) {
  // 3 << 20 is 3,145,728 bytes against a limit of 2,097,152. The body is not JSON either, so 413
  // instead of 400 shows that size is judged before parsing.
  HttpRequest request{.method = "POST", .target = "/api/test/echo", .body = std::string(3 << 20, 'x')};
  request.headers.emplace_back("content-type", "application/json");
  request.headers.emplace_back("x-sorvel-token", token());
  EXPECT_EQ(http_request(port(), request).status, 413u);
  // Exactly the limit is read and handed on.
  request.body = R"({"name":")" + std::string(2 * 1024 * 1024 - 11, 'a') + R"("})";
  ASSERT_EQ(request.body.size(), 2u * 1024 * 1024);
  EXPECT_EQ(http_request(port(), request).status, 200u);
  // A chunked body that grows past the limit is cut off too.
  std::string chunked = "POST /api/test/echo HTTP/1.1\r\nHost: 127.0.0.1\r\nx-sorvel-token: " + token() +
                        "\r\ncontent-type: application/json\r\ntransfer-encoding: chunked\r\n\r\n";
  std::string chunk(1 << 20, ' ');
  // Chunk sizes are written in hex, here 100000 for 1 MiB. No total length is announced, so the
  // excess shows only when the third chunk arrives.
  for (int i = 0; i < 3; ++i) chunked += fmt::format("{:x}\r\n", chunk.size()) + chunk + "\r\n";
  chunked += "0\r\n\r\n";
  EXPECT_TRUE(test::raw_exchange(port(), chunked).starts_with("HTTP/1.1 413"));
}

TEST_F(ServerCore, MessagesMapToStatuses) {
  // Known wordings give 400 and everything else gives 500. The last entry differs from the first
  // in its capital letter, so rewording a message can change its status.
  struct Case {
    std::string text;
    unsigned status;
  } cases[] = {
      {"path is outside the opened folder: /x", 400}, {"invalid name: a/b", 400},
      {"already exists: a.md", 400},                  {"not a folder: /x", 400},
      {"no folder opened", 400},                      {"no parent: /", 400},
      {"no file name: /", 400},                       {"unsupported extension: x", 400},
      {"failed to join paths", 500},                  {"Path is outside", 500},
  };
  for (const auto& c : cases) {
    auto reply = http_get(port(), "/api/test/message?text=" + percent_encode(c.text), token());
    EXPECT_EQ(reply.status, c.status) << c.text;
    EXPECT_EQ(nlohmann::json::parse(reply.body), (nlohmann::json{{"error", c.text}}));
    EXPECT_EQ(reply.header("content-type"), "application/json");
  }
}

TEST_F(ServerCore, PageCarriesVersionAndPolicy) {
  // The page itself is served without a token.
  auto page = http_get(port(), "/");
  EXPECT_EQ(page.status, 200u);
  EXPECT_EQ(page.header("content-type"), "text/html");
  // The version takes the place of the placeholder when the page is served, so this literal must
  // change with the version.
  EXPECT_NE(page.body.find(R"(content="0.1.1")"), std::string::npos);
  EXPECT_EQ(page.body.find("{{SORVEL_VERSION}}"), std::string::npos);
  // The policy is compared as a whole, so reordering its directives fails the test too.
  EXPECT_EQ(page.header("content-security-policy"),
            "default-src 'self'; img-src 'self' data: https:; style-src 'self' 'unsafe-inline'; "
            "script-src 'self'; connect-src 'self'; font-src 'self' data:; base-uri 'none'");
  EXPECT_EQ(page.header("x-content-type-options"), "nosniff");
  EXPECT_EQ(page.header("cache-control"), "");
  EXPECT_EQ(page.header("etag"), "");

  auto script = http_get(port(), "/assets/app.js");
  EXPECT_EQ(script.header("content-type"), "text/javascript");
  EXPECT_EQ(script.header("x-content-type-options"), "nosniff");
  EXPECT_EQ(script.header("content-security-policy"), "");

  auto missing = http_get(port(), "/assets/nothing.js");
  // Unlike an unknown API path, whose 404 has an empty body, a missing asset answers with an
  // explanation.
  EXPECT_EQ(missing.status, 404u);
  EXPECT_TRUE(missing.body.starts_with("frontend not built \xE2\x80\x94 ")) << missing.body;
  // %5C is a backslash, so the decoded name is "..\index.html"; it must not lead to the page.
  EXPECT_EQ(http_get(port(), "/assets/..%5Cindex.html").status, 404u);
}

TEST_F(ServerCore, EveryEmbeddedFileIsServedWithItsType) {
  const auto entries = embedded_assets().entries();
  // The total here and the font count below must follow the set of embedded files.
  ASSERT_EQ(entries.size(), 66u);
  // The lookup uses at(), which throws for an extension that is not listed, so a new file type
  // needs an entry here.
  std::map<std::string, std::string> expected_types = {
      {"html", "text/html"}, {"css", "text/css"},   {"js", "text/javascript"},          {"svg", "image/svg+xml"},
      {"ttf", "font/ttf"},   {"woff2", "font/woff2"}, {"woff", "application/font-woff"},
  };
  int fonts = 0;
  for (const auto& entry : entries) {
    std::string name(entry.name);
    std::string target = name == "index.html" ? "/" : "/" + name;
    auto reply = http_get(port(), target);
    ASSERT_EQ(reply.status, 200u) << name;
    std::string ext = name.substr(name.rfind('.') + 1);
    EXPECT_EQ(reply.header("content-type"), expected_types.at(ext)) << name;
    // The page is left out because filling in its version changes its length.
    if (name != "index.html") {
      EXPECT_EQ(reply.body.size(), entry.size) << name;
    }
    fonts += name.starts_with("assets/KaTeX_");
  }
  EXPECT_EQ(fonts, 60);
}

TEST_F(ServerCore, ConcurrentFirstRequestsDecompressOnce) {
  // The counter is read first because earlier tests may already have raised it.
  const std::size_t before = embedded_assets().decompressions();
  std::vector<std::future<unsigned>> replies;
  // The async policy gives every request its own thread. Without it the calls could be deferred
  // until get() and run one after another.
  for (int i = 0; i < 16; ++i)
    replies.push_back(std::async(std::launch::async, [&] { return http_get(port(), "/assets/mermaid.js").status; }));
  // Waiting for all sixteen replies comes before the counter is read again, so no decompression
  // can still be under way.
  for (auto& r : replies) EXPECT_EQ(r.get(), 200u);
  // Once at most: an earlier test in the same process may already have asked for the file.
  EXPECT_LE(embedded_assets().decompressions(), before + 1);
}

}  // namespace
}  // namespace sorvel::server
