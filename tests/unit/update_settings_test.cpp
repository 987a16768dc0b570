// Settings updates: one at a time, config.json and the live record agreeing after each, and readers
// of the live record never held up by an update in progress.
#include "app/update_settings.hpp"

#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <thread>
#include <vector>

#include "app/app_state.hpp"
#include "settings/settings_store.hpp"
#include "temp_dir.hpp"

namespace sorvel {
namespace {

using namespace std::chrono_literals;

// Gives each test its own folder and a fresh state with default settings. The order of the fields
// matters: state is built from data.path(), so data must come first, and it is then destroyed
// last.
class UpdateSettings : public ::testing::Test {
 protected:
  testing::TempDir data;
  AppState state{"t0ken", data.path(), ReloadQueue::make(1).first, default_settings(), History{}};
};

TEST_F(UpdateSettings, ConcurrentUpdatesLoseNothingAndTheFileMatchesTheLiveRecord) {
  constexpr int kWriters = 8;
  constexpr int kUpdatesEach = 5;
  std::vector<std::jthread> writers;
  for (int writer = 0; writer < kWriters; ++writer) {
    writers.emplace_back([this, writer] {
      for (int update = 0; update < kUpdatesEach; ++update) {
        // Each update copies the record it is given and adds one entry. If two updates started
        // from the same record, the later one would wipe out the other's entry and the final count
        // would fall short of the defaults plus 8 * 5 = 40.
        auto updated = update_settings(state, [&](const Settings& live) {
          Settings next = live;
          next.treeExclude.push_back("w" + std::to_string(writer) + "-" + std::to_string(update));
          return next;
        });
        EXPECT_TRUE(updated.has_value());
      }
    });
  }
  writers.clear();  // joins
  const Settings live = state.settings.get();
  EXPECT_EQ(live.treeExclude.size(), default_settings().treeExclude.size() + kWriters * kUpdatesEach);
  EXPECT_EQ(load_settings(data.path()), live);
}

TEST_F(UpdateSettings, ReadersGoOnWhileAnUpdateIsInProgress) {
  std::latch update_started(1);
  std::promise<void> finish_update;
  std::jthread writer([&] {
    update_settings(state, [&](const Settings& live) {
      // From here the update stays open until the promise is fulfilled, which gives the reader a
      // certain moment to run in.
      update_started.count_down();
      finish_update.get_future().wait();
      Settings next = live;
      next.theme = "dark";
      return next;
    });
  });
  update_started.wait();
  auto read = std::async(std::launch::async, [&] { return state.settings.get().theme; });
  // The result is stored, not asserted, because the writer must be released first: leaving the
  // test early would block on joining a thread that still waits for the promise.
  const bool read_during_update = read.wait_for(5s) == std::future_status::ready;
  finish_update.set_value();
  writer.join();
  EXPECT_TRUE(read_during_update) << "a reader waited for the update";
  // The reader ran before the update finished, so it must have seen the old theme.
  EXPECT_EQ(read.get(), "system");
  EXPECT_EQ(state.settings.get().theme, "dark");
  EXPECT_EQ(load_settings(data.path()).theme, "dark");
}

}  // namespace
}  // namespace sorvel
