// Saves racing for one file, and saves over files the user may not write, against the real binary.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "support/http_client.hpp"
#include "support/service_process.hpp"
#include "unit/temp_dir.hpp"

namespace sorvel::test {
namespace {

namespace fs = std::filesystem;

// The iterator gives entries in no particular order, so a caller that expects more than one name
// sorts them first.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  return names;
}

HttpReply save(const HeadlessService& service, const fs::path& file, const std::string& content) {
  const nlohmann::json body{{"path", file.string()}, {"content", content}, {"force", true}};
  return http_post_json(service.port(), "/api/save", body.dump(), service.token());
}

// Eight writers save 200 times each, 1600 contents in all, while a reader watches the file on
// disk. Every content is known beforehand, so whatever the reader finds can be judged by looking
// it up: anything not in the set is part of one save mixed with another, or cut short.
TEST(ConcurrentSaves, TheFileIsAlwaysOneWholeContentThatWasAnsweredSaved) {
  testing::TempDir docs;
  const auto file = docs.write("doc.md", "initial\n");
  HeadlessService service;
  constexpr int kWriters = 8, kSavesEach = 200;
  // Lengths differ widely, so that a short content written over a longer one would show.
  auto content = [](int writer, int save) {
    std::string text = "writer " + std::to_string(writer) + " save " + std::to_string(save) + "\n";
    // For writer 0, save 162 appends 5994 letters and save 163 appends 31, since 163 * 37 is 6031.
    // The letter runs from 'a' for writer 0 to 'h' for writer 7, so a leftover tail differs from
    // the text before it.
    text.append(static_cast<std::size_t>((writer * kSavesEach + save) * 37 % 6000),
                static_cast<char>('a' + writer));
    return text;
  };
  // The first content belongs in the set because the reader may look before any save has landed.
  // The set is complete before the threads start and is not changed afterwards, so the reader
  // needs no lock for it.
  std::set<std::string> sent{"initial\n"};
  for (int w = 0; w < kWriters; ++w)
    for (int s = 0; s < kSavesEach; ++s) sent.insert(content(w, s));

  std::atomic<bool> writing{true};
  std::atomic<int> reads{0}, blends{0};
  std::thread reader([&] {
    while (writing) {
      // Reads the file itself and not the service's answer, so that a half-written state on disk
      // would be seen.
      if (!sent.contains(testing::read_file(file))) ++blends;
      ++reads;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::mutex answers_mutex;
  std::set<std::string> saved;
  std::vector<std::string> failures;
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int s = 0; s < kSavesEach; ++s) {
        const auto reply = save(service, file, content(w, s));
        // Taken after the reply has arrived. Holding it during the request would let one save
        // through at a time, and nothing would race any more.
        std::lock_guard lock(answers_mutex);
        if (reply.status == 200) {
          saved.insert(content(w, s));
        } else {
          failures.push_back(std::to_string(reply.status) + " " + reply.body);
        }
      }
    });
  }
  // The writers end first, then the flag drops, then the reader is joined. Joining the reader
  // before the flag is cleared would wait for ever.
  for (auto& thread : threads) thread.join();
  writing = false;
  reader.join();

  // The streamed part is evaluated when the check fails, and then there is a first element, so
  // front() is not called on an empty vector.
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed, first: " << failures.front();
  EXPECT_EQ(blends, 0) << "of " << reads << " reads";
  const std::string on_disk = testing::read_file(file);
  // Stricter than the reader's check: the initial content and saves that were not answered with
  // 200 do not count here.
  EXPECT_TRUE(saved.contains(on_disk));
  // The last save to reach the disk is also the current document.
  const auto source = nlohmann::json::parse(http_get(service.port(), "/api/source", service.token()).body);
  EXPECT_EQ(source["source"], on_disk);
  // The folder holds nothing but the document, so no temporary or backup file may stay behind from
  // any of the saves.
  EXPECT_EQ(names_in(docs.path()), std::vector<std::string>{"doc.md"});
  // Kept in the test report, because finding no blends means little when few reads fell into the
  // time of the saves.
  RecordProperty("reads_while_saving", reads.load());
}

TEST(ReadOnlyFiles, SavingOverAFileTheUserMayNotWriteIsRefused) {
  testing::TempDir docs;
  HeadlessService service;
  const auto locked = docs.write("locked.md", "precious\n");
  const auto open = docs.write("open.md", "old\n");
  // No write permission for anyone: refused for root as well, whose writes permission bits never stop.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const auto refused = save(service, locked, "replacement\n");
  EXPECT_EQ(refused.status, 500u);
  // The inner parentheses keep the commas between the braces from splitting the macro's arguments.
  EXPECT_EQ(nlohmann::json::parse(refused.body),
            (nlohmann::json{{"error", "file is read-only: " + locked.string()}}));
  // The refusal must come before the file is touched: both the content and the mode are as they
  // were set above.
  EXPECT_EQ(testing::read_file(locked), "precious\n");
  EXPECT_EQ(fs::status(locked).permissions(),
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  // The refusal concerns one file and not its folder, so its writable neighbour is still saved.
  EXPECT_EQ(save(service, open, "new\n").status, 200u);
  EXPECT_EQ(testing::read_file(open), "new\n");
  auto names = names_in(docs.path());
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"locked.md", "open.md"}));
  fs::permissions(locked, fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
}  // namespace sorvel::test
