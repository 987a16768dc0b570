/*
 * Turns off WebKitGTK's DMA-BUF renderer through the environment when /dev/dri lists no render
 * node.
 */
#include "shell/software_rendering.hpp"

#include <cstdlib>
#include <filesystem>

namespace sorvel::shell {

namespace {

bool has_render_node() {
  std::error_code ec;
  // With `ec`, a missing directory gives an empty loop, not an exception.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
    if (entry.path().filename().string().starts_with("renderD")) return true;
  return false;
}

}  // namespace

void prefer_shared_memory_rendering_without_gpu() {
  if (!has_render_node()) setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

}  // namespace sorvel::shell
