#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sorvel {

inline constexpr std::string_view kVersionText = "sorvel 0.1.1\n";
extern const std::string_view kHelpText;

struct CommandLine {
  std::optional<std::string> target;  // file or folder to open; the last one given wins
  std::vector<std::string> targets;   // every one given, in order: a running window opens them all
  bool headless = false;
  std::optional<std::uint16_t> port;
  bool show_version = false;
};

struct ShowHelp {};
struct UnknownOption {
  std::string argument;
};
using ParseResult = std::variant<CommandLine, ShowHelp, UnknownOption>;

// `args` excludes the program name.
ParseResult parse_command_line(std::span<const std::string_view> args);

// A port value: decimal 0..65535, optionally after one "+"; anything else is nothing.
std::optional<std::uint16_t> parse_port(std::string_view text);

}  // namespace sorvel
