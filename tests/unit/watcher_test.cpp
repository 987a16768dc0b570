/*
 * Tests the document watcher from its rules up to its running thread. The first tests feed made-up
 * events and inotify records to the pure functions; the others change real files in a temporary
 * folder and count the reload requests that WatchedDocument records. Since the watcher works on a
 * thread of its own, these tests rely on waiting: longer than the 150 ms quiet period before
 * counting requests, or polling until the number of watcher threads is back to where it began.
 */
#include "file/watcher.hpp"

#include <gtest/gtest.h>
#include <sys/inotify.h>

#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "temp_dir.hpp"
#include "thread_names.hpp"

namespace sorvel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::TempDir;
namespace fs = std::filesystem;
using Kind = NotifierEvent::Kind;
using Mode = NotifierEvent::RenameMode;

TEST(WatcherRules, RelevanceByKind) {
  struct Case {
    Kind kind;
    Mode mode;
    bool relevant;
  };
  // Of the renames, just those with both names known count. Half-known ones can be ignored because
  // translate_inotify reports an unpaired move as a creation or a removal.
  const Case cases[] = {
      {Kind::creation, Mode::none, true},
      {Kind::removal, Mode::none, true},
      {Kind::modify_data, Mode::none, true},
      {Kind::modify_metadata, Mode::none, true},
      {Kind::modify_other, Mode::none, true},
      {Kind::modify_name, Mode::both, true},
      {Kind::modify_name, Mode::new_name, false},
      {Kind::modify_name, Mode::old_name, false},
      {Kind::modify_name, Mode::unspecified, false},
      {Kind::access, Mode::none, false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_relevant({c.kind, c.mode, {"/d/a.md"}}), c.relevant);
}

TEST(WatcherRules, TranslatesInotifyRecords) {
  const fs::path dir = "/d";
  // The number is the cookie that ties the two halves of a move together. Both records with 7
  // merge into one event at the place of the first half, despite the write between them, so ten
  // records give nine events. The cookies 9 and 11 have no partner.
  const InotifyRecord records[] = {
      {IN_MOVED_FROM, 7, ".a.md.tmp"}, {IN_MODIFY, 0, "b.md"},
      {IN_MOVED_TO, 7, "a.md"},        {IN_MOVED_TO, 9, "in.md"},
      {IN_MOVED_FROM, 11, "out.md"},   {IN_CLOSE_WRITE, 0, "c.md"},
      {IN_ATTRIB, 0, "d.md"},          {IN_CREATE, 0, "e.md"},
      {IN_DELETE, 0, "f.md"},          {IN_OPEN, 0, "g.md"},
  };
  const auto events = translate_inotify(records, dir);
  ASSERT_EQ(events.size(), 9u);
  auto expect = [&](std::size_t i, Kind kind, Mode mode, std::vector<fs::path> paths) {
    SCOPED_TRACE(i);
    EXPECT_EQ(events[i].kind, kind);
    EXPECT_EQ(events[i].rename, mode);
    EXPECT_EQ(events[i].paths, paths);
  };
  expect(0, Kind::modify_name, Mode::both, {"/d/.a.md.tmp", "/d/a.md"});
  expect(1, Kind::modify_data, Mode::none, {"/d/b.md"});
  expect(2, Kind::creation, Mode::none, {"/d/in.md"});  // moved in from elsewhere
  expect(3, Kind::removal, Mode::none, {"/d/out.md"});  // moved away
  expect(4, Kind::modify_data, Mode::none, {"/d/c.md"});
  expect(5, Kind::modify_metadata, Mode::none, {"/d/d.md"});
  expect(6, Kind::creation, Mode::none, {"/d/e.md"});
  expect(7, Kind::removal, Mode::none, {"/d/f.md"});
  expect(8, Kind::access, Mode::none, {"/d/g.md"});
}

// Counts across the whole process, so tests compare with a number taken beforehand. The name has
// 14 characters and fits the 15 that Linux keeps for a thread name.
int watcher_threads() {
  return testing::threads_named("sorvel-watcher");
}

bool wait_until(auto condition, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(5ms);
  }
  // One last look, so a condition that became true during the final sleep still counts.
  return condition();
}

