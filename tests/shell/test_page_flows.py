"""The menu drives the page: view modes, the edit items in the editor, saving, and closing with
unsaved edits, which the page asks about before the window goes."""
import os
import subprocess
import time
import unittest

from harness import Home, Window, find_windows, make_folder, wait_until

SOURCE = "# 编辑器标题\n\nFirst paragraph.\n"


class PageFlowsTest(unittest.TestCase):
    def setUp(self):
        self.home = Home()
        self.docs = make_folder({"doc.md": SOURCE})
        self.path = os.path.join(self.docs, "doc.md")
        self.addCleanup(self.home.cleanup)
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", self.docs]))
        self.window = Window(self.home, self.path)
        self.addCleanup(self.window.stop)
        self.window.wait_for_page_text("编辑器标题")

    def file_text(self):
        with open(self.path, encoding="utf-8") as f:
            return f.read()

    def edit_mode_with_focus(self, expected=SOURCE):
        """Edit mode from the View menu, then a click into the editor as a user would, until Select
        All takes the editor's text alone (the Markdown source, heading marks and all)."""
        self.window.activate("view-edit")
        _, _, width, height = self.window.geometry()

        def focused():
            time.sleep(0.5)
            self.window.click(width // 3, height // 2)
            text = self.window.page_text()
            return text if text.strip() == expected.strip() else None
        return wait_until(focused, timeout=40, interval=0.5, what="the focus in the editor")

    def test_view_mode_items_switch_between_source_and_preview(self):
        self.assertNotIn("# 编辑器标题", self.window.page_text())
        self.assertEqual(self.edit_mode_with_focus().strip(), SOURCE.strip())
        self.window.screenshot("window-edit-mode")
        self.window.activate("view-preview")
        wait_until(lambda: "# 编辑器标题" not in self.window.page_text() and "编辑器标题" in self.window.page_text(),
                   what="the rendered document again")

    def test_edit_items_work_in_the_editor(self):
        self.edit_mode_with_focus()
        self.window.activate("select-all")
        self.window.activate("cut")
        wait_until(lambda: self.window.clipboard_text().strip() == SOURCE.strip(), what="Cut to fill the clipboard")
        self.window.activate("paste")
        self.assertEqual(self.window.wait_for_page_text("编辑器标题").strip(), SOURCE.strip())
        self.window.activate("select-all")
        self.window.activate("cut")
        wait_until(lambda: self.window.page_text(timeout=1) == "", what="the editor emptied by Cut")
        self.window.activate("undo")
        self.window.wait_for_page_text("First paragraph.")
        self.window.activate("undo")
        wait_until(lambda: self.window.page_text(timeout=1) == "", what="Undo to take the paste back")
        self.window.activate("redo")
        self.window.wait_for_page_text("First paragraph.")

    def type_unsaved_line(self):
        self.edit_mode_with_focus()
        self.window.key("ctrl+End")
        self.window.paste_text("Unsaved line")
        return self.window.wait_for_page_text("Unsaved line")

    def test_save_item_writes_the_editors_text(self):
        self.type_unsaved_line()
        self.window.activate("file-save")
        wait_until(lambda: "Unsaved line" in self.file_text(), what="the file saved")

    def test_closing_with_unsaved_edits_asks_and_cancel_keeps_everything(self):
        self.type_unsaved_line()
        for how in ("ctrl+q", "ctrl+w"):
            with self.subTest(how=how):
                self.window.key(how)
                self.window.wait_for_page_text("未保存的更改")
                self.window.screenshot(f"window-unsaved-question-{how}")
                self.window.key("Escape")  # the question's cancel
                wait_until(lambda: "未保存的更改" not in self.window.page_text(), what="the question to go")
                self.assertIsNone(self.window.process.poll(), "cancel keeps the window")
                self.assertTrue(find_windows("sorvel"))
        self.edit_mode_with_focus(SOURCE + "Unsaved line")
        self.assertEqual(self.file_text(), SOURCE)

    def test_closing_with_unsaved_edits_and_dont_save_closes_without_writing(self):
        self.type_unsaved_line()
        self.window.activate("app-quit")
        self.window.wait_for_page_text("未保存的更改")
        # The question's buttons in order: don't save, cancel, save (which has the focus).
        self.window.key("shift+Tab")
        self.window.key("shift+Tab")
        self.window.key("space")
        self.assertEqual(self.window.wait_exit(), 0)
        self.assertEqual(self.file_text(), SOURCE)


if __name__ == "__main__":
    unittest.main()
