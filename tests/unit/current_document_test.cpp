/*
 * Checks how the shown document is opened, cached, watched and replaced. Tests open files through
 * a shared application state and compare the current document with the events received from its
 * subscription. Opening a file publishes an event, so tests of later changes first drain that one,
 * then alter the file and collect events for a fixed window. Those windows are longer than the
 * watcher's two quiet periods of 150 ms, so a missing or an extra event shows up.
 */
#include "app/current_document.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "app/runtime.hpp"
#include "temp_dir.hpp"
#include "thread_names.hpp"

namespace sorvel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::TempDir;
namespace fs = std::filesystem;

// Gives each test fresh folders, run time, state and subscription. Members are destroyed in
// reverse order, so the subscription and this reference to the state go before the run time, and
// the folders go last. The destructor body shuts the run time down before that begins.
class CurrentDocument : public ::testing::Test {
 protected:
  TempDir data;
  TempDir docs;
  Runtime runtime{2};
  std::shared_ptr<AppState> state = AppState::create("t0ken", data.path(), runtime);
  // Subscribed before a test opens anything, because earlier events are not replayed.
  Broadcast<DocumentEvent>::Subscription events = state->document_events.subscribe();

  ~CurrentDocument() override { runtime.shutdown(); }

  // A failed load marks the test as failed and gives null, so callers that go on to use the result
  // check it first.
  std::shared_ptr<const OpenDocument> open(const fs::path& path, std::optional<std::string> folder = {}) {
    auto opened = open_document(*state, path, folder);
    EXPECT_TRUE(opened.has_value()) << opened.error().display();
    return opened.value_or(nullptr);
  }

  // Every event that arrives within `window`, with its arrival time.
  std::vector<std::pair<DocumentEvent, Clock::time_point>> events_within(std::chrono::milliseconds window) {
    std::vector<std::pair<DocumentEvent, Clock::time_point>> seen;
    const auto end = Clock::now() + window;
    while (Clock::now() < end) {
      // Waits for no longer than the rest of the window. Lag reports, at index 1, are left out.
      auto received = events.recv_for(end - Clock::now());
      if (received && received->index() == 0) seen.emplace_back(std::get<0>(*received), Clock::now());
    }
    // The full window has passed even if events came early, so an empty or short list also proves
    // that nothing more arrived.
    return seen;
  }

  // Needs an open document, since the pointer is used unchecked.
  std::uint64_t version() const { return current_document(*state)->version; }
};

// std::get throws when the event is of another kind, so an error event fails the test here.
std::uint64_t changed_version(const DocumentEvent& event) {
  return std::get<DocumentChanged>(event).version;
}

TEST_F(CurrentDocument, OpeningTwiceRendersOnceAndGivesTwoVersions) {
  const auto file = docs.write("a.md", "# Title\n\ntext\n");
  auto first = open(file);
  auto second = open(file);
  ASSERT_TRUE(first && second);
  // The same unchanged file still gets a new version on the second open, while the rendering is
  // the same object.
  EXPECT_EQ(second->version, first->version + 1);
  EXPECT_EQ(first->rendering, second->rendering);  // the second set took the cached rendering
  EXPECT_EQ(first->title, "Title");
  const auto seen = events_within(50ms);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(changed_version(seen[0].first), first->version);
  EXPECT_EQ(changed_version(seen[1].first), second->version);
}

TEST_F(CurrentDocument, VersionsGrowAcrossDocuments) {
  const auto a = docs.write("a.md", "a"), b = docs.write("b.md", "b");
  EXPECT_EQ(open(a)->version, 1u);
  EXPECT_EQ(open(b)->version, 2u);
  // Versions count openings within one state, not changes per file, so returning to the first file
  // gives 3 and not 1.
  EXPECT_EQ(open(a)->version, 3u);
}

