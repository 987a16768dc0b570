"""PDF and PNG export in the window: the hidden export view renders what the page shows (Chinese
text, highlighted code, a table, a formula, a diagram), the PDF keeps blocks whole across pages,
the PNG is the document's height plus 300 px, a failed write leaves nothing behind, and a second
export while the first still renders gets its own document."""
import http.server
import os
import re
import subprocess
import tempfile
import threading
import time
import unittest

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

from harness import Home, Window, find_windows, make_folder, offer_clipboard_text, read_only_folder, wait_until

LONG_CODE = "\n".join(f"def line_{i:03d}(): return {i}  # 代码行" for i in range(1, 121))
MEDIUM_BLOCKS = "\n\n".join(
    f"## 小节 {k}\n\n一段说明文字。\n\n```js\n" +
    "\n".join(f"const block{k:02d}Line{j:02d} = {j};" for j in range(1, 26)) + "\n```"
    for k in range(1, 13))
DOCUMENT = f"""# 导出测试文档

这是一段中文正文：导出的文件应保留汉字与格式。

| 列一 | 列二 |
|------|------|
| 甲乙 | 丙丁 |

$$
E = mc^2 + \\int_0^1 x^2 \\, dx
$$

```mermaid
graph TD
  A[起点] --> B[终点]
```

```python
{LONG_CODE}
```

{MEDIUM_BLOCKS}
"""

# Taller than a drawing surface can be (32 767 px): about 1 500 paragraphs, 100 KB, and a code
# block last, whose background shows where the document ends.
TALL_DOCUMENT = "# 导出测试文档\n\n" + "\n\n".join(
    f"第 {i} 段：这一段是中文正文，带 `inline code` 与 **粗体**。Some English prose in the same paragraph."
    for i in range(1, 1501)) + "\n\n```\n最后一块\n```\n"


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True, timeout=60).stdout


def pdf_pages(path):
    return int(re.search(r"^Pages:\s+(\d+)", run("pdfinfo", path), re.M).group(1))


def image_size(path):
    width, height = run("identify", "-format", "%w %h", path).split()
    return int(width), int(height)


def mean_brightness(path, geometry=None):
    crop = ["-crop", geometry, "+repage"] if geometry else []
    return float(run("convert", path, *crop, "-colorspace", "Gray", "-format", "%[fx:mean]", "info:"))


def row_brightness(image, top, rows):
    """Mean grey level (0 black, 1 white) of `rows` rows from `top` of a GdkPixbuf (ImageMagick
    refuses images this tall)."""
    stride = image.get_rowstride()
    pixels = image.get_pixels()[top * stride:(top + rows) * stride]
    return sum(pixels) / (255 * len(pixels))


def pixel_row(image, row):
    """The (r, g, b) pixels of one row of a GdkPixbuf."""
    stride, channels = image.get_rowstride(), image.get_n_channels()
    pixels = image.get_pixels()[row * stride:row * stride + image.get_width() * channels]
    return [tuple(pixels[i:i + 3]) for i in range(0, len(pixels), channels)]


