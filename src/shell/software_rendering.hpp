#pragma once
// WebKitGTK draws through DMA-BUF buffers from a GPU render node. Without one (a virtual or remote
// X server, a machine without graphics drivers) the page stays blank instead of falling back, so
// the web engine is told to draw in shared memory. A user's own setting is kept.
namespace sorvel::shell {

// Call before the first web view exists, while the process has one thread.
void prefer_shared_memory_rendering_without_gpu();

}  // namespace sorvel::shell
