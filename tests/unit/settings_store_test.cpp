/*
 * Exercises loading and saving config.json in a data folder. load_settings gives back a usable
 * record in each case tried here, whether the file is missing, unreadable, invalid or out of
 * range, so the tests tell these apart by the captured log and by what is left on disk.
 * save_settings is checked for its exact text and for keeping the previous file when writing
 * fails. Most tests prepare the folder first and start the log capture just before the load, so
 * that only the load's own lines are seen.
 */
#include "settings/settings_store.hpp"

#include <gtest/gtest.h>

#include <string>

#include "failing_writes.hpp"
#include "log_capture.hpp"
#include "scratch_mount.hpp"
#include "settings/data_file.hpp"
#include "temp_dir.hpp"

namespace sorvel {
namespace {

using testing::LogCapture;
using testing::read_file;
using testing::TempDir;
namespace fs = std::filesystem;

constexpr const char* kStorageTarget = "sorvel::settings::storage";
// Only the start of the log line; the path and the error follow it.
constexpr const char* kInvalidWarning = "invalid config.json, using defaults";

// Starts from the defaults and applies the change, so an expected record names only the fields
// that differ from them.
Settings with(auto change) {
  Settings settings = default_settings();
  change(settings);
  return settings;
}

// Both the level and the start of the text must match on the same line.
bool logged_prefix(const LogCapture& log, spdlog::level::level_enum level, std::string_view prefix) {
  for (const auto& [line_level, text] : log.lines())
    if (line_level == level && text.starts_with(prefix)) return true;
  return false;
}

// The flag warns refers to the invalid-file warning alone. Values that are merely corrected load
// without it.
struct LoadCase {
  const char* name;
  std::string file;
  Settings expected;
  bool warns;
};

// A value of the right type but out of range is corrected by itself, while one wrong type rejects
// the whole file. With "theme": "dark" and "fontSize": "18" even the valid theme is lost and the
// defaults come back.
TEST(SettingsStore, LoadsNormalisesOrRejectsWholeFiles) {
  const std::vector<std::string> legacy_shuffled = {
      "vendor", "node_modules", "bower_components", "target",      "build",
      "dist",   "out",          "coverage",         "__pycache__", "venv",
      "Pods",   "DerivedData",  "gradle",           "tmp",         "logs"};
  const LoadCase cases[] = {
      {"empty object", "{}", default_settings(), false},
      {"font too large", R"({"fontSize": 40})", with([](Settings& s) { s.fontSize = 28; }), false},
      {"font too small", R"({"fontSize": 3})", with([](Settings& s) { s.fontSize = 12; }), false},
      {"theme, width and height", R"({"theme": "blue", "contentWidth": 100, "lineHeight": 3})",
       with([](Settings& s) {
         // A width of 100 is within range and stays, the line height of 3 is cut to 2.4, and the
         // unknown theme "blue" falls back to the default.
         s.contentWidth = 100;
         s.lineHeight = 2.4f;
       }),
       false},
      {"wide content and narrow columns", R"({"contentWidth": 5000, "sidebarWidth": 10, "tocWidth": 9000})",
       with([](Settings& s) {
         s.contentWidth = 1600;
         s.sidebarWidth = 160;
         s.tocWidth = 800;
       }),
       false},
      {"unknown words", R"({"treeFilter": "txt", "viewMode": "zen", "openMode": "window", "theme": "dark"})",
       with([](Settings& s) { s.theme = "dark"; }), false},
      {"exclusions trimmed, emptied and deduplicated",
       R"({"treeExclude": [" dist ", "", "dist", "build", "\u3000build\u00a0", "  "]})",
       with([](Settings& s) {
         s.treeExclude = {"dist", "build"};
       }),
       false},
      {"empty exclusion list", R"({"treeExclude": []})", with([](Settings& s) { s.treeExclude = {}; }),
       false},
      {"legacy list in its own order", nlohmann::json{{"treeExclude", legacy_tree_exclude()}}.dump(),
       default_settings(), false},
      {"legacy names in another order", nlohmann::json{{"treeExclude", legacy_shuffled}}.dump(),
       with([&](Settings& s) { s.treeExclude = legacy_shuffled; }), false},
      {"unknown keys", R"({"fontSize": 20, "future": {"x": 1}})", with([](Settings& s) { s.fontSize = 20; }),
       false},
      {"association map", R"({"assocCaptured": {"md": "org.gnome.TextEditor.desktop"}})",
       with([](Settings& s) {
         s.assocCaptured = {{"md", "org.gnome.TextEditor.desktop"}};
       }),
       false},
      {"string where a number belongs", R"({"theme": "dark", "fontSize": "18"})", default_settings(), true},
      {"fraction where a whole number belongs", R"({"fontSize": 16.5})", default_settings(), true},
      {"negative width", R"({"contentWidth": -1})", default_settings(), true},
      {"null value", R"({"toc": null})", default_settings(), true},
      {"number in the exclusion list", R"({"treeExclude": ["a", 1]})", default_settings(), true},
      {"not an object", R"(["theme"])", default_settings(), true},
      {"empty file", "", default_settings(), true},
      {"blank file", " \n\t", default_settings(), true},
      {"broken JSON", R"({"theme": "dark",)", default_settings(), true},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("config.json", c.file);
    // A new capture for each case, so a warning from one cannot count for the next.
    LogCapture log(kStorageTarget);
    EXPECT_EQ(load_settings(dir.path()), c.expected);
    EXPECT_EQ(logged_prefix(log, spdlog::level::warn, kInvalidWarning), c.warns);
  }
}

TEST(SettingsStore, MissingFileGivesDefaultsSilentlyAndWritesNothing) {
  TempDir dir;
  LogCapture log(kStorageTarget);
  EXPECT_EQ(load_settings(dir.path()), default_settings());
  EXPECT_TRUE(log.lines().empty());
  // Loading must not create the file; only a save or a migration writes it.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(SettingsStore, UnreadableFileGivesDefaultsSilently) {
  TempDir dir;
  // A folder in the file's place cannot be read as a file even by root, whom permission bits would
  // not stop.
  fs::create_directories(dir / "config.json" / "inside");
  LogCapture log(kStorageTarget);
  EXPECT_EQ(load_settings(dir.path()), default_settings());
  EXPECT_TRUE(log.lines().empty());
}

TEST(SettingsStore, InvalidFileIsKeptUntilTheNextSave) {
  TempDir dir;
  const std::string broken = R"({"fontSize": "big"})";
  dir.write("config.json", broken);
  LogCapture log(kStorageTarget);
  Settings loaded = load_settings(dir.path());
  auto lines = log.lines();
  // Stops here on any other count, since the checks below index the first line.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].second.find("path=\"" + (dir / "config.json").string() + "\""), std::string::npos);
  EXPECT_NE(lines[0].second.find("error="), std::string::npos);
  EXPECT_EQ(read_file(dir / "config.json"), broken);

  // Loading left the broken text in place; this save replaces it with a valid record.
  ASSERT_TRUE(save_settings(dir.path(), loaded));
  EXPECT_EQ(load_settings(dir.path()), default_settings());
}

TEST(SettingsStore, LegacyListIsMigratedOnDiskWithALog) {
  TempDir dir;
  // Only two keys are written here, but the migrated file compared below holds the full record,
  // with the theme kept.
  dir.write("config.json", nlohmann::json{{"theme", "dark"}, {"treeExclude", legacy_tree_exclude()}}.dump());
  LogCapture log(kStorageTarget);
  Settings loaded = load_settings(dir.path());
  EXPECT_EQ(loaded.treeExclude, default_tree_exclude());
  EXPECT_TRUE(logged_prefix(log, spdlog::level::info, "migrated legacy default treeExclude list"));
  EXPECT_EQ(read_file(dir / "config.json"), pretty_json(loaded.to_json()));
}

TEST(SettingsStore, FailedMigrationSaveWarnsAndKeepsTheMigratedRecord) {
  TempDir dir;
  const std::string legacy = nlohmann::json{{"treeExclude", legacy_tree_exclude()}}.dump();
  dir.write("config.json", legacy);
  // Must come after the file is written, or the setup itself would fail. It stays in force to the
  // end of the test.
  testing::FailingWrites failing_writes;  // the temporary file cannot be written
  LogCapture log(kStorageTarget);
  EXPECT_EQ(load_settings(dir.path()).treeExclude, default_tree_exclude());
  EXPECT_TRUE(logged_prefix(log, spdlog::level::warn, "failed to persist migrated config"));
  EXPECT_EQ(read_file(dir / "config.json"), legacy);
}

// Keys come in a fixed order with two spaces of indent, except in the association map, which is
// sorted: "md" precedes "mdown" although it was added second.
TEST(SettingsStore, SavesAllKeysPrettyPrintedWithoutATrailingNewline) {
  TempDir dir;
  Settings settings = default_settings();
  settings.lineHeight = 1.7f;
  settings.treeExclude = {};
  settings.assocCaptured = {{"mdown", "b.desktop"}, {"md", "a.desktop"}};
  ASSERT_TRUE(save_settings(dir.path(), settings));
  EXPECT_EQ(read_file(dir / "config.json"), R"({
  "theme": "system",
  "fontSize": 16,
  "contentWidth": 860,
  "lineHeight": 1.7,
  "toc": true,
  "autoReload": true,
  "rememberPosition": true,
  "treeFilter": "md",
  "viewMode": "preview",
  "sidebarWidth": 260,
  "tocWidth": 260,
  "treeExclude": [],
  "openMode": "single",
  "assocCaptured": {
    "md": "a.desktop",
    "mdown": "b.desktop"
  }
})");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
            1);  // no temporary file

