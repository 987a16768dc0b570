#pragma once
// What the page is told when a folder export ends.
#include <expected>
#include <string>

#include "export/export_directory.hpp"

namespace sorvel::shell {

std::string folder_export_message(const std::expected<ExportSummary, std::string>& result);

}  // namespace sorvel::shell