TEST_F(CurrentDocument, TitleAndRenderingByKindOfFile) {
  struct Case {
    const char* name;
    const char* content;
    const char* title;
    bool has_toc;
  };
  // A level one heading gives the title; otherwise it is the file name without its last extension,
  // so archive.tar.md becomes archive.tar, and .md stays whole. A level two heading fills the
  // table of contents without becoming the title. In a source file the leading # is no heading.
  const Case cases[] = {
      {"notes.md", "# Heading\n", "Heading", true},
      {"untitled.markdown", "no heading\n", "untitled", false},
      {"archive.tar.md", "## Only level two\n", "archive.tar", true},
      {".md", "text\n", ".md", false},
      {"main.cpp", "# not a heading\nint main() {}\n", "main", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = open(docs.write(c.name, c.content));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->title, c.title);
    EXPECT_EQ(!doc->rendering->toc.empty(), c.has_toc);
  }
  // The last case, main.cpp, is still the current document, so the order of the table matters
  // here.
  auto source = current_document(*state);
  EXPECT_EQ(source->info_json().find("<h1"), std::string::npos);
}

// Nine files go into a cache of eight, so d0 drops out and d1 is the oldest. Reopening d1 moves it
// to the end, leaving d2 in front; rendering d0 again then pushes out d2, and d3 becomes the
// oldest. The opened list keeps the old renderings alive, so an address cannot be reused and the
// pointer comparisons hold.
TEST_F(CurrentDocument, RenderCacheKeepsTheEightMostRecent) {
  std::vector<std::shared_ptr<const OpenDocument>> opened;
  for (int i = 0; i < 9; ++i) opened.push_back(open(docs.write("d" + std::to_string(i) + ".md", "x")));
  const auto keys = state->render_cache.with([](auto& cache) {
    std::vector<std::string> k;
    for (const auto& entry : cache) k.push_back(entry.key);
    return k;
  });
  ASSERT_EQ(keys.size(), 8u);
  // A key is the path, a bar and the content hash, so changed content under the same path gets
  // another entry.
  EXPECT_EQ(keys.front(), (docs / "d1.md").string() + "|" + std::to_string(opened[1]->content_hash));
  EXPECT_EQ(open(docs / "d1.md")->rendering, opened[1]->rendering);  // a hit moves it to the end
  EXPECT_NE(open(docs / "d0.md")->rendering, opened[0]->rendering);  // evicted: rendered again
  const auto oldest = state->render_cache.with([](auto& cache) { return cache.front().key; });
  EXPECT_EQ(oldest, (docs / "d3.md").string() + "|" + std::to_string(opened[3]->content_hash));
}

TEST_F(CurrentDocument, LargeRenderingIsCachedPackedAndComesBackTheSame) {
  std::string text = "# Large\n\n";
  // Builds at least 1.5 MiB of text, (3 << 20) / 2 = 1572864 bytes, to reach the size that is
  // cached packed.
  for (int i = 0; text.size() < (3u << 20) / 2; ++i)
    text += "Paragraph " + std::to_string(i) +
            " with *emphasis* and `code`.\n\n```js\nlet x = " + std::to_string(i) + ";\n```\n\n";
  const auto large_file = docs.write("large.md", text);
  auto large = open(large_file);
  ASSERT_TRUE(large);
  // The HTML is kept in several parts; joining them compares the content regardless of where it is
  // split.
  const auto joined = [](const Rendering& rendering) {
    std::string html;
    for (const std::string& part : rendering.html_json) html += part;
    return html;
  };
  const std::string html = joined(*large->rendering);
  const auto toc = large->rendering->toc;
  // Packed after the answer: cached once packed, and then only packed.
  const auto packed_bytes = [&] {
    // Gives 0 while the cache is empty, which the loop below takes as not packed yet.
    return state->render_cache.with([&](auto& cache) -> std::size_t {
      if (cache.empty()) return 0;
      const auto& entry = cache.back();
      EXPECT_FALSE(entry.rendering);
      return entry.packed ? entry.packed->bytes() : 0;
    });
  };
  // Polls for up to 200 times 50 ms, about 10 s, because packing runs in the background.
  for (int i = 0; i < 200 && packed_bytes() == 0; ++i) std::this_thread::sleep_for(50ms);
  ASSERT_GT(packed_bytes(), 0u);
  EXPECT_LT(packed_bytes(), large->rendering->bytes() / 5);
  // While it is shown, opening it again shares the document's rendering.
  EXPECT_EQ(open(large_file)->rendering, large->rendering);

  // Showing another file and dropping this test's pointer releases the large rendering, so the
  // next open has to restore it from the packed entry. The result is therefore compared by
  // content, not by address.
  open(docs.write("small.md", "# Small\n"));
  large.reset();
  auto again = open(large_file);
  ASSERT_TRUE(again);
  EXPECT_EQ(joined(*again->rendering), html);
  EXPECT_EQ(again->rendering->toc.size(), toc.size());
  EXPECT_EQ(again->title, "Large");
}

