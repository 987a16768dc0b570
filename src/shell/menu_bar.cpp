/*
 * Builds the menu bar and the actions behind it from two constant tables. Each row becomes an
 * action on the window, and the menu entries refer to it as `win.` plus the row's name, so that
 * text is the only link between them. Activating one of the program's own items posts its id as an
 * event; a standard item is carried out at once on the view or the window. Shortcuts are tied to
 * the actions and not to the menu entries.
 */
#include "shell/menu_bar.hpp"

#include <string>
#include <vector>

#include "platform/gobject_ptr.hpp"

namespace sorvel::shell {

namespace {

using platform::GObjectPtr;

// One of the program's own items: its id is also its action's name ("win.<id>").
struct OwnItem {
  const char* id;
  const char* label;
  // May be empty; without the closing null that GTK needs, which `set_accels` adds.
  std::vector<const char*> accels;
};

// Linux places Quit at the end of File, Settings at the end of Edit and About in Help; the
// shortcuts use Ctrl where a Mac uses Command.
const OwnItem own_items[] = {
    {"file-open", "打开…", {"<Primary>o"}},
    {"file-open-folder", "打开文件夹…", {"<Primary><Shift>o"}},
    {"file-recent", "最近打开…", {}},
    {"file-save", "保存", {"<Primary>s"}},
    {"file-export-html", "导出为 HTML…", {}},
    {"file-export-pdf", "导出为 PDF…", {}},
    {"file-export-png", "导出为图片（PNG）…", {}},
    {"file-close", "关闭窗口", {"<Primary>w"}},
    {"app-quit", "退出 sorvel", {"<Primary>q"}},
    {"settings", "设置…", {"<Primary>comma"}},
    {"view-preview", "预览模式", {}},
    {"view-edit", "编辑模式", {}},
    {"view-split", "分屏模式", {}},
    {"view-filetree", "文件树侧栏", {"<Primary>b"}},
    {"view-toc", "目录侧栏", {}},
    {"view-zoom-in", "放大", {"<Primary>equal", "<Primary>plus", "<Primary>KP_Add"}},
    {"view-zoom-out", "缩小", {"<Primary>minus", "<Primary>KP_Subtract"}},
    {"view-zoom-reset", "重置缩放", {"<Primary>0", "<Primary>KP_0"}},
    {"help-shortcuts", "键盘快捷键", {"F1"}},
    {"about", "关于 sorvel", {}},
};

// The standard items. The edit commands act on the page's focused text field or editor.
struct StandardItem {
  const char* name;
  const char* label;
  // Null when the item has no shortcut.
  const char* accel;
  const char* editing_command;  // none for the window's own items
};

const StandardItem standard_items[] = {
    {"undo", "撤销", "<Primary>z", WEBKIT_EDITING_COMMAND_UNDO},
    {"redo", "重做", "<Primary><Shift>z", WEBKIT_EDITING_COMMAND_REDO},
    {"cut", "剪切", "<Primary>x", WEBKIT_EDITING_COMMAND_CUT},
    {"copy", "复制", "<Primary>c", WEBKIT_EDITING_COMMAND_COPY},
    {"paste", "粘贴", "<Primary>v", WEBKIT_EDITING_COMMAND_PASTE},
    {"select-all", "全选", "<Primary>a", WEBKIT_EDITING_COMMAND_SELECT_ALL},
    {"minimize", "最小化", "<Primary>m", nullptr},
    {"maximize", "最大化", nullptr, nullptr},
};

// The engine's own Paste command, asked for from outside the page, reads nothing from the clipboard:
// the text is read here and typed into the focused field instead, which also keeps it undoable.
void paste_clipboard_text(WebKitWebView* view) {
  // The text may arrive after this function has returned, so the request holds an extra reference
  // to the view, which the callback takes over and releases. Null or empty text inserts nothing.
  gtk_clipboard_request_text(
      gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
      [](GtkClipboard*, const gchar* text, gpointer data) {
        GObjectPtr<WebKitWebView> view(static_cast<WebKitWebView*>(data));
        if (text && *text)
          webkit_web_view_execute_editing_command_with_argument(view.get(), "InsertText", text);
      },
      g_object_ref(view));
}

// Paste has an editing command too, so it must be tested before the general branch. Among items
// without a command only `minimize` is matched by name; the rest toggle between maximized and
// normal size.
void run_standard(const StandardItem& item, GtkWindow* window, WebKitWebView* view) {
  if (item.editing_command && item.editing_command == std::string_view(WEBKIT_EDITING_COMMAND_PASTE))
    paste_clipboard_text(view);
  else if (item.editing_command)
    webkit_web_view_execute_editing_command(view, item.editing_command);
  else if (std::string_view(item.name) == "minimize")
    gtk_window_iconify(window);
  else if (gtk_window_is_maximized(window))
    gtk_window_unmaximize(window);
  else
    gtk_window_maximize(window);
}

const OwnItem& own(std::string_view id) {
  for (const auto& item : own_items)
    if (item.id == id) return item;
  // `g_error` ends the program, so a misspelt name in a menu list shows up at startup and no
  // return value is needed.
  g_error("menu item %.*s is not in the table", static_cast<int>(id.size()), id.data());
}

const StandardItem& standard(std::string_view name) {
  for (const auto& item : standard_items)
    if (item.name == name) return item;
  g_error("standard item %.*s is not in the table", static_cast<int>(name.size()), name.data());
}

// A menu written as item names in order; "|" starts a new section (shown as a separator) and
// "export" stands for the Export submenu.
GMenu* build_menu(std::initializer_list<std::string_view> entries) {
  // The caller receives the only reference to the returned menu and has to release it.
  GMenu* menu = g_menu_new();
  GObjectPtr<GMenu> section(g_menu_new());
  // Appending gives the menu its own reference to the section, so the pointer can move on to a
  // fresh one. Later items would otherwise land in the section already closed.
  auto close_section = [&] {
    g_menu_append_section(menu, nullptr, G_MENU_MODEL(section.get()));
    section.reset(g_menu_new());
  };
  for (std::string_view entry : entries) {
    if (entry == "|") {
      close_section();
    } else if (entry == "export") {
      // The nested call builds an ordinary menu with a single section; the current section keeps
      // it after the local reference goes.
      GObjectPtr<GMenu> submenu(build_menu({"file-export-html", "file-export-pdf", "file-export-png"}));
      g_menu_append_submenu(section.get(), "导出", G_MENU_MODEL(submenu.get()));
    } else if (entry.starts_with("std:")) {
      // The first four characters are the `std:` prefix: `std:undo` finds the row `undo` and
      // refers to the action `win.undo`.
      const StandardItem& item = standard(entry.substr(4));
      g_menu_append(section.get(), item.label, (std::string("win.") + item.name).c_str());
    } else {
      const OwnItem& item = own(entry);
      g_menu_append(section.get(), item.label, (std::string("win.") + item.id).c_str());
    }
  }
  // Adds the items after the last separator. For `help-shortcuts`, `|`, `about`, the separator
  // closes the first section and this call the second; without it `about` would be missing.
  close_section();
  return menu;
}

GMenu* build_menu_bar() {
  GMenu* bar = g_menu_new();
  // Takes over the reference that `build_menu` returned; the bar holds its own.
  auto add = [bar](const char* label, GMenu* submenu) {
    g_menu_append_submenu(bar, label, G_MENU_MODEL(submenu));
    g_object_unref(submenu);
  };
  add("文件", build_menu({"file-open", "file-open-folder", "|", "file-recent", "|", "file-save", "export",
                          "|", "file-close", "|", "app-quit"}));
  add("编辑", build_menu({"std:undo", "std:redo", "|", "std:cut", "std:copy", "std:paste", "|",
                          "std:select-all", "|", "settings"}));
  add("视图", build_menu({"view-preview", "view-edit", "view-split", "|", "view-filetree", "view-toc", "|",
                          "view-zoom-in", "view-zoom-out", "view-zoom-reset"}));
  add("窗口", build_menu({"std:minimize", "std:maximize"}));
  add("帮助", build_menu({"help-shortcuts", "|", "about"}));
  return bar;
}

// Borrowed pointers: the item lies in the constant table, and the window and view are not kept
// alive by this.
struct StandardTarget {
  const StandardItem* item;
  GtkWindow* window;
  WebKitWebView* view;
};

void set_accels(GtkApplication* app, const std::string& action, const std::vector<const char*>& accels) {
  std::vector<const char*> list(accels);
  // GTK reads the list up to a null pointer. An empty list becomes just that null, which leaves
  // the action without shortcuts.
  list.push_back(nullptr);
  gtk_application_set_accels_for_action(app, action.c_str(), list.data());
}

}  // namespace

void install_menu_bar(GtkApplication* app, GtkApplicationWindow* window, WebKitWebView* view,
                      const EventSender& events) {
  for (const auto& item : own_items) {
    GObjectPtr<GSimpleAction> action(g_simple_action_new(item.id, nullptr));
    g_signal_connect_data(
        action.get(), "activate", G_CALLBACK(+[](GSimpleAction* action, GVariant*, gpointer data) {
          // The action was created with the item's id as its name, so reading the name back gives
          // the id that `MainWindow` compares.
          static_cast<EventSender*>(data)->post(MenuCommand{g_action_get_name(G_ACTION(action))});
        }),
        new EventSender(events), [](gpointer data, GClosure*) { delete static_cast<EventSender*>(data); },
        GConnectFlags{});
    // Being in the window's action map is what gives the action its `win.` prefix in menus and
    // shortcuts.
    g_action_map_add_action(G_ACTION_MAP(window), G_ACTION(action.get()));
    set_accels(app, std::string("win.") + item.id, item.accels);
  }
  for (const auto& item : standard_items) {
    GObjectPtr<GSimpleAction> action(g_simple_action_new(item.name, nullptr));
    g_signal_connect_data(
        action.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
          auto* target = static_cast<StandardTarget*>(data);
          run_standard(*target->item, target->window, target->view);
        }),
        new StandardTarget{&item, GTK_WINDOW(window), view},
        [](gpointer data, GClosure*) { delete static_cast<StandardTarget*>(data); }, GConnectFlags{});
    g_action_map_add_action(G_ACTION_MAP(window), G_ACTION(action.get()));
    set_accels(app, std::string("win.") + item.name,
               item.accel ? std::vector{item.accel} : std::vector<const char*>{});
  }
  GObjectPtr<GMenu> bar(build_menu_bar());
  // The application keeps its own reference, so the local one can end with this function.
  gtk_application_set_menubar(app, G_MENU_MODEL(bar.get()));
}

}  // namespace sorvel::shell
