// The real binary: help, version, unknown options, ports, start address, data directory and a
// clean Ctrl+C.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <filesystem>
#include <fstream>
#include <thread>

#include "main/command_line.hpp"
#include "support/http_client.hpp"
#include "support/service_process.hpp"

namespace sorvel {
namespace {

using test::run_sorvel;
using test::TempDir;

// Moves the home folder, and with it the default data directory, into a temporary folder, so that
// a run does not touch the files of whoever runs the tests. NO_COLOR keeps escape sequences out of
// the output that is compared as text.
std::vector<std::string> env_with_home(const TempDir& home) {
  return {"HOME=" + home.path().string(), "NO_COLOR=1"};
}

TEST(CommandLineBinary, HelpVersionAndUnknownOptions) {
  TempDir home;
  auto env = env_with_home(home);
  // The cases fix an order of precedence: an unknown option beats everything, help beats version
  // whatever their order, and version beats the port. An argument is matched whole, so
  // "--port=8080" and "-Hp" are reported as they were typed instead of being taken apart. Errors
  // print the message on the error stream, the help text on standard output, and exit with 2.
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out, err;
  } cases[] = {
      {{"--help"}, 0, std::string(kHelpText), ""},
      {{"-V", "-h"}, 0, std::string(kHelpText), ""},
      {{"-V"}, 0, "sorvel 0.1.1\n", ""},
      {{"--version", "-p", "1"}, 0, "sorvel 0.1.1\n", ""},
      {{"-V", "--bogus"}, 2, std::string(kHelpText), "unknown option: --bogus\n"},
      {{"--port=8080"}, 2, std::string(kHelpText), "unknown option: --port=8080\n"},
      {{"-Hp", "80"}, 2, std::string(kHelpText), "unknown option: -Hp\n"},
      {{"-"}, 2, std::string(kHelpText), "unknown option: -\n"},
  };
  for (const auto& c : cases) {
    auto result = run_sorvel(c.args, env);
    EXPECT_EQ(result.exit_code, c.exit_code) << c.args[0];
    EXPECT_EQ(result.out, c.out) << c.args[0];
    EXPECT_EQ(result.err, c.err) << c.args[0];
  }
  // Checked once after the loop: the runs share this home, so a folder left by one of them would
  // still be here.
  EXPECT_FALSE(std::filesystem::exists(home.path() / ".local"))
      << "help and version must not create the data dir";
}

TEST(CommandLineBinary, WithoutHeadlessOrADisplayStartUpPointsToHeadless) {
  TempDir home;
  auto result = run_sorvel({}, env_with_home(home));  // no DISPLAY in this environment
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(result.err.starts_with("Error: ")) << result.err;
  EXPECT_NE(result.err.find("--headless"), std::string::npos) << result.err;
}

// Without a data directory of its own in the environment, the service creates the default one
// below its home. The result of stop() is the exit status, so 0 means that the interrupt ended in
// an orderly exit.
TEST(CommandLineBinary, HeadlessPrintsTheStartAddressAndExitsCleanly) {
  test::HeadlessService service;
  EXPECT_EQ(test::http_get(service.port(), "/").status, 200u);
  EXPECT_TRUE(std::filesystem::is_directory(service.home() / ".local/share/sorvel"));
  EXPECT_EQ(service.stop(), 0);
}

TEST(CommandLineBinary, TargetResolution) {
  TempDir work;
  std::filesystem::create_directories(work.path() / "my docs");
  const std::string folder = (work.path() / "my docs").string();
  const std::string file = (work.path() / "笔记 1.md").string();
  {
    // The block ends this service before the next one starts with other targets.
    test::HeadlessService service({folder});
    // The expected address keeps the slashes and writes the space as %20. The temporary folder's
    // own path is put in unencoded, so it must hold no character that needs escaping.
    EXPECT_NE(service.start_line().find("&folder=" + (work.path() / "my%20docs").string()), std::string::npos)
        << service.start_line();
    EXPECT_EQ(service.start_line().find("&file="), std::string::npos);
  }
  {
    test::HeadlessService service({"a.md", file});  // the last target wins; missing files are still files
    // Non-ASCII names are encoded byte by byte from UTF-8: the first character is E7 AC 94, the
    // second E8 AE B0, then come the space as %20 and "1.md".
    EXPECT_NE(service.start_line().find("&file=" + work.path().string() + "/%E7%AC%94%E8%AE%B0%201.md"),
              std::string::npos)
        << service.start_line();
    EXPECT_EQ(service.start_line().find("a.md"), std::string::npos);
  }
}

TEST(CommandLineBinary, HeadlessOpensTheFileAtOnce) {
  TempDir work;
  const auto file = work.path() / "start.md";
  std::ofstream(file) << "# Start here\n";
  {
    test::HeadlessService service({file.string()});
    // The file is opened right after the address is printed.
    auto current = test::http_get(service.port(), "/api/document", service.token());
    // A request can arrive between the printed address and the opened file and then gets another
    // status. Up to 100 tries 20 ms apart give the service about two seconds before the check
    // below fails.
    for (int i = 0; i < 100 && current.status != 200; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      current = test::http_get(service.port(), "/api/document", service.token());
    }
    EXPECT_EQ(current.status, 200u);
    EXPECT_NE(current.body.find("\"title\":\"Start here\""), std::string::npos) << current.body;
  }
  {
    test::HeadlessService service({(work.path() / "missing.md").string()});
    auto current = test::http_get(service.port(), "/api/document", service.token());
    EXPECT_EQ(current.status, 404u);  // nothing opened, but the service keeps running
    EXPECT_EQ(service.stop(), 0);
  }
}

// Binding to port 0 lets the system pick a port that is free. The acceptor closes when the
// function returns, which releases the port for the service to bind.
std::uint16_t free_port() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
  return probe.local_endpoint().port();
}