  ASSERT_TRUE(save_settings(dir.path(), default_settings()));
  const std::string text = read_file(dir / "config.json");
  EXPECT_NE(text.find("  \"lineHeight\": 1.8,\n"), std::string::npos);
  EXPECT_NE(text.find("  \"treeExclude\": [\n    \"node_modules\",\n    \"bower_components\","),
            std::string::npos);
  EXPECT_NE(text.find("  \"assocCaptured\": {}\n}"), std::string::npos);
  EXPECT_EQ(load_settings(dir.path()), default_settings());
}

// Widening 1.7f to double and printing that would give 1.7000000476837158, so the number must be
// written with the fewest digits that still identify the float.
TEST(SettingsStore, WritesLineHeightsInTheirShortestForm) {
  const std::pair<float, const char*> cases[] = {
      {1.2f, "1.2"}, {1.25f, "1.25"},           {1.7f, "1.7"}, {1.8f, "1.8"}, {2.1f, "2.1"},
      {2.4f, "2.4"}, {1.3333334f, "1.3333334"},
  };
  for (auto [height, text] : cases) {
    SCOPED_TRACE(text);
    Settings settings = default_settings();
    settings.lineHeight = height;
    EXPECT_EQ(settings.to_json()["lineHeight"].dump(), text);
    // Exact equality is intended: the short text must read back as the very same float. 1.3333334
    // needs all eight digits for that.
    EXPECT_EQ(Settings::from_json(nlohmann::json::parse(settings.to_json().dump())).lineHeight, height);
  }
}

