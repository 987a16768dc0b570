// Raw bytes into the connection loop of the real service (in-process, on 127.0.0.1, every route):
// whatever arrives ends in answers or a closed connection, and the next client is still served.
// The token is random and never given to the fuzzer: guarded routes refuse before reading a body,
// so no input can save, move or delete files on this machine.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "app/app_state.hpp"
#include "app/runtime.hpp"
#include "server/routes/routes.hpp"
#include "server/server.hpp"

namespace {

std::string random_token() {
  std::string token;
  std::random_device device;
  for (int i = 0; i < 32; ++i) token.push_back("0123456789abcdef"[device() % 16]);
  return token;
}

struct Service {
  std::string data_dir;
  sorvel::Runtime runtime{1};
  std::shared_ptr<sorvel::AppState> state;
  std::shared_ptr<sorvel::server::Server> server;

  Service() {
    char pattern[] = "/tmp/sorvel-fuzz-XXXXXX";
    data_dir = ::mkdtemp(pattern);
    state = sorvel::AppState::create(random_token(), data_dir, runtime);
    auto started = sorvel::server::Server::start(runtime, state, sorvel::server::build_router(), 0);
    if (!started) std::abort();
    server = *started;
  }
};

// libFuzzer's timeout alarm interrupts whatever call this thread is in (its handler does not ask
// for a restart): every wait is resumed on EINTR, against its own deadline.
bool wait_for(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd pfd{fd, events, 0};
    const int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

bool connect_to(int fd, std::uint16_t port, std::chrono::steady_clock::time_point deadline) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return true;
  if (errno != EINTR) return false;
  // An interrupted connect goes on by itself; its outcome is read once the socket is writable.
  if (!wait_for(fd, POLLOUT, deadline)) return false;
  int error = 0;
  socklen_t length = sizeof error;
  return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

// Sends `bytes`, ends the sending side, and reads until the service closes; false when it neither
// answers nor closes within 15 s of its last answer (first use of a large embedded file is slow
// under the sanitizers), or cannot be reached at all.
bool exchange(std::uint16_t port, std::string_view bytes, std::string* received) {
  constexpr auto patience = std::chrono::seconds(15);
  auto deadline = std::chrono::steady_clock::now() + patience;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  bool closed = false;
  if (fd >= 0 && connect_to(fd, port, deadline)) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // the service closed early: fine
      sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    while (wait_for(fd, POLLIN, deadline)) {
      char buffer[65536];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        closed = true;
        break;
      }
      if (received) received->append(buffer, static_cast<std::size_t>(n));
      deadline = std::chrono::steady_clock::now() + patience;
    }
  }
  if (fd >= 0) ::close(fd);
  return closed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Service* service = new Service;  // lives for the whole run
  const std::uint16_t port = service->server->local_endpoint().port();
  if (!exchange(port, std::string_view(reinterpret_cast<const char*>(data), size), nullptr)) std::abort();
  std::string answer;
  if (!exchange(port, "GET /assets/icon.svg HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
                &answer) ||
      !answer.starts_with("HTTP/1.1 200")) {
    std::fprintf(stderr, "the service stopped answering after this input\n");
    std::abort();
  }
  return 0;
}
