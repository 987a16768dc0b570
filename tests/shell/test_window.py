"""The window opens on the start document, the menu reaches the page and the dialogs, and the
window closes as the user asks."""
import os
import signal
import subprocess
import time
import unittest

from harness import Home, Window, dismiss_dialog, find_windows, make_folder, offer_clipboard_text, wait_until


class WindowTest(unittest.TestCase):
    def setUp(self):
        self.home = Home()
        self.docs = make_folder({
            "笔记.md": "# 窗口里的标题\n\n第一段正文，含中文与 `code`。\n\n## Second heading\n\n- one\n- two\n",
            "other.md": "# Another document\n\nOpened through the dialog.\n",
        })
        self.addCleanup(self.home.cleanup)
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", self.docs]))

    def start(self, *args):
        window = Window(self.home, *args)
        self.addCleanup(window.stop)
        return window

    def test_shows_the_start_document_in_a_window_of_its_own(self):
        path = os.path.join(self.docs, "笔记.md")
        window = self.start(path)
        wait_until(lambda: self.home.recent_paths()[:1] == [path], what="the document recorded as opened")
        time.sleep(1)
        # Before the text is copied below, which selects all of it.
        window.screenshot("window-start-document")
        text = window.wait_for_page_text("窗口里的标题")
        self.assertIn("第一段正文，含中文与 code。", text)
        self.assertIn("Second heading", text)
        _, _, width, height = window.geometry()
        self.assertEqual((width, height), (1100, 780))

    def test_open_dialog_from_the_keyboard_opens_the_chosen_file(self):
        window = self.start(os.path.join(self.docs, "笔记.md"))
        window.wait_for_page_text("窗口里的标题")
        window.key("ctrl+o")
        dialog = wait_until(lambda: find_windows("打开"), what="the open dialog")[0]
        window.screenshot("window-open-dialog")
        # Paste the path into the dialog's location field, as a user can.
        subprocess.run(["xdotool", "windowfocus", "--sync", dialog], check=True, timeout=10)
        subprocess.run(["xdotool", "key", "ctrl+l"], check=True, timeout=10)
        offer_clipboard_text(os.path.join(self.docs, "other.md"),
                             lambda: subprocess.run(["xdotool", "key", "ctrl+v"], check=True, timeout=10))
        window.screenshot("window-open-dialog-typed")
        subprocess.run(["xdotool", "key", "Return"], check=True, timeout=10)
        wait_until(lambda: not find_windows("打开"), what="the dialog to close")
        window.wait_for_page_text("Another document")

    def test_file_menu_items_show_their_dialogs(self):
        window = self.start(os.path.join(self.docs, "笔记.md"))
        window.wait_for_page_text("窗口里的标题")
        # F10 opens the menu bar's first menu (文件); its items are reached with the arrow keys.
        for downs, title in ((1, "打开"), (2, "打开文件夹")):
            with self.subTest(title=title):
                window.key("F10")
                time.sleep(0.3)
                for _ in range(downs):
                    subprocess.run(["xdotool", "key", "Down"], check=True, timeout=10)
                subprocess.run(["xdotool", "key", "Return"], check=True, timeout=10)
                dismiss_dialog(title)

    def test_page_asks_for_the_open_dialog_through_its_message_channel(self):
        window = self.start()
        # The welcome screen; the toolbar's first button is the page's own open button.
        window.wait_for_page_text("本地 Markdown 阅读器")
        window.key("Tab")
        window.key("space")
        dismiss_dialog("打开")
        self.assertIn("本地 Markdown 阅读器", window.page_text())

    def test_cancelled_folder_dialog_changes_nothing(self):
        path = os.path.join(self.docs, "笔记.md")
        window = self.start(path)
        window.wait_for_page_text("窗口里的标题")
        window.activate("file-open-folder")
        dismiss_dialog("打开文件夹")
        self.assertIn("窗口里的标题", window.page_text())
        self.assertEqual(self.home.recent_paths(), [path])

    def test_quit_without_unsaved_edits_ends_the_program(self):
        for how in ("keyboard", "menu", "ctrl+c in the terminal"):
            with self.subTest(how=how):
                window = self.start(os.path.join(self.docs, "笔记.md"))
                window.wait_for_page_text("窗口里的标题")
                helpers = window.helper_processes()
                self.assertTrue(helpers, "the web engine's helper processes run beside the window")
                if how == "keyboard":
                    window.key("ctrl+q")
                elif how == "menu":
                    window.activate("app-quit")
                else:
                    window.process.send_signal(signal.SIGINT)
                self.assertEqual(window.wait_exit(), 0)
                # The service and the web engine's helpers end with it.
                wait_until(lambda: not any(os.path.exists(f"/proc/{pid}") for pid in helpers),
                           what="the helper processes to end")
                self.assertFalse(find_windows("sorvel"))

if __name__ == "__main__":
    unittest.main()
