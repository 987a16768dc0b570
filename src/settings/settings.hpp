#pragma once
// Placeholder until the settings store lands.
namespace sorvel {
struct Settings {};
}  // namespace sorvel