class SlowImage:
    """A loopback server whose one image answers only after `delay` seconds."""

    def __init__(self, delay):
        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                time.sleep(delay)
                body = b'<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40"><rect width="40" height="40" fill="red"/></svg>'
                try:
                    self.send_response(200)
                    self.send_header("Content-Type", "image/svg+xml")
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                except (BrokenPipeError, ConnectionResetError):
                    pass  # the page itself gave up on the image

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/slow.svg"

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class NativeExportTest(unittest.TestCase):
    def setUp(self):
        self.home = Home()
        self.addCleanup(self.home.cleanup)
        self.out = tempfile.mkdtemp(prefix="sorvel-export-out-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", self.out]))

    def open_window(self, text):
        docs = make_folder({"导出.md": text})
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", docs]))
        window = Window(self.home, os.path.join(docs, "导出.md"))
        self.addCleanup(window.stop)
        window.wait_for_page_text("导出测试文档")
        return window

    def choose_target(self, window, format, target):
        """Export from the File menu and type `target` into the save dialog."""
        window.activate(f"file-export-{format}")
        dialog = wait_until(lambda: find_windows("导出"), what="the export dialog")[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", dialog], check=True, timeout=10)
        subprocess.run(["xdotool", "key", "ctrl+a"], check=True, timeout=10)
        offer_clipboard_text(target, lambda: subprocess.run(["xdotool", "key", "ctrl+v"], check=True, timeout=10))
        subprocess.run(["xdotool", "key", "Return"], check=True, timeout=10)
        wait_until(lambda: not find_windows("导出"), what="the export dialog to close")

    def laid_out_height(self, window, target):
        """The document height the export view reported for the chosen `target`, from the log."""
        pattern = re.compile(r"export document laid out format=\w+ height=(\d+) path=" + re.escape(target) + "$", re.M)
        return int(wait_until(lambda: pattern.search(window.output()), what="the laid-out height").group(1))

    def test_pdf_and_png_show_what_the_page_shows(self):
        window = self.open_window(DOCUMENT)
        # The diagram and the formula are drawn before the export copies the article.
        window.wait_for_page_text("终点")
        pdf = os.path.join(self.out, "文档.pdf")
        self.choose_target(window, "pdf", pdf)
        window.wait_for_page_text(f"已导出 {pdf}", timeout=60)
        # Every Chinese character as written: none left out, none given as the radical that shares
        # its glyph (⼀ for 一, ⽂ for 文).
        text = run("pdftotext", "-layout", pdf, "-")
        for expected in ("导出测试文档", "这是一段中文正文：导出的文件应保留汉字与格式。", "列一", "列二",
                         "def line_001(): return 1", "def line_120(): return 120", "代码行", "甲乙", "丙丁", "起点",
                         "终点", "小节 12", "一段说明文字。"):
            self.assertIn(expected, text)
        self.assertRegex(text, r"E\s*=\s*m\s*c")
        pages = pdf_pages(pdf)
        self.assertGreaterEqual(pages, 4)
        self.assertLessEqual(pages, 20)
        # Each 25-line block fits on a page, so none is cut between two.
        page_texts = [run("pdftotext", "-f", str(p), "-l", str(p), pdf, "-") for p in range(1, pages + 1)]
        for k in range(1, 13):
            first = next(i for i, t in enumerate(page_texts) if f"block{k:02d}Line01" in t)
            self.assertIn(f"block{k:02d}Line25", page_texts[first], f"block {k} is cut at a page break")
        rendered = os.path.join(self.out, "page")
        run("pdftoppm", "-r", "40", "-png", pdf, rendered)
        images = sorted(f for f in os.listdir(self.out) if f.startswith("page"))
        self.assertEqual(len(images), pages)
        self.assertLess(mean_brightness(os.path.join(self.out, images[0])), 0.99, "the first page is not blank")

        png, chosen = os.path.join(self.out, "文档.png"), os.path.join(self.out, "文档")
        self.choose_target(window, "png", chosen)
        window.wait_for_page_text(f"已导出 {png}", timeout=60)
        height = self.laid_out_height(window, chosen)
        self.assertGreater(height, 3000)
        self.assertEqual(image_size(png), (900, height + 300))
        self.assertLess(mean_brightness(png, f"900x{height}+0+0"), 0.99, "the document is drawn")
        self.assertEqual(mean_brightness(png, f"900x300+0+{height}"), 1.0, "300 px of empty page below it")
        # The height is taken once the document has settled: a second export measures the same.
        again = os.path.join(self.out, "再次.png")
        self.choose_target(window, "png", again)
        window.wait_for_page_text(f"已导出 {again}", timeout=60)
        self.assertEqual(image_size(again), image_size(png))
        self.assertEqual(sorted(f for f in os.listdir(self.out) if not f.startswith("page")),
                         ["再次.png", "文档.pdf", "文档.png"])

    def test_png_of_a_document_taller_than_one_drawing_surface(self):
        window = self.open_window(TALL_DOCUMENT)
        png = os.path.join(self.out, "长文档.png")
        self.choose_target(window, "png", png)
        window.wait_for_page_text(f"已导出 {png}", timeout=120)
        height = self.laid_out_height(window, png)
        self.assertGreater(height, 40000)
        image = GdkPixbuf.Pixbuf.new_from_file(png)
        self.assertEqual((image.get_width(), image.get_height()), (900, height + 300))
        # Every stretch of the document is drawn, the last paragraph too, and the space below is empty.
        for top in range(0, height - 600, 4000):
            self.assertLess(row_brightness(image, top, 600), 0.99, f"rows from {top} are drawn")
        # The last drawn row is the last block's plain background, near the end of the document: the
        # image holds the whole document.
        white = (255, 255, 255)
        last = next(row for row in range(height + 299, 0, -1) if set(pixel_row(image, row)) != {white})
        self.assertGreater(last, height - 300, "the last block is drawn at the end")
        background = set(pixel_row(image, last - 2)[100:800])
        self.assertEqual(len(background), 1, "a row of the last block's background")
        self.assertNotIn(white, background)
        self.assertEqual(row_brightness(image, height, 300), 1.0, "300 px of empty page below it")

    def test_a_failed_write_shows_the_error_and_leaves_no_file(self):
        window = self.open_window(DOCUMENT)
        folder = read_only_folder(self, self.out)
        for format in ("pdf", "png"):
            with self.subTest(format=format):
                # Error toasts stay until clicked: each failure adds one.
                shown = window.page_text().count("写文件失败：")
                self.choose_target(window, format, os.path.join(folder, f"x.{format}"))
                wait_until(lambda: window.page_text().count("写文件失败：") > shown, timeout=60,
                           interval=0.5, what="the error toast")
                self.assertEqual(os.listdir(folder), [])
                window.screenshot(f"export-write-failed-{format}")

    def test_a_second_export_waits_for_the_first_and_gets_its_own_file(self):
        slow = SlowImage(delay=15)
        self.addCleanup(slow.close)
        window = self.open_window(f"# 导出测试文档\n\n慢图片：![慢]({slow.url})\n\nSecond paragraph.\n")
        first, second = os.path.join(self.out, "first.pdf"), os.path.join(self.out, "second.png")
        self.choose_target(window, "pdf", first)
        started = time.monotonic()
        self.choose_target(window, "png", second)
        # The first is still loading its image: nothing is written yet.
        self.assertLess(time.monotonic() - started, 12)
        self.assertEqual(os.listdir(self.out), [])
        wait_until(lambda: os.path.exists(first) and os.path.exists(second), timeout=60, what="both files")
        self.assertLessEqual(os.stat(first).st_mtime, os.stat(second).st_mtime)
        self.assertIn("Second paragraph.", run("pdftotext", first, "-"))
        height = self.laid_out_height(window, second)
        self.assertEqual(image_size(second), (900, height + 300))
        window.wait_for_page_text(f"已导出 {second}")
        # Each export ended with its own message (the first one's toast may have faded by now).
        written = re.findall(r"export written format=(\w+) bytes=\d+ path=(\S+)$", window.output(), re.M)
        self.assertEqual(written, [("pdf", first), ("png", second)])


if __name__ == "__main__":
    unittest.main()
