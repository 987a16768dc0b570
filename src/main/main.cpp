// Entry point: parse the command line, set up logging, the token and the data directory, start
// the run time, the shared state and the loopback service, then wait for Ctrl+C.
#include <sys/resource.h>

#include <boost/asio/signal_set.hpp>

#include <cstdio>
#include <cstdlib>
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
#include "server/routes/routes.hpp"
#include "server/server.hpp"
#include "util/log.hpp"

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
  if (!line.headless)
    return fail(
        "this build has no desktop window; run with --headless and open the printed address in a browser");

  setup_logging();
  auto token = sorvel::generate_token();
  if (!token) return fail(token.error());

  const fs::path data_dir = sorvel::platform::data_dir();
  std::error_code ec;
  fs::create_directories(data_dir, ec);
  if (ec) return fail("cannot create data directory " + data_dir.string() + ": " + ec.message());

  raise_descriptor_limit();
  sorvel::Runtime runtime;
  // Ctrl+C (or a polite kill) ends the run cleanly from here on.
  std::promise<void> interrupted;
  boost::asio::signal_set signals(runtime.io(), SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code& error, int) {
    if (!error) interrupted.set_value();
  });
  auto state = sorvel::AppState::create(*token, data_dir, runtime);
  auto server =
      sorvel::server::Server::start(runtime, state, sorvel::server::build_router(), line.port.value_or(0));
  if (!server) return fail(server.error());

  std::optional<std::string> file, folder;
  if (line.target) {
    if (fs::is_directory(*line.target, ec))
      folder = line.target;
    else
      file = line.target;
  }
  const auto endpoint = (*server)->local_endpoint();
  const std::string address = endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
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
