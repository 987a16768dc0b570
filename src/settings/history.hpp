#pragma once
// Placeholder until the history store lands.
namespace sorvel {
struct History {};
}  // namespace sorvel
