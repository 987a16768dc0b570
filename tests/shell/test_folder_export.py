"""Exporting a folder from the tree in the window: the folder's menu item asks the program for the
destination with its own folder chooser, the site is written there by the export thread, and the
page tells how it went; a destination nothing can be written into gives the error and no site."""
import os
import subprocess
import tempfile
import time
import unittest

from harness import Home, Window, find_windows, make_folder, offer_clipboard_text, read_only_folder, wait_until

FILES = {
    "站点/甲.md": "# 甲页\n\n中文正文，链接到 [乙](子/乙.md)。\n",
    "站点/子/乙.md": "# 乙页\n\n第二篇。\n",
    "说明.md": "# 根目录说明\n\n不在导出的目录里。\n",
}
# The folder's row is the tree's first (folders come before files): below the menu bar, the toolbar
# and the tree's header. Its folder icon is drawn in colour once the tree is listed.
ROW_X, FIRST_ROW_Y = 66, 131
ICON_X = 40
# In a folder's menu the export item comes after "新建文件", "新建文件夹" and the file manager's item.
ITEMS_BEFORE_EXPORT = 3


class FolderExportTest(unittest.TestCase):
    def setUp(self):
        self.home = Home()
        self.addCleanup(self.home.cleanup)
        self.docs = make_folder(FILES)
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", self.docs]))
        self.out = tempfile.mkdtemp(prefix="sorvel-folder-export-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", self.out]))
        self.window = Window(self.home, self.docs)
        self.addCleanup(self.window.stop)
        wait_until(self.folder_icon_shown, timeout=40, interval=0.3, what="the folder's row in the tree")

    def folder_icon_shown(self):
        pixel = subprocess.run(["import", "-window", self.window.id, "-crop", f"1x1+{ICON_X}+{FIRST_ROW_Y}",
                                "-format", "%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]", "info:"],
                               capture_output=True, text=True, timeout=30).stdout.split()
        if len(pixel) != 3:
            return False
        red, green, blue = map(int, pixel)
        return red - blue > 100

    def export_folder_to(self, destination):
        """The folder's menu from a right click on its row in the tree, its export item chosen with the
        keys, and `destination` typed into the folder chooser."""
        window = self.window
        xdotool = lambda *args: subprocess.run(["xdotool", *args], check=True, timeout=10)
        xdotool("mousemove", "--window", window.id, str(ROW_X), str(FIRST_ROW_Y))
        xdotool("click", "3")
        time.sleep(0.3)
        window.key(*["Down"] * (ITEMS_BEFORE_EXPORT + 1), "Return")
        dialog = wait_until(lambda: find_windows("导出目录"), what="the folder chooser")[0]
        xdotool("windowfocus", "--sync", dialog)
        xdotool("key", "ctrl+l")
        offer_clipboard_text(destination, lambda: xdotool("key", "ctrl+v"))
        xdotool("key", "Return")
        wait_until(lambda: not find_windows("导出目录"), what="the folder chooser to close")

    def test_the_folder_is_written_as_a_site_and_the_page_says_so(self):
        destination = os.path.join(self.out, "site")
        os.mkdir(destination)
        self.export_folder_to(destination)
        self.window.wait_for_page_text("目录导出完成：2 篇文档", timeout=60)
        self.window.screenshot("folder-export-done")
        written = sorted(os.path.relpath(os.path.join(folder, name), destination)
                         for folder, _, names in os.walk(destination) for name in names if name.endswith(".html"))
        self.assertEqual(written, ["index.html", "子/乙.html", "甲.html"])
        read = lambda name: open(os.path.join(destination, name), encoding="utf-8").read()
        self.assertIn("甲页", read("甲.html"))
        self.assertIn('href="%E5%AD%90/%E4%B9%99.html"', read("甲.html"))  # 子/乙.html
        self.assertNotIn("根目录说明", read("index.html"))

    def test_a_destination_that_cannot_be_written_shows_the_error_and_holds_nothing(self):
        locked = read_only_folder(self, self.out)
        self.export_folder_to(locked)
        self.window.wait_for_page_text("目录导出失败：", timeout=60)
        self.window.screenshot("folder-export-failed")
        self.assertEqual(os.listdir(locked), [])


if __name__ == "__main__":
    unittest.main()
