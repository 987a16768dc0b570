/*
 * Loads the history by reading, parsing and converting its file, and saves it by the reverse path.
 * Read, parse and field errors all end in an empty History, so a damaged file does not stop the
 * caller.
 */
#include "settings/history_store.hpp"

#include "settings/data_file.hpp"
#include "util/json_fields.hpp"

namespace sorvel {

History load_history(const std::filesystem::path& data_dir) {
  auto text = read_data_file(data_dir / kHistoryFileName);
  if (!text) return {};
  try {
    return History::from_json(nlohmann::json::parse(*text));
  } catch (const nlohmann::json::exception&) {
    return {};
  } catch (const JsonFieldError&) {
    return {};
  }
}

std::expected<void, std::error_code> save_history(const std::filesystem::path& data_dir,
                                                  const History& history) {
  return write_data_file(data_dir, kHistoryFileName, pretty_json(history.to_json()));
}

}  // namespace sorvel
