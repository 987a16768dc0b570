// The page's address carries the token: no answer of the service lets a browser send it to another
// server, and a local page opened from a document cannot use the service's origin.
#include <gtest/gtest.h>

#include <chrono>

#include "support/http_client.hpp"
#include "support/service_process.hpp"
#include "unit/temp_dir.hpp"
#include "util/text.hpp"

namespace sorvel {
namespace {

using namespace std::chrono_literals;

// GoogleTest builds a new fixture object for every test, so a test starts with its own service
// process and an empty folder, and no test sees what another one wrote or opened.
class AddressExposure : public ::testing::Test {
 protected:
  test::HeadlessService service;
  testing::TempDir files;

  // Leaving the token out is how the cases reach both the answers that need none, such as the page
  // itself, and the 401 of the API.
  test::HttpReply request(const std::string& method, const std::string& target, bool with_token = true) {
    test::HttpRequest request{.method = method, .target = target};
    if (with_token) request.headers.emplace_back("x-sorvel-token", service.token());
    return test::http_request(service.port(), request);
  }
  // The path is an absolute one inside the temporary folder, encoded so that it survives as a
  // single query value.
  std::string asset(const std::string& name) {
    return "/api/assets?path=" + percent_encode((files / name).string());
  }
};

TEST_F(AddressExposure, EveryAnswerAsksForNoReferrer) {
  // The file has to exist before the loop, because its case expects status 200 and not the answer
  // for a missing asset.
  files.write("picture.png", "\x89PNG");
  struct Case {
    std::string method, target;
    bool with_token;
    unsigned status;
  } cases[] = {
      {"GET", "/", false, 200},
      {"GET", "/assets/app.js", false, 200},
      {"GET", "/assets/nope.js", false, 404},
      {"GET", "/api/config", true, 200},
      {"GET", "/api/config", false, 401},
      {"GET", "/api/document", true, 404},
      {"GET", "/nowhere", true, 404},
      {"POST", "/api/document", true, 405},
      {"GET", asset("picture.png"), true, 200},
  };
  // The status is checked along with the header, so a case cannot pass on the header of some other
  // answer than the one it names.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    const auto reply = request(c.method, c.target, c.with_token);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.header("referrer-policy"), "no-referrer");
  }
  // The event stream's head and a refused request too.
  const std::string events = test::raw_exchange(
      service.port(),
      "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\nx-sorvel-token: " + service.token() + "\r\n\r\n", 500ms);
  // The line breaks on both sides pin a complete header line: a longer name that ends the same way
  // or a value with more after it would not match. The time limit of 500 ms is there because an
  // event stream stays open.
  EXPECT_NE(events.find("\r\nreferrer-policy: no-referrer\r\n"), std::string::npos) << events.substr(0, 200);
  const std::string refused = test::raw_exchange(service.port(), "GET / HTTP/9.9\r\n\r\n");
  EXPECT_NE(refused.find("\r\nreferrer-policy: no-referrer\r\n"), std::string::npos)
      << refused.substr(0, 200);
}

TEST_F(AddressExposure, LocalPagesAreSandboxedAndOtherFilesAreNot) {
  // The literals join into one string that is compared whole, so the order of the directives and
  // the spaces between them count.
  const std::string policy =
      "sandbox; default-src 'none'; img-src 'self' data: https:; style-src 'self' 'unsafe-inline'; "
      "font-src 'self' data:";
  const std::pair<std::string, std::string> cases[] = {
      {"page.html", policy}, {"page.htm", policy}, {"drawing.svg", policy}, {"page.xhtml", policy},
      {"data.xml", policy},  {"photo.png", ""},    {"notes.txt", ""},       {"style.css", ""},
  };
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    // All names get the same markup with a script in it, so a difference in policy can come from
    // the name alone: photo.png holds HTML here and still expects no policy.
    files.write(name, "<html><script>parent.marker = 1</script></html>");
    const auto reply = request("GET", asset(name));
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.header("content-security-policy"), expected);
  }
}

}  // namespace
}  // namespace sorvel
