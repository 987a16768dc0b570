#pragma once
// The requests posted into the window's event loop; the loop's handler is the only code that acts
// on the window, the web view, the menu and the dialogs.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "export/export_directory.hpp"

namespace sorvel::shell {

struct ShowOpenPanel {};
struct ShowOpenFolderPanel {};
struct OpenFile {
  std::string path;
};
struct OpenFolder {
  std::string path;
};
struct CloseWindow {};
struct MenuCommand {
  std::string id;
};
struct ExportRequested {
  std::string format, name, html;
};
struct ExportDirRequested {
  std::string root;
  std::vector<std::string> exclude;
};
struct ExportChosen {
  std::string format, path, html;
};
struct ExportDirChosen {
  std::string root;
  std::vector<std::string> exclude;
  std::string destination;
};
// A PDF or PNG export in the hidden export view; `job` tells a late event of an export that has
// already ended from one of the export that runs now.
struct RenderReady {
  std::uint64_t job;
  std::string format, path;
  std::uint32_t height;  // of the settled document, in px
};
struct RenderFinished {
  std::uint64_t job;
  std::string format, path;
  bool success;
  std::optional<std::string> data;
  std::string error;
};
struct ExportDirFinished {
  std::expected<ExportSummary, std::string> result;
};

using ShellEvent =
    std::variant<ShowOpenPanel, ShowOpenFolderPanel, OpenFile, OpenFolder, CloseWindow, MenuCommand,
                 ExportRequested, ExportDirRequested, ExportChosen, ExportDirChosen, ExportDirFinished,
                 RenderReady, RenderFinished>;

}  // namespace sorvel::shell
