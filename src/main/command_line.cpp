/*
 * Walks the arguments once, left to right, gathering flags, port and targets into one result; help
 * or an unknown option ends the walk at once and discards what was gathered.
 */
#include "main/command_line.hpp"

namespace sorvel {

const std::string_view kHelpText =
    "sorvel 0.1.1 \xE2\x80\x94 本地 Markdown 阅读器\n"
    "\n"
    "用法:\n"
    "  sorvel [FILE|FOLDER] [OPTIONS]\n"
    "\n"
    "选项:\n"
    "  -H, --headless   不启动窗口，仅在 localhost 提供 HTTP 服务\n"
    "  -p, --port PORT  指定端口（默认随机）\n"
    "  -V, --version    显示版本\n"
    "  -h, --help       显示帮助\n";

std::optional<std::uint16_t> parse_port(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Checked after each digit so the value cannot wrap: the largest ever computed is 65535 * 10 +
    // 9 = 655359.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

ParseResult parse_command_line(std::span<const std::string_view> args) {
  CommandLine line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == "-H" || arg == "--headless") {
      line.headless = true;
    } else if (arg == "-p" || arg == "--port") {
      // The next argument is consumed even when it is no port: "-p x" keeps any earlier port, and
      // x does not become a target.
      if (i + 1 < args.size())
        if (auto port = parse_port(args[++i])) line.port = port;
    } else if (arg == "-V" || arg == "--version") {
      line.show_version = true;
    } else if (arg == "-h" || arg == "--help") {
      return ShowHelp{};
    } else if (arg.starts_with('-')) {
      return UnknownOption{std::string(arg)};
    } else {
      line.target = std::string(arg);
      line.targets.emplace_back(arg);
    }
  }
  return line;
}

}  // namespace sorvel
