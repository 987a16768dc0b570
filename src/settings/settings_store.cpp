#include "settings/settings_store.hpp"
namespace sorvel {
Settings load_settings(const std::filesystem::path&) { return {}; }
}  // namespace sorvel
