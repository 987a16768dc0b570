/*
 * Covers what happens between launching the program and opening its window: command line parsing,
 * the start address with its token, the data folder and the log filter. Most checks pass plain
 * values in and compare the result. The data folder test is the exception, since it depends on
 * process-wide environment variables; EnvOverride changes those for one scope and puts them back,
 * so later tests see the original values.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "main/command_line.hpp"
#include "main/start_url.hpp"
#include "main/token.hpp"
#include "platform/data_dir.hpp"
#include "util/log.hpp"

namespace sorvel {
namespace {

ParseResult parse(std::vector<std::string_view> args) {
  return parse_command_line(args);
}

TEST(CommandLine, Table) {
  // The last target wins. A port value that is no number from 0 to 65535 is dropped without an
  // error and leaves an earlier port standing, so "8080" followed by "bad" stays 8080. A leading
  // plus is accepted, and 0 is a port of its own, distinct from no port.
  struct Case {
    std::vector<std::string_view> args;
    std::optional<std::string> target;
    std::optional<std::uint16_t> port;
    bool headless;
  } cases[] = {
      {{"a.md", "b.md"}, "b.md", std::nullopt, false},
      {{"-H", "docs"}, "docs", std::nullopt, true},
      {{"--headless", "-p", "+8080"}, std::nullopt, 8080, true},
      {{"-p", "70000"}, std::nullopt, std::nullopt, false},
      {{"-p", "abc"}, std::nullopt, std::nullopt, false},
      {{"-p", "-1"}, std::nullopt, std::nullopt, false},
      {{"-p", ""}, std::nullopt, std::nullopt, false},
      {{"-p", "0"}, std::nullopt, 0, false},
      {{"-p", "65535"}, std::nullopt, 65535, false},
      {{"-p", "8080", "-p", "bad"}, std::nullopt, 8080, false},
      {{"-p"}, std::nullopt, std::nullopt, false},
      {{"-p", "-H"}, std::nullopt, std::nullopt, false},  // -H is eaten as a port value
      {{""}, "", std::nullopt, false},
  };
  for (const auto& c : cases) {
    auto result = parse(c.args);
    ASSERT_TRUE(std::holds_alternative<CommandLine>(result)) << c.args.size();
    const auto& line = std::get<CommandLine>(result);
    EXPECT_EQ(line.target, c.target);
    EXPECT_EQ(line.port, c.port);
    EXPECT_EQ(line.headless, c.headless);
  }
}

TEST(CommandLine, EveryTargetIsKeptInOrderForARunningWindow) {
  auto result = parse({"a.md", "-p", "80", "笔记 b.md", "-H", "docs"});
  const auto& line = std::get<CommandLine>(result);
  // The targets list keeps each one in order, while target repeats the last; option values such as
  // the 80 after -p do not get in.
  EXPECT_EQ(line.targets, (std::vector<std::string>{"a.md", "笔记 b.md", "docs"}));
  EXPECT_EQ(line.target, "docs");
}

TEST(CommandLine, HelpAndUnknownOptionsStopParsing) {
  // The -h is reached before --bogus, so help is the result, and the earlier -V does not change
  // that.
  EXPECT_TRUE(std::holds_alternative<ShowHelp>(parse({"-V", "-h", "--bogus"})));
  // The -h behind each bad argument would give ShowHelp if parsing went on. Short options cannot
  // be joined, a value cannot be attached with an equals sign, and case matters.
  for (std::string_view bad : {"--bogus", "-", "--port=80", "-Hp", "-x", "--HEADLESS"}) {
    auto result = parse({"-V", bad, "-h"});
    ASSERT_TRUE(std::holds_alternative<UnknownOption>(result)) << bad;
    EXPECT_EQ(std::get<UnknownOption>(result).argument, bad);
  }
  auto version = parse({"-V"});
  EXPECT_TRUE(std::get<CommandLine>(version).show_version);
}

TEST(StartUrl, EncodesPathsButNotSlashes) {
  const std::string token(32, 'f');
  EXPECT_EQ(start_url("127.0.0.1:5000", token, std::nullopt, std::nullopt),
            "http://127.0.0.1:5000/?token=" + token);
  // The space becomes %20 and the three UTF-8 bytes of the Chinese character become one escape
  // each, while the slash stays readable.
  EXPECT_EQ(start_url("127.0.0.1:5000", token, "my notes/中.md", std::nullopt),
            "http://127.0.0.1:5000/?token=" + token + "&file=my%20notes/%E4%B8%AD.md");
  EXPECT_EQ(start_url("127.0.0.1:5000", token, std::nullopt, "docs"),
            "http://127.0.0.1:5000/?token=" + token + "&folder=docs");
}

TEST(Token, ThirtyTwoLowerHexDigitsAndFresh) {
  auto a = generate_token(), b = generate_token();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 32u);
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(*a, *b);
}

// Sets or, for a null value, unsets an environment variable until the end of the scope. The
// environment belongs to the whole process, so no other thread should read or change it meanwhile.
class EnvOverride {
 public:
  EnvOverride(const char* name, const char* value) : name_(name) {
    // The old value is copied because setenv and unsetenv may invalidate the pointer from getenv.
    // An empty old_ means the variable was unset, which differs from being set to an empty string.
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~EnvOverride() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  // Not copied: the name must outlive this object, as the string literals used here do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DataDir, FollowsXdgThenHomeThenAccount) {
  {
    EnvOverride xdg("XDG_DATA_HOME", "/tmp/xdg-data");
    EnvOverride home("HOME", "/tmp/some-home");
    EXPECT_EQ(platform::data_dir(), "/tmp/xdg-data/sorvel");
  }
  {
    EnvOverride xdg("XDG_DATA_HOME", "relative/dir");  // not absolute: ignored
    EnvOverride home("HOME", "/tmp/some-home");
    EXPECT_EQ(platform::data_dir(), "/tmp/some-home/.local/share/sorvel");
  }
  // An unset HOME and an empty one must both fall back to the home folder in the account database.
  for (const char* empty_home : {static_cast<const char*>(nullptr), ""}) {
    EnvOverride xdg("XDG_DATA_HOME", nullptr);
    EnvOverride home("HOME", empty_home);
    passwd* record = getpwuid(getuid());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(platform::data_dir(), std::filesystem::path(record->pw_dir) / ".local/share/sorvel");
  }
}

TEST(LogFilter, TargetsAndDefaults) {
  // A bare level is the default for targets no entry matches. An entry covers its own name and
  // names below it after "::", so sorvel::app gets info but sorvelx falls to warn.
  auto filter = LogFilter::parse("sorvel=info,warn");
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->level_for("sorvel"), spdlog::level::info);
  EXPECT_EQ(filter->level_for("sorvel::app"), spdlog::level::info);
  EXPECT_EQ(filter->level_for("sorvelx"), spdlog::level::warn);
  EXPECT_EQ(filter->level_for("hyper"), spdlog::level::warn);

  // The entry for sorvel::app overrides the broader one for that target. Without a bare level,
  // unmatched targets are off.
  auto specific = LogFilter::parse("sorvel=warn,sorvel::app=debug");
  ASSERT_TRUE(specific);
  EXPECT_EQ(specific->level_for("sorvel::app"), spdlog::level::debug);
  EXPECT_EQ(specific->level_for("sorvel::export"), spdlog::level::warn);
  EXPECT_EQ(specific->level_for("other"), spdlog::level::off);

  // In turn: nothing at all, an unknown level, a missing target, a space in the target, and a
  // separator with no entries.
  for (const char* bad : {"", "sorvel=loud", "=info", "a b=info", ","})
    EXPECT_FALSE(LogFilter::parse(bad)) << bad;
}

}  // namespace
}  // namespace sorvel
