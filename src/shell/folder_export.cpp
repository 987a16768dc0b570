/*
 * Runs a folder export on a thread that owns its arguments and posts the result; destroying the
 * returned jthread waits until that is done.
 */
#include "shell/folder_export.hpp"

#include "export/export_directory.hpp"

namespace sorvel::shell {

std::jthread start_folder_export(EventSender events, std::string root, std::string destination,
                                 std::vector<std::string> exclude) {
  return std::jthread([events = std::move(events), root = std::move(root),
                       destination = std::move(destination), exclude = std::move(exclude)] {
    events.post(ExportDirFinished{export_directory(root, destination, exclude)});
  });
}

}  // namespace sorvel::shell
