#pragma once
// Placeholder until the current-document work lands.
#include <string>

namespace sorvel {
struct OpenDocument {};
struct RenderCacheEntry {};
}  // namespace sorvel