TEST_F(CurrentDocument, LoadErrorChangesNothing) {
  auto doc = open(docs.write("a.md", "a"));
  // Drains the event of the opening, so the check at the end sees just what the failed load
  // caused.
  events_within(20ms);
  auto failed = open_document(*state, docs / "missing.md", std::nullopt);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, LoadError::Kind::path_not_found);
  // Compares pointers: the very same document object must still be current, not an equal copy.
  EXPECT_EQ(current_document(*state), doc);
  EXPECT_TRUE(events_within(50ms).empty());
}

TEST_F(CurrentDocument, TouchingWithoutChangingBytesGivesNoEvent) {
  const auto file = docs.write("a.md", "same");
  const auto before = open(file)->version;
  events_within(20ms);
  // Changes the modification time but no bytes, so the watcher has something to notice while the
  // content stays the same.
  ASSERT_EQ(std::system(("touch -d '2001-01-01' '" + file.string() + "'").c_str()), 0);
  EXPECT_TRUE(events_within(700ms).empty());
  EXPECT_EQ(version(), before);
}

TEST_F(CurrentDocument, ChangedBytesGiveOneEventAfterBothQuietPeriods) {
  const auto file = docs.write("a.md", "one");
  const auto before = open(file)->version;
  events_within(20ms);
  Clock::time_point last_write;
  for (int i = 0; i < 10; ++i) {  // ten writes within 100 ms: one reload
    docs.write("a.md", "two " + std::to_string(i));
    // Overwritten on each round, so the delay below is measured from the tenth write.
    last_write = Clock::now();
    std::this_thread::sleep_for(8ms);
  }
  const auto seen = events_within(900ms);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(changed_version(seen[0].first), before + 1);
  // Two quiet periods of 150 ms follow the last write, so the event cannot come before 300 ms.
  EXPECT_GE(seen[0].second - last_write, 300ms);
  EXPECT_EQ(current_document(*state)->content, "two 9");
}

