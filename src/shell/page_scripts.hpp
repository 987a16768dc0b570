#pragma once
// The scripts the native side runs in the page. Each first checks that the page defined the
// function, so a call before the page has booted does nothing.
#include <optional>
#include <string>
#include <string_view>

namespace sorvel::shell {

// `action` comes from the fixed menu table, never from outside input.
std::string menu_action_script(std::string_view action);

std::string native_close_script();

// {"message":…,"ok":…,"path":…} with path null when there is none or it is not valid UTF-8.
std::string export_done_script(bool ok, const std::optional<std::string>& path, std::string_view message);

// The success of a document export written to `target` ("已导出 " + target, empty when the path is
// not valid UTF-8).
std::string export_written_script(const std::string& target);

}  // namespace sorvel::shell