// A watcher on `doc` whose reload requests are recorded with their times.
class WatchedDocument {
 public:
  explicit WatchedDocument(fs::path doc, bool receiver_alive = true) : doc_(std::move(doc)) {
    // The callback holds its own share of the recorder because the watcher thread is not joined
    // and may call it after this object is gone.
    auto recorder = std::make_shared<Recorder>();
    recorder->receiver_alive = receiver_alive;
    recorder_ = recorder;
    EXPECT_TRUE(start_watcher({doc_, stop_,
                               [recorder] {
                                 // The callback runs on the watcher thread while the test thread
                                 // reads the times through requests().
                                 std::lock_guard lock(recorder->mutex);
                                 recorder->times.push_back(Clock::now());
                                 return recorder->receiver_alive;
                               },
                               150ms})
                    .has_value());
    std::this_thread::sleep_for(50ms);  // let the thread set up its watch
  }
  ~WatchedDocument() {
    // The pointer is null once a test has reset it through stop(). Setting the flag asks the
    // thread to end but does not wait for it.
    if (stop_) stop_->store(true);
  }

  std::vector<Clock::time_point> requests() const {
    std::lock_guard lock(recorder_->mutex);
    return recorder_->times;
  }
  // A reference to the pointer itself, so a test can drop the flag as well as set it.
  std::shared_ptr<std::atomic<bool>>& stop() { return stop_; }

 private:
  struct Recorder {
    std::mutex mutex;
    std::vector<Clock::time_point> times;
    // What the callback returns; false tells the watcher that nobody receives its requests any
    // more.
    bool receiver_alive = true;
  };
  fs::path doc_;
  std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<Recorder> recorder_;
};

void run(const std::string& command) {
  // A failed ASSERT leaves this helper only; the calling test carries on, marked as failed.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(Watcher, BurstOfWritesGivesOneRequestAfterTheQuietPeriod) {
  TempDir dir;
  const auto doc = dir.write("doc.md", "0");
  WatchedDocument watched(doc);
  Clock::time_point last_write;
  // The writes come about 9 ms apart, well inside the quiet period, so each should postpone the
  // request and the ten should end in a single one.
  for (int i = 0; i < 10; ++i) {
    // Taken before the write: the watcher may see the change before this thread runs again.
    last_write = Clock::now();
    dir.write("doc.md", std::to_string(i));
    std::this_thread::sleep_for(9ms);
  }
  std::this_thread::sleep_for(500ms);
  const auto requests = watched.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_GE(requests[0] - last_write, 150ms);
}