TEST_F(CurrentDocument, EditorStyleSavesGiveOneReload) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> save;
  };
  // Both ways of saving replace the file by a rename instead of writing into it, so the watcher
  // must follow the path and not the old file.
  const Case cases[] = {
      {"temporary file renamed over",
       [&](const fs::path& file) {
         docs.write("a.md~", "renamed over");
         fs::rename(docs / "a.md~", file);
       }},
      {"sed -i",
       [](const fs::path& file) {
         ASSERT_EQ(std::system(("sed -i 's/old/new/' '" + file.string() + "'").c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the old content back for each case and opens it again, so the expected version is
    // counted from this opening.
    const auto file = docs.write("a.md", "old");
    const auto before = open(file)->version;
    events_within(20ms);
    c.save(file);
    const auto seen = events_within(800ms);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(changed_version(seen[0].first), before + 1);
    EXPECT_NE(current_document(*state)->content, "old");
  }
}

TEST_F(CurrentDocument, DeletingTheFileReportsAnErrorAndKeepsTheContent) {
  const auto file = docs.write("a.md", "kept");
  auto doc = open(file);
  events_within(20ms);
  fs::remove(file);
  const auto seen = events_within(700ms);
  ASSERT_EQ(seen.size(), 1u);
  // The deletion arrives as an error event, while the next check expects the same document object
  // to stay current.
  EXPECT_EQ(std::get<DocumentError>(seen[0].first).message, "path does not exist: " + file.string());
  EXPECT_EQ(current_document(*state), doc);
}

TEST_F(CurrentDocument, SetDocumentOfTheSameBytesThenReReadGivesOneEvent) {
  // What a save does: write, set the new content at once; the watcher's re-read then finds the
  // same bytes and stays quiet.
  const auto file = docs.write("a.md", "old");
  open(file);
  events_within(20ms);
  docs.write("a.md", "saved");
  // Publishes the new content at once, which accounts for the single event expected; a second one
  // would mean that the re-read counted as a change.
  set_document(*state, load_document(file).value());
  const auto seen = events_within(800ms);
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(CurrentDocument, OpeningAnotherFileWhileAReReadWaitsKeepsIt) {
  const auto a = docs.write("a.md", "a"), b = docs.write("b.md", "b");
  open(a);
  docs.write("a.md", "a changed");
  // The watcher asks after 150 ms; the re-read then waits another 150 ms.
  std::this_thread::sleep_for(220ms);
  auto opened_b = open(b);
  // Long enough for the pending re-read to run; it must not put a back in place of b.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(current_document(*state), opened_b);
  EXPECT_EQ(current_document(*state)->path, b);
}

TEST_F(CurrentDocument, OpeningAnotherFileStopsThePreviousWatcher) {
  auto watcher_threads = [] { return testing::threads_named("sorvel-watcher"); };
  // Watchers of earlier tests end within 100 ms of their state going away.
  std::this_thread::sleep_for(150ms);
  const int before = watcher_threads();
  // Polls for up to 40 times 5 ms, since a new thread takes a moment to appear under its name.
  auto settles_at = [&](int expected) {
    for (int i = 0; i < 40 && watcher_threads() != expected; ++i) std::this_thread::sleep_for(5ms);
    return watcher_threads() == expected;
  };
  open(docs.write("a.md", "a"));
  EXPECT_TRUE(settles_at(before + 1));
  open(docs.write("b.md", "b"));
  // The count was already before + 1 ahead of this open, so polling for it would pass at once; a
  // fixed wait is needed to see that the old thread has gone.
  std::this_thread::sleep_for(120ms);  // the old thread sees its stop flag within 100 ms
  EXPECT_EQ(watcher_threads(), before + 1);
}

TEST_F(CurrentDocument, RecordsOpenedFilesOutsideTheShownFolder) {
  fs::create_directory(docs / "sub");
  const auto inside = docs.write("sub/in.md", "x");
  const auto outside = docs.write("out.md", "y");
  open(inside, (docs / "sub").string());
  open(outside, (docs / "sub").string());
  open(inside);
  // Copies the list out while with gives access to the history, so the checks work on a stable
  // snapshot.
  const auto recent = state->history.with([](History& h) { return h.recent; });
  // Three openings leave two entries, newest first: the last opening of in.md without a folder,
  // then out.md with the folder it was opened from.
  ASSERT_EQ(recent.size(), 2u);
  EXPECT_EQ(recent[0].path, inside.string());
  EXPECT_EQ(recent[0].folder, std::nullopt);
  EXPECT_EQ(recent[1].path, outside.string());
  EXPECT_EQ(recent[1].folder, (docs / "sub").string());
  EXPECT_TRUE(fs::exists(data / "history.json"));
}

// Uses its own run time instead of the fixture so that the shutdown can be timed while the state
// is still alive.
TEST(ReReadTask, EndsWhenTheRunTimeStops) {
  TempDir data;
  auto runtime = std::make_unique<Runtime>(2);
  auto state = AppState::create("t", data.path(), *runtime);
  const auto start = Clock::now();
  runtime->shutdown();
  EXPECT_LT(Clock::now() - start, 1s);
}

}  // namespace
}  // namespace sorvel
