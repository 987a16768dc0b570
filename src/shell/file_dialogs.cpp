/*
 * Shows native file choosers and turns an accepted path into an event. Each public function builds
 * a dialog and hands it to show with a callback that owns what its event needs, because the
 * function returns before the user answers. When the answer comes, on_response reads the path,
 * runs the callback and frees both.
 */
#include "shell/file_dialogs.hpp"

#include <functional>
#include <memory>

#include "platform/gobject_ptr.hpp"
#include "shell/export_names.hpp"

namespace sorvel::shell {

namespace {

using platform::GCharPtr;
using platform::GObjectPtr;

// Keeps an open dialog and its callback alive between show and on_response; until then only the
// signal's data pointer refers to it.
struct PendingDialog {
  GObjectPtr<GtkFileChooserNative> dialog;
  std::function<void(std::string path)> on_accept;
};

void on_response(GtkNativeDialog*, gint response, gpointer data) {
  // Takes ownership before the first return, so a cancelled dialog is freed too.
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
  if (response != GTK_RESPONSE_ACCEPT) return;
  GObjectPtr<GFile> file(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(pending->dialog.get())));
  if (!file) return;
  GCharPtr path(g_file_get_path(file.get()));
  // A file without a local path gives null here and ends like a cancelled dialog.
  if (path) pending->on_accept(path.get());
}

GtkFileChooserNative* new_dialog(GtkWindow* parent, const char* title, GtkFileChooserAction action,
                                 const char* accept_label) {
  auto* dialog = gtk_file_chooser_native_new(title, parent, action, accept_label, "取消");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  return dialog;
}

// Patterns are matched case-sensitively, so each letter is spelled both ways: "README.MD" counts.
void add_filter(GtkFileChooser* chooser, const char* label, std::initializer_list<const char*> extensions) {
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, label);
  for (const char* extension : extensions) {
    std::string pattern = "*.";
    for (const char* c = extension; *c; ++c) {
      // Each letter becomes a bracket pair: "md" gives "*.[mM][dD]".
      pattern.append("[").push_back(static_cast<char>(g_ascii_tolower(*c)));
      pattern.push_back(static_cast<char>(g_ascii_toupper(*c)));
      pattern.append("]");
    }
    gtk_file_filter_add_pattern(filter, pattern.c_str());
  }
  // An empty list stands for all files.
  if (extensions.size() == 0) gtk_file_filter_add_pattern(filter, "*");
  gtk_file_chooser_add_filter(chooser, filter);
}

// Takes over the caller's reference to the dialog, so the caller must not release it.
void show(GtkFileChooserNative* dialog, std::function<void(std::string)> on_accept) {
  auto* pending = new PendingDialog{GObjectPtr<GtkFileChooserNative>(dialog), std::move(on_accept)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

void show_open_dialog(GtkWindow* parent, const EventSender& events, bool folders_only) {
  GtkFileChooserNative* dialog =
      folders_only ? new_dialog(parent, "打开文件夹", GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "打开")
                   : new_dialog(parent, "打开", GTK_FILE_CHOOSER_ACTION_OPEN, "打开");
  if (!folders_only) {
    add_filter(GTK_FILE_CHOOSER(dialog), "Markdown 文件", {"md", "markdown", "mdown"});
    add_filter(GTK_FILE_CHOOSER(dialog), "所有文件", {});
  }
  show(dialog, [events](std::string path) {
    // The path decides, not folders_only, since a chooser may return a folder in file mode too. A
    // path that no longer exists is posted as OpenFile.
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR))
      events.post(OpenFolder{std::move(path)});
    else
      events.post(OpenFile{std::move(path)});
  });
}

void show_export_save_dialog(GtkWindow* parent, const EventSender& events, std::string format,
                             const std::string& name, std::string html) {
  GtkFileChooserNative* dialog = new_dialog(parent, "导出", GTK_FILE_CHOOSER_ACTION_SAVE, "导出");
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_name(chooser, proposed_export_name(name, format).c_str());
  // Points at a string literal, not into format, so it stays valid when format is moved below.
  std::string_view extension = export_extension(format);
  if (extension == "pdf")
    add_filter(chooser, "PDF 文档", {"pdf"});
  else if (extension == "png")
    add_filter(chooser, "PNG 图片", {"png"});
  else
    add_filter(chooser, "HTML 网页", {"html", "htm"});
  add_filter(chooser, "所有文件", {});
  // The captures can be moved out because on_response runs the callback once at most and then
  // destroys it.
  show(dialog, [events, format = std::move(format), html = std::move(html)](std::string path) mutable {
    events.post(ExportChosen{std::move(format), std::move(path), std::move(html)});
  });
}

void show_export_folder_dialog(GtkWindow* parent, const EventSender& events, std::string root,
                               std::vector<std::string> exclude) {
  GtkFileChooserNative* dialog =
      new_dialog(parent, "导出目录", GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "导出到此");
  // The site usually goes beside the folder; left to itself the chooser opens on its recent files,
  // where no folder can be chosen.
  GCharPtr beside(g_path_get_dirname(root.c_str()));
  // For the root "/home/a/notes" the chooser opens in "/home/a". That folder is worked out before
  // root is moved into the callback.
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), beside.get());
  show(dialog, [events, root = std::move(root), exclude = std::move(exclude)](std::string path) mutable {
    events.post(ExportDirChosen{std::move(root), std::move(exclude), std::move(path)});
  });
}

}  // namespace sorvel::shell
