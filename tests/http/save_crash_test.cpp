// A service killed in the middle of saving never leaves a half-written document behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <random>
#include <thread>

#include "support/http_client.hpp"
#include "support/service_process.hpp"
#include "unit/temp_dir.hpp"

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A temporary file of doc.md, whatever its random middle part.
bool has_temporary(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename();
    if (name.starts_with(".doc.md.") && name.ends_with(".sorvel.tmp")) return true;
  }
  return false;
}

TEST(SaveCrash, KilledServiceLeavesEitherTheOldOrTheNewContent) {
  testing::TempDir docs;
  const auto file = docs.write("doc.md", "initial");
  // Large enough that a kill often lands while the bytes are being written.
  const std::string versions[2] = {std::string(1500 * 1000, 'a'), std::string(1500 * 1000, 'b')};
  std::mt19937 random(12345);
  int saves_completed = 0, killed_mid_save = 0;
  for (int round = 0; round < 16; ++round) {
    SCOPED_TRACE(round);
    HeadlessService service;
    std::atomic<int> started{0};
    std::thread saver([&] {
      for (int i = 0; i < 50; ++i) {
        try {
          nlohmann::json body{{"path", file.string()}, {"content", versions[i % 2]}};
          ++started;
          if (http_post_json(service.port(), "/api/save", body.dump(), service.token()).status == 200)
            ++saves_completed;
        } catch (const std::exception&) {
          return;  // the service is gone
        }
      }
    });
    // Even rounds kill as soon as the temporary file appears (a few milliseconds into the write),
    // odd rounds at a random moment of a save.
    for (int i = 0; i < 1000 && started < 2; ++i) std::this_thread::sleep_for(1ms);
    if (round % 2 == 0) {
      const auto give_up = std::chrono::steady_clock::now() + 3s;
      while (!has_temporary(docs.path()) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 150000));
    }
    ::kill(service.pid(), SIGKILL);
    saver.join();
    killed_mid_save += has_temporary(docs.path());
    const std::string on_disk = testing::read_file(file);
    EXPECT_TRUE(on_disk == "initial" || on_disk == versions[0] || on_disk == versions[1])
        << "size " << on_disk.size();
  }
  EXPECT_GT(saves_completed, 0);
  EXPECT_GT(killed_mid_save, 0);
  RecordProperty("killed_mid_save", killed_mid_save);
  RecordProperty("saves_completed", saves_completed);

  // A later save goes through even when a killed one left its temporary file behind.
  HeadlessService service;
  nlohmann::json body{{"path", file.string()}, {"content", "final"}};
  EXPECT_EQ(http_post_json(service.port(), "/api/save", body.dump(), service.token()).status, 200u);
  EXPECT_EQ(testing::read_file(file), "final");
  EXPECT_FALSE(has_temporary(docs.path()));
}

}  // namespace
}  // namespace sorvel::test
