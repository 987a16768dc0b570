#pragma once
#include <string_view>

namespace sorvel {

// The registered media type for a file name's extension (ASCII case-insensitive), or
// "application/octet-stream" when the extension is unknown.
std::string_view mime_type_for(std::string_view file_name);

}  // namespace sorvel
