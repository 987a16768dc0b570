// Opening and rendering large documents runs beside the event loops: other requests are answered
// at once meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "support/http_client.hpp"
#include "support/service_process.hpp"
#include "unit/temp_dir.hpp"
#include "util/text.hpp"

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string repeat(std::string_view unit, std::size_t size) {
  std::string text;
  text.reserve(size + unit.size());
  while (text.size() < size) text.append(unit);
  return text;
}

TEST(SlowRequests, OtherRequestsAreAnsweredWhileTwoLargeDocumentsRender) {
  testing::TempDir docs;
  // Nested emphasis, one of the slowest shapes per byte: each file takes a good part of a second.
  const auto first = docs.write("first.md", repeat("*a **a ", 300'000) + "b" + repeat(" a** a*", 300'000));
  const auto second = docs.write("second.md", repeat("_a __a ", 300'000) + "b" + repeat(" a__ a_", 300'000));
  HeadlessService service;
  const std::string quick[] = {"/api/config", "/assets/app.css", "/api/config", "/assets/icon.svg"};
  // Embedded files are inflated on first use: that is not what this test measures.
  for (const auto& target : quick) ASSERT_EQ(http_get(service.port(), target, service.token()).status, 200u);

  auto open = [&](const std::filesystem::path& file) {
    return std::async(std::launch::async, [&service, file] {
      const auto reply =
          http_get(service.port(), "/api/document?path=" + percent_encode(file.string()), service.token());
      return std::pair{reply.status, Clock::now()};
    });
  };
  auto opening_first = open(first);
  auto opening_second = open(second);
  std::this_thread::sleep_for(100ms);  // both are being read and rendered now

  Clock::time_point probes_done;
  for (const auto& target : quick) {
    SCOPED_TRACE(target);
    const auto start = Clock::now();
    EXPECT_EQ(http_get(service.port(), target, service.token()).status, 200u);
    probes_done = Clock::now();
    EXPECT_LT(probes_done - start, 50ms);
  }
  const auto [first_status, first_done] = opening_first.get();
  const auto [second_status, second_done] = opening_second.get();
  EXPECT_EQ(first_status, 200u);
  EXPECT_EQ(second_status, 200u);
  // Otherwise the probes proved nothing.
  EXPECT_GT(std::max(first_done, second_done), probes_done)
      << "the documents rendered too fast for this test";
}

}  // namespace
}  // namespace sorvel::test
