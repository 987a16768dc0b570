// Requests whose framing is broken or ambiguous end in a refusal or a closed connection for that
// client alone: the service stays up, and no body is ever read as a second request.
#include <gtest/gtest.h>

#include <chrono>

#include "support/http_client.hpp"
#include "support/service_process.hpp"

namespace sorvel {
namespace {

using namespace std::chrono_literals;

// Counts status lines by "HTTP/1.1 " with its trailing space. A request line has a line end after
// the version, so an echoed request would not be counted.
std::size_t count_answers(const std::string& received) {
  std::size_t count = 0;
  for (auto at = received.find("HTTP/1.1 "); at != std::string::npos; at = received.find("HTTP/1.1 ", at + 1))
    ++count;
  return count;
}

TEST(RequestFraming, BrokenOrAmbiguousRequestsAreRefusedAndTheServiceGoesOn) {
  // One service takes all the cases in turn, so damage done by one of them shows in the requests
  // that follow.
  test::HeadlessService service;
  const std::string host = "Host: 127.0.0.1:" + std::to_string(service.port()) + "\r\n";
  // Served if a body is wrongly taken for a request of its own.
  const std::string smuggled = "GET /assets/icon.svg HTTP/1.1\r\n" + host + "\r\n";
  // The length of `smuggled` as a Content-Length value. Read by length, the body covers exactly
  // that text; read by another rule, the same bytes could be taken for a second request.
  const std::string body_as_request = std::to_string(smuggled.size());
  // Each case gives its framing more than one reading, an unsupported coding, a malformed size or
  // too much trailer. The two cases with doubled Host fields carry a valid token, so their refusal
  // has to come from the repeated field.
  struct Case {
    std::string name, request;
  } cases[] = {
      {"trailer field larger than a head may be",
       "GET / HTTP/1.1\r\n" + host +
           "Transfer-Encoding: chunked\r\n\r\n0\r\nX-Long: " + std::string(70000, 'a') + "\r\n\r\n"},
      {"many trailer fields", "GET / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n0\r\n" +
                                  [] {
                                    std::string fields;
                                    // Every field is tiny, from 8 bytes for "X-0: v" with its line
                                    // end to 12 for "X-19999: v", but together they come to about
                                    // 229 kB. This tests the total and the number of fields, where
                                    // the case before tests a single huge one.
                                    for (int i = 0; i < 20000; ++i)
                                      fields += "X-" + std::to_string(i) + ": v\r\n";
                                    return fields;
                                  }() +
                                  "\r\n"},
      {"unknown coding", "GET / HTTP/1.1\r\n" + host + "Transfer-Encoding: xchunked\r\n\r\n" + smuggled},
      {"identity", "GET / HTTP/1.1\r\n" + host + "Transfer-Encoding: identity\r\n\r\n" + smuggled},
      {"gzip", "GET / HTTP/1.1\r\n" + host + "Transfer-Encoding: gzip\r\n\r\n" + smuggled},
      {"deflate", "GET / HTTP/1.1\r\n" + host + "Transfer-Encoding: deflate\r\n\r\n" + smuggled},
      {"chunked then identity",
       "GET / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked, identity\r\n\r\n" + smuggled},
      {"gzip then chunked",
       "POST / HTTP/1.1\r\n" + host + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n" + smuggled},
      {"codings in two fields", "POST / HTTP/1.1\r\n" + host +
                                    "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" +
                                    smuggled},
      {"length and chunked", "POST / HTTP/1.1\r\n" + host + "Content-Length: " + body_as_request +
                                 "\r\nTransfer-Encoding: chunked\r\n\r\n" + smuggled},
      {"chunked and length", "POST / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\nContent-Length: " +
                                 body_as_request + "\r\n\r\n0\r\n\r\n" + smuggled},
      {"unknown coding and length", "POST / HTTP/1.1\r\n" + host +
                                        "Transfer-Encoding: xchunked\r\nContent-Length: " + body_as_request +
                                        "\r\n\r\n" + smuggled},
      {"two hosts, ours first", "GET /api/config HTTP/1.1\r\n" + host +
                                    "Host: evil.example\r\nx-sorvel-token: " + service.token() + "\r\n\r\n"},
      {"two hosts, both ours",
       "GET /api/config HTTP/1.1\r\n" + host + host + "x-sorvel-token: " + service.token() + "\r\n\r\n"},
      {"bad chunk size",
       "GET / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\nzz\r\n\r\n" + smuggled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    // The exchange may last 4 s but must be over within 3 s, so a connection left open by the
    // service fails the check instead of passing as a silent close.
    const std::string received = test::raw_exchange(service.port(), c.request, 4s);
    // Answered once with 400 and closed (well before the exchange gives up), or closed unanswered.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    // No bytes at all means the connection was closed without an answer, which is accepted too.
    if (!received.empty()) {
      EXPECT_TRUE(received.starts_with("HTTP/1.1 400")) << received.substr(0, 60);
      // A second status line would mean that the text after the broken request had been served as
      // a request.
      EXPECT_EQ(count_answers(received), 1u);
    }
    // The next client is served.
    EXPECT_EQ(test::http_get(service.port(), "/assets/icon.svg").status, 200u);
  }
  // An exit status of 0 shows that the process was still there to be stopped in the ordinary way.
  EXPECT_EQ(service.stop(), 0);
}

TEST(RequestFraming, WellFormedChunkedBodiesStillWork) {
  test::HeadlessService service;
  // Chunk sizes are hexadecimal: 6 covers the first six characters, up to "cont", and 10 covers
  // the remaining sixteen. The split falls inside the key, so the JSON parses only if the chunks
  // are joined correctly. The zero chunk is followed by a trailer field, which must be accepted,
  // and "Connection: close" lets the exchange end after the answer.
  const std::string request =
      "POST /api/preview HTTP/1.1\r\nHost: 127.0.0.1\r\nx-sorvel-token: " + service.token() +
      "\r\ncontent-type: application/json\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n"
      "6\r\n{\"cont\r\n10\r\nent\": \"# Title\"}\r\n0\r\nX-Trailer: fine\r\n\r\n";
  const std::string received = test::raw_exchange(service.port(), request, 2s);
  EXPECT_TRUE(received.starts_with("HTTP/1.1 200")) << received.substr(0, 60);
  EXPECT_NE(received.find("Title"), std::string::npos);
}

}  // namespace
}  // namespace sorvel