TEST(CommandLineBinary, PortRules) {
  const auto port = free_port();
  // A leading plus sign is accepted and does not change the number.
  test::HeadlessService explicit_port({"-p", "+" + std::to_string(port)});
  EXPECT_EQ(explicit_port.port(), port);

  // The same port again: refused with an error and status 1.
  TempDir home;
  // The first service is still running here and holds the port, which is what makes this start
  // fail.
  auto second = run_sorvel({"--headless", "--port", std::to_string(port)}, env_with_home(home));
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_TRUE(second.err.starts_with("Error: ")) << second.err;
  EXPECT_EQ(second.out.find("sorvel headless"), std::string::npos);

  // A port out of range, one that is not a number and an option without its value do not stop the
  // start; the service takes some other port.
  for (auto ignored : {std::vector<std::string>{"-p", "70000"}, {"-p", "abc"}, {"-p"}}) {
    test::HeadlessService service(ignored);
    EXPECT_NE(service.port(), 0);
    // 70000 cut to 16 bits would be 4464, so this shows that the number was dropped and not
    // wrapped around.
    EXPECT_NE(service.port(), 70000 % 65536);
  }
}

TEST(CommandLineBinary, DataDirectoryThatCannotBeCreatedIsAnError) {
  TempDir home;
  // With a regular file in this place no folder can be created below it, not even by root, whom
  // missing permissions would not stop.
  std::ofstream(home.path() / ".local") << "a file where a folder must go";
  auto result = run_sorvel({"--headless"}, env_with_home(home));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(result.err.starts_with("Error: ")) << result.err;
  EXPECT_EQ(result.out.find("sorvel headless"), std::string::npos);
}

TEST(CommandLineBinary, XdgDataHomeHoldsTheDataDirectory) {
  TempDir data;
  // The data directory sits directly below the given folder, without the ".local/share" that goes
  // between it and the home folder.
  test::HeadlessService service({}, {"XDG_DATA_HOME=" + data.path().string()});
  EXPECT_TRUE(std::filesystem::is_directory(data.path() / "sorvel"));
}

}  // namespace
}  // namespace sorvel
