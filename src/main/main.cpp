// Entry point: parse the command line, set up logging, the token and the data directory, start
// the run time, the shared state and the loopback service, then run the window (or hand the files
// to the window already running) or, headless, wait for Ctrl+C.
#include <sys/resource.h>

#include <boost/asio/signal_set.hpp>

#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <future>
#include <iostream>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "app/current_document.hpp"
#include "app/runtime.hpp"
#include "main/command_line.hpp"
#include "main/start_url.hpp"
#include "main/token.hpp"
#include "platform/data_dir.hpp"
#if SORVEL_WITH_SHELL
#include "main/shell_module.hpp"
#include "shell/open_targets.hpp"
#include "shell/running_window.hpp"
#include "shell/software_rendering.hpp"
#endif
#include "server/routes/routes.hpp"
#include "server/server.hpp"
#include "util/log.hpp"
#include "util/memory_release.hpp"

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogFilterVariable = "SORVEL_LOG";

int fail(const std::string& message) {
  std::cerr << "Error: " << message << std::endl;
  return 1;
}

void setup_logging() {
  std::optional<sorvel::LogFilter> filter;
  if (const char* text = std::getenv(kLogFilterVariable)) filter = sorvel::LogFilter::parse(text);
  if (!filter) filter = sorvel::LogFilter::parse("sorvel=info,warn");
  const char* no_color = std::getenv("NO_COLOR");
  sorvel::install_logging(*filter, !(no_color && *no_color));
}

// Many idle page connections are normal; the default soft limit of 1024 descriptors is low.
void raise_descriptor_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  auto parsed = sorvel::parse_command_line(args);
  if (std::holds_alternative<sorvel::ShowHelp>(parsed)) {
    std::cout << sorvel::kHelpText << std::flush;
    return 0;
  }
  if (auto* unknown = std::get_if<sorvel::UnknownOption>(&parsed)) {
    std::cerr << "unknown option: " << unknown->argument << std::endl;
    std::cout << sorvel::kHelpText << std::flush;
    return 2;
  }
  const auto& line = std::get<sorvel::CommandLine>(parsed);
  if (line.show_version) {
    std::cout << sorvel::kVersionText << std::flush;
    return 0;
  }
  setup_logging();
  sorvel::map_large_blocks_alone();
  auto token = sorvel::generate_token();
  if (!token) return fail(token.error());

  const fs::path data_dir = sorvel::platform::data_dir();
  std::error_code ec;
  fs::create_directories(data_dir, ec);
  if (ec) return fail("cannot create data directory " + data_dir.string() + ": " + ec.message());

  std::optional<std::string> target = line.target;
#if SORVEL_WITH_SHELL
  // One window per session: a later launch hands its files to it and ends before any service
  // starts, without loading the window's libraries.
  std::future<std::expected<sorvel::shell::ShellEntry, std::string>> shell_module;
  if (!line.headless) {
    sorvel::shell::prefer_shared_memory_rendering_without_gpu();
    auto handed_over = sorvel::shell::hand_over_to_running_window(line.targets);
    if (!handed_over) return fail(handed_over.error());
    if (*handed_over) return 0;
    // Linking GTK and WebKitGTK takes a while: it goes on beside the service's start.
    shell_module = std::async(std::launch::async, sorvel::load_shell_module);
    // The desktop may hand over a file:// address instead of a path.
    if (target) target = sorvel::shell::open_target_path(*target);
  }
#else
  if (!line.headless)
    return fail(
        "this build has no desktop window; run with --headless and open the printed address in a browser");
#endif

  raise_descriptor_limit();
  sorvel::Runtime runtime;
  auto state = sorvel::AppState::create(*token, data_dir, runtime);
  auto server =
      sorvel::server::Server::start(runtime, state, sorvel::server::build_router(), line.port.value_or(0));
  if (!server) return fail(server.error());

  std::optional<std::string> file, folder;
  if (target) {
    if (fs::is_directory(*target, ec))
      folder = target;
    else
      file = target;
  }
  const auto endpoint = (*server)->local_endpoint();
  const std::string address = endpoint.address().to_string() + ":" + std::to_string(endpoint.port());

#if SORVEL_WITH_SHELL
  if (shell_module.valid()) {
    auto run_window = shell_module.get();
    sorvel::logger("sorvel")->debug("start-up: service on {}, window module loaded", address);
    if (!run_window) {
      runtime.shutdown();
      return fail(run_window.error());
    }
    std::vector<const char*> targets;
    for (const auto& each : line.targets) targets.push_back(each.c_str());
    const SorvelWindowStart start{address.c_str(),  token->c_str(),  file ? file->c_str() : nullptr,
                                  folder ? folder->c_str() : nullptr, targets.data(), targets.size()};
    char error[512] = "";
    const int status = (*run_window)(&start, error, sizeof error);
    runtime.shutdown();
    if (status != 0) return fail(error);
    return 0;
  }
#endif

  // Ctrl+C (or a polite kill) ends the run cleanly from here on.
  std::promise<void> interrupted;
  boost::asio::signal_set signals(runtime.io(), SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code& error, int) {
    if (!error) interrupted.set_value();
  });
  std::cout << "sorvel headless: " << sorvel::start_url(address, *token, file, folder) << "\n"
            << "(Ctrl+C 退出)" << std::endl;
  if (file) {
    // The page shows its own error when it asks for a file that could not be opened.
    if (auto opened = sorvel::open_document(*state, *file, folder); !opened)
      sorvel::logger("sorvel")->warn("open {}: {}", *file, opened.error().display());
  }

  interrupted.get_future().wait();
  runtime.shutdown();
  return 0;
}
