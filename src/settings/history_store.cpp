#include "settings/history_store.hpp"
namespace sorvel {
History load_history(const std::filesystem::path&) { return {}; }
}  // namespace sorvel
