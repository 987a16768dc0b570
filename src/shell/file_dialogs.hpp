#pragma once
// The open and export dialogs, modal to the window. Each posts its outcome as a `ShellEvent`;
// a cancelled dialog posts nothing.
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "shell/event_sender.hpp"

namespace sorvel::shell {

// A Markdown file (or, where the desktop's chooser allows it, a folder), or a folder only.
void show_open_dialog(GtkWindow* parent, const EventSender& events, bool folders_only);

// Where to write a document export; posts `ExportChosen` with the format and the HTML.
void show_export_save_dialog(GtkWindow* parent, const EventSender& events, std::string format,
                             const std::string& name, std::string html);

// The folder a folder export writes into; posts `ExportDirChosen` with the root and exclusions.
void show_export_folder_dialog(GtkWindow* parent, const EventSender& events, std::string root,
                               std::vector<std::string> exclude);

}  // namespace sorvel::shell
