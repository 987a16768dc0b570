// Opening a large README-like Markdown document through GET /api/document on the real service
// (a headless child process), against the cmark-gfm command line with the same extensions
// (tables, strikethrough, task lists, footnotes) converting the same file, in the same run.
//
// Each round starts a fresh service: its first open is cold (no grammar loaded yet, nothing
// cached), then a changed copy of the file is opened warm. The reference runs between ours, in
// turns. Memory: the service's resident size when idle, its peak while opening the large document,
// and its size after a small document is opened next.
//
//   build/bench/open_document_bench [MB ...]      (default: 1 10)
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/http_client.hpp"
#include "support/readme_document.hpp"
#include "support/service_process.hpp"
#include "util/text.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using sorvel::test::HeadlessService;

constexpr int kRounds = 3;
constexpr int kWarmOpensPerRound = 2;

double millis(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A field of /proc/PID/status in kB, as MB.
double status_mb(pid_t pid, std::string_view field) {
  std::ifstream status(fmt::format("/proc/{}/status", pid));
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field)) return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024.0;
  return 0;
}

// Starts the peak resident size of `pid` afresh from its current size.
void reset_peak(pid_t pid) {
  std::ofstream(fmt::format("/proc/{}/clear_refs", pid)) << "5";
}

double open_in(const HeadlessService& service, const fs::path& file) {
  const auto start = Clock::now();
  auto reply = sorvel::test::http_request(
      service.port(),
      {.target = "/api/document?path=" + sorvel::percent_encode(file.string()),
       .headers = {{"x-sorvel-token", service.token()}}},
      std::chrono::seconds(120));
  const double ms = millis(Clock::now() - start);
  if (reply.status != 200) throw std::runtime_error(fmt::format("open failed: {}", reply.status));
  return ms;
}

// The cmark-gfm command line converting `file`, its HTML read through a pipe as ours is read from
// the socket.
double reference_open(const fs::path& file) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  const std::string path = file.string();
  std::vector<std::string> args = {"cmark-gfm", "-e", "table",     "-e",       "strikethrough", "-e",
                                   "tasklist",  "-e", "footnotes", "--unsafe", path};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "cmark-gfm", &actions, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cmark-gfm is not installed (Debian package cmark-gfm)");
  close(pipe_fds[1]);
  std::string html;
  char chunk[1 << 16];
  for (ssize_t n; (n = read(pipe_fds[0], chunk, sizeof chunk)) > 0;) html.append(chunk, static_cast<std::size_t>(n));
  int status = 0;
  waitpid(pid, &status, 0);
  const double ms = millis(Clock::now() - start);
  close(pipe_fds[0]);
  posix_spawn_file_actions_destroy(&actions);
  if (html.empty() || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("cmark-gfm failed on " + path);
  return ms;
}

void write_file(const fs::path& file, const std::string& header, const std::string& body) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << header << body;
}

std::string load_average() {
  std::ifstream loadavg("/proc/loadavg");
  std::string one, five;
  loadavg >> one >> five;
  return one + " " + five;
}

struct Spread {
  std::vector<double> ratios;
  std::string text() const {
    auto sorted = ratios;
    std::sort(sorted.begin(), sorted.end());
    return fmt::format("{:.2f} (spread {:.2f}–{:.2f})", median(ratios), sorted.front(), sorted.back());
  }
};

void measure(std::size_t megabytes, const fs::path& dir) {
  const std::string body = sorvel::test::ReadmeDocument::make(megabytes * 1000 * 1000);
  const fs::path file = dir / fmt::format("readme-{}mb.md", megabytes);
  const fs::path small = dir / "small.md";
  write_file(small, "", sorvel::test::ReadmeDocument::make(3000));
  std::vector<double> cold, warm, reference;
  Spread cold_ratio, warm_ratio;
  double idle = 0, peak = 0, after_switch = 0;
  for (int round = 0; round < kRounds; ++round) {
    HeadlessService service;
    // Every open sees new bytes, so the render cache never answers.
    write_file(file, fmt::format("<!-- round {} -->\n", round), body);
    if (round == 0) reference_open(file);  // the reference's first run warms the page cache for both
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double idle_now = status_mb(service.pid(), "VmRSS:");
    reset_peak(service.pid());

    const double ref_cold = reference_open(file);
    const double ours_cold = open_in(service, file);
    const double peak_now = status_mb(service.pid(), "VmHWM:");
    cold.push_back(ours_cold);
    reference.push_back(ref_cold);
    cold_ratio.ratios.push_back(ours_cold / ref_cold);

    for (int i = 0; i < kWarmOpensPerRound; ++i) {
      write_file(file, fmt::format("<!-- round {} open {} -->\n", round, i), body);
      const bool reference_first = i % 2 == 0;
      double ref = 0, ours = 0;
      if (reference_first) ref = reference_open(file);
      ours = open_in(service, file);
      if (!reference_first) ref = reference_open(file);
      warm.push_back(ours);
      reference.push_back(ref);
      warm_ratio.ratios.push_back(ours / ref);
    }

    open_in(service, small);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // freed memory goes back meanwhile
    const double after_now = status_mb(service.pid(), "VmRSS:");
    idle += idle_now / kRounds;
    peak = std::max(peak, peak_now - idle_now);
    after_switch = std::max(after_switch, after_now - idle_now);
  }
  fmt::print("{:.1f} MB README-like Markdown ({} rounds, load {}):\n", body.size() / 1e6, kRounds, load_average());
  fmt::print("  first open (cold service): {:.0f} ms median; cmark-gfm CLI {:.0f} ms; ratio {}\n", median(cold),
             median(reference), cold_ratio.text());
  fmt::print("  warm open (new bytes):     {:.0f} ms median; ratio {}   (target <= 1.3)\n", median(warm),
             warm_ratio.text());
  fmt::print("  memory: idle {:.0f} MB; peak while opening +{:.0f} MB (target <= +100 at 10 MB); after opening a "
             "3 KB document next +{:.0f} MB (target <= +60)\n",
             idle, peak, after_switch);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(static_cast<std::size_t>(std::atoi(argv[i])));
  if (sizes.empty()) sizes = {1, 10};
  try {
    sorvel::test::TempDir dir;
    for (std::size_t megabytes : sizes) measure(megabytes, dir.path());
  } catch (const std::exception& e) {
    fmt::print("open_document_bench: {}\n", e.what());
  }
  return 0;
}
