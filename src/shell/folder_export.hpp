#pragma once
// A folder export runs on a thread of its own, so the window stays responsive however large the
// folder; its only way back is the `ExportDirFinished` it posts.
#include <string>
#include <thread>
#include <vector>

#include "shell/event_sender.hpp"

namespace sorvel::shell {

std::jthread start_folder_export(EventSender events, std::string root, std::string destination,
                                 std::vector<std::string> exclude);

}  // namespace sorvel::shell