TEST(Watcher, EachKindOfChangeToTheDocumentGivesOneRequest) {
  // Each case gets a fresh folder and watcher, so the cases cannot affect one another and run in
  // any order.
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> change;
  };
  const Case cases[] = {
      {"touch", [](const TempDir& d) { run("touch '" + (d / "doc.md").string() + "'"); }},
      {"delete", [](const TempDir& d) { fs::remove(d / "doc.md"); }},
      {"editor save (temp file renamed over)",
       [](const TempDir& d) {
         // Writing the temporary file should trigger nothing; the rename onto the document is what
         // counts.
         d.write(".doc.md.swp", "new");
         fs::rename(d / ".doc.md.swp", d / "doc.md");
       }},
      {"sed -i", [](const TempDir& d) { run("sed -i 's/old/new/' '" + (d / "doc.md").string() + "'"); }},
      {"renamed away inside the folder", [](const TempDir& d) { fs::rename(d / "doc.md", d / "other.md"); }},
      {"moved in from another folder",
       [](const TempDir& d) {
         // An inotify watch does not reach into subfolders, so the watcher sees just the arrival
         // in its own folder, without the other half of the move.
         d.write("elsewhere/doc.md", "moved in");
         fs::rename(d / "elsewhere/doc.md", d / "doc.md");
       }},
      {"moved away to another folder",
       [](const TempDir& d) { fs::rename(d / "doc.md", d / "elsewhere/doc.md"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // TempDir::write does not create folders, so this one must exist before a case writes into it.
    fs::create_directory(dir / "elsewhere");
    const auto doc = dir.write("doc.md", "old");
    WatchedDocument watched(doc);
    c.change(dir);
    // Three quiet periods: enough for the request, and for a surplus second one to show up.
    std::this_thread::sleep_for(450ms);
    EXPECT_EQ(watched.requests().size(), 1u);
  }
}

TEST(Watcher, OtherFilesInTheFolderAreIgnored) {
  TempDir dir;
  const auto doc = dir.write("doc.md", "x");
  WatchedDocument watched(doc);
  dir.write("other.md", "y");
  dir.write("other.md", "z");
  fs::rename(dir / "other.md", dir / "third.md");
  fs::remove(dir / "third.md");
  std::this_thread::sleep_for(400ms);
  EXPECT_TRUE(watched.requests().empty());
}

TEST(Watcher, BusyFolderDoesNotHoldBackADueRequest) {
  TempDir dir;
  const auto doc = dir.write("doc.md", "x");
  WatchedDocument watched(doc);
  dir.write("doc.md", "y");
  const auto end = Clock::now() + 500ms;
  // Other files change every 20 ms or so. If they restarted the quiet period, the request would
  // still be pending when the loop ends, and the check follows at once with no further wait. The
  // cap of 200 bounds the number of writes.
  for (int i = 0; Clock::now() < end && i < 200; ++i) {
    dir.write("log.txt", std::to_string(i));
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(watched.requests().size(), 1u);
}

TEST(Watcher, EndsWhenStoppedOrAbandoned) {
  TempDir dir;
  const auto doc = dir.write("doc.md", "x");
  const int before = watcher_threads();
  {
    WatchedDocument watched(doc);
    EXPECT_EQ(watcher_threads(), before + 1);
    watched.stop()->store(true);
    // The limit is short, so the thread has to notice the flag by itself, without any file
    // changing to wake it.
    EXPECT_TRUE(wait_until([&] { return watcher_threads() == before; }, 150ms));
  }
  {
    WatchedDocument watched(doc);
    EXPECT_EQ(watcher_threads(), before + 1);
    // The flag is dropped while still false, so the thread must notice that its owner is gone.
    watched.stop().reset();  // nobody can stop it any more
    EXPECT_TRUE(wait_until([&] { return watcher_threads() == before; }, 150ms));
  }
}

TEST(Watcher, EndsWhenTheReceiverIsGone) {
  TempDir dir;
  const auto doc = dir.write("doc.md", "x");
  const int before = watcher_threads();
  WatchedDocument watched(doc, /*receiver_alive=*/false);
  dir.write("doc.md", "y");
  EXPECT_TRUE(wait_until([&] { return watcher_threads() == before; }, 500ms));
  // The refused request is recorded before the callback returns false, hence exactly one.
  EXPECT_EQ(watched.requests().size(), 1u);
}

TEST(Watcher, EndsSilentlyWhenTheFolderCannotBeWatched) {
  TempDir dir;
  const int before = watcher_threads();
  // The constructor expects start_watcher to succeed even here: the missing folder shows up later,
  // as a thread that ends without a request or an error.
  WatchedDocument watched(dir / "missing/doc.md");
  EXPECT_TRUE(wait_until([&] { return watcher_threads() == before; }, 150ms));
  EXPECT_TRUE(watched.requests().empty());
}

TEST(Watcher, RemovedFolderStillDeliversTheRequestThenEnds) {
  TempDir dir;
  fs::create_directory(dir / "sub");
  const auto doc = dir.write("sub/doc.md", "x");
  const int before = watcher_threads();
  WatchedDocument watched(doc);
  fs::remove_all(dir / "sub");
  // Deleting the folder takes the document and then the watch with it. Waiting for the thread to
  // end first makes the count final: a request still in its quiet period must go out before the
  // thread stops.
  EXPECT_TRUE(wait_until([&] { return watcher_threads() == before; }, 500ms));
  EXPECT_EQ(watched.requests().size(), 1u);
}

}  // namespace
}  // namespace sorvel
