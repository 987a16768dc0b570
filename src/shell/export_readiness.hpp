#pragma once
// How a document loaded into the hidden export view tells the native side that it has laid out,
// and how tall it is.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sorvel::shell {

// The script that posts {type:'export-ready', format, path, height} once the document has loaded.
// A path that is not valid UTF-8 is sent as "", a format that is not as "pdf".
std::string readiness_script(std::string_view format, std::string_view path);

// `html` with `script` just before its last "</body>", or at its end when it has none.
std::string with_readiness_script(std::string_view html, std::string_view script);

struct Ready {
  std::string format;
  std::string path;
  std::uint32_t height = 0;
};

// A readiness message: a JSON object (or array in member order type, format, path, height) whose
// type is "export-ready", with a format and a non-empty path. Anything else is none.
std::optional<Ready> parse_ready_message(std::string_view text);

}  // namespace sorvel::shell
