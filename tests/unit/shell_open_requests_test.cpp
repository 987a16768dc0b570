// Files handed over by a later launch become events in the main loop, in order, a folder as a
// folder; and events posted from other threads arrive on the loop's thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/gobject_ptr.hpp"
#include "shell/open_requests.hpp"
#include "temp_dir.hpp"

namespace sorvel::shell {
namespace {

class Recorder final : public EventHandler {
 public:
  void handle(ShellEvent event) override {
    threads.push_back(std::this_thread::get_id());
    if (auto* e = std::get_if<OpenFile>(&event)) seen.push_back("file " + e->path);
    if (auto* e = std::get_if<OpenFolder>(&event)) seen.push_back("folder " + e->path);
  }
  std::vector<std::string> seen;
  std::vector<std::thread::id> threads;
};

// Runs the default main context until `count` events arrived or two seconds passed.
void run_until(const Recorder& recorder, std::size_t count) {
  gint64 deadline = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
  while (recorder.seen.size() < count && g_get_monotonic_time() < deadline)
    g_main_context_iteration(nullptr, FALSE);
}

TEST(ShellOpenRequests, FoldersOpenAsFoldersAndFilesAsFilesInOrder) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir.path() / "笔记本");
  std::ofstream(dir.path() / "a.md") << "# a";
  const std::string folder = (dir.path() / "笔记本").string(), file = (dir.path() / "a.md").string(),
                    missing = (dir.path() / "missing.md").string();

  auto recorder = std::make_shared<Recorder>();
  EventSender events{std::weak_ptr<EventHandler>(recorder)};
  std::vector<platform::GObjectPtr<GFile>> owned;
  for (const auto& path : {file, folder, missing}) owned.emplace_back(g_file_new_for_path(path.c_str()));
  owned.emplace_back(g_file_new_for_uri("http://example.com/remote.md"));
  std::vector<GFile*> files;
  for (const auto& f : owned) files.push_back(f.get());

  post_open_requests(events, files);
  EXPECT_TRUE(recorder->seen.empty()) << "posting never runs an event inline";
  run_until(*recorder, 3);
  // A file that does not exist is still opened: the page reports it. A remote one is skipped.
  EXPECT_EQ(recorder->seen,
            (std::vector<std::string>{"file " + file, "folder " + folder, "file " + missing}));
}

TEST(ShellOpenRequests, EventsFromOtherThreadsArriveOnTheLoopsThread) {
  auto recorder = std::make_shared<Recorder>();
  EventSender events{std::weak_ptr<EventHandler>(recorder)};
  std::vector<std::jthread> workers;
  for (int i = 0; i < 4; ++i) workers.emplace_back([events, i] { events.post(OpenFile{std::to_string(i)}); });
  workers.clear();
  run_until(*recorder, 4);
  ASSERT_EQ(recorder->seen.size(), 4u);
  for (auto id : recorder->threads) EXPECT_EQ(id, std::this_thread::get_id());
}

}  // namespace
}  // namespace sorvel::shell