TEST(SettingsStore, CreatesTheDataDirectoryWhenMissing) {
  TempDir dir;
  // Neither level exists yet, so the save has to create both.
  ASSERT_TRUE(save_settings(dir / "a" / "b", default_settings()));
  EXPECT_EQ(load_settings(dir / "a" / "b"), default_settings());
}

TEST(SettingsStore, FailedSaveLeavesThePreviousFile) {
  TempDir dir;
  Settings previous = with([](Settings& s) { s.theme = "dark"; });
  ASSERT_TRUE(save_settings(dir.path(), previous));
  const std::string before = read_file(dir / "config.json");
  // Starts only after the first save, which has to succeed to leave something to preserve.
  testing::FailingWrites failing_writes;
  auto saved = save_settings(dir.path(), default_settings());
  ASSERT_FALSE(saved);
  EXPECT_FALSE(saved.error().message().empty());
  EXPECT_EQ(read_file(dir / "config.json"), before);
  // Reading still works while writes fail, and the earlier theme comes back.
  EXPECT_EQ(load_settings(dir.path()), previous);
}

TEST(SettingsStore, ReadOnlyDataDirectoryKeepsThePreviousFile) {
  testing::ScratchMount mount;
  // Without the privilege to mount there is nothing to test, so the test is skipped, not failed.
  if (!mount.mounted()) GTEST_SKIP() << "cannot mount a scratch file system here (needs root)";
  Settings previous = with([](Settings& s) { s.fontSize = 20; });
  ASSERT_TRUE(save_settings(mount.path(), previous));
  // The order matters: the first save needs a writable mount, and the second must meet a read-only
  // one.
  ASSERT_TRUE(mount.make_read_only());
  auto saved = save_settings(mount.path(), default_settings());
  ASSERT_FALSE(saved);
  // The cause reaches the caller as it is, not as a general failure.
  EXPECT_EQ(saved.error(), std::errc::read_only_file_system);
  EXPECT_EQ(load_settings(mount.path()), previous);
}

}  // namespace
}  // namespace sorvel
