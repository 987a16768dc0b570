#include "shell/open_requests.hpp"

#include "platform/gobject_ptr.hpp"

namespace sorvel::shell {

void post_open_requests(const EventSender& events, std::span<GFile*> files) {
  for (GFile* file : files) {
    platform::GCharPtr path(g_file_get_path(file));
    if (!path) continue;
    if (g_file_test(path.get(), G_FILE_TEST_IS_DIR))
      events.post(OpenFolder{path.get()});
    else
      events.post(OpenFile{path.get()});
  }
}

}  // namespace sorvel::shell
