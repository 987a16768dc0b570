"""A later launch hands its files to the window already running, and links that leave the
program open in the desktop's default browser, never inside the window."""
import http.server
import os
import subprocess
import threading
import time
import unittest
import urllib.parse

from harness import SORVEL, Home, Window, make_folder, wait_until


class OpenRequestsTest(unittest.TestCase):
    def setUp(self):
        self.home = Home()
        self.docs = make_folder({
            "first.md": "# 第一篇\n\nStart document.\n",
            "second.md": "# 第二篇\n\nForwarded by a second launch.\n",
            "third.md": "# 第三篇\n\nThe last of several.\n",
            "带 空格/第四篇.md": "# 第四篇\n\nReached through a file:// address.\n",
        })
        self.addCleanup(self.home.cleanup)
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", self.docs]))
        self.window = Window(self.home, os.path.join(self.docs, "first.md"))
        self.addCleanup(self.window.stop)
        self.window.wait_for_page_text("第一篇")

    def launch_again(self, *args, cwd=None):
        """Runs a second `sorvel ARGS`; answers its exit status and how long it ran."""
        started = time.monotonic()
        done = subprocess.run([SORVEL, *args], env=self.home.env(), cwd=cwd, capture_output=True, text=True,
                              timeout=20)
        return done, time.monotonic() - started

    def assert_quick(self, seconds):
        """Within a second of what merely starting the program costs on this machine right now
        (`sorvel --version`), so that a busy test machine does not fail a quick handover."""
        _, start_cost = self.launch_again("--version")
        self.assertLess(seconds - start_cost, 1.0, f"{seconds:.2f} s, of which starting took {start_cost:.2f} s")

    def test_second_launch_replaces_the_document_and_exits_at_once(self):
        done, seconds = self.launch_again("second.md", cwd=self.docs)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assert_quick(seconds)
        self.window.wait_for_page_text("第二篇")
        # A relative name means the file beside the second launch, not beside the first.
        self.assertEqual(self.home.recent_paths()[0], os.path.join(self.docs, "second.md"))
        self.window.screenshot("window-after-second-launch")

    def test_several_files_open_in_turn_and_the_last_stays(self):
        done, _ = self.launch_again(os.path.join(self.docs, "second.md"), os.path.join(self.docs, "third.md"))
        self.assertEqual(done.returncode, 0)
        self.window.wait_for_page_text("第三篇")

    def test_file_addresses_from_the_desktop_are_decoded(self):
        path = os.path.join(self.docs, "带 空格/第四篇.md")
        done, _ = self.launch_again("file://" + urllib.parse.quote(path))
        self.assertEqual(done.returncode, 0)
        self.window.wait_for_page_text("第四篇")
        self.assertEqual(self.home.recent_paths()[0], path)

    def test_launch_without_files_keeps_the_document(self):
        done, seconds = self.launch_again()
        self.assertEqual(done.returncode, 0)
        self.assert_quick(seconds)
        self.assertIn("第一篇", self.window.page_text())


class ExternalLinkTest(unittest.TestCase):
    """The outside page is a server on another loopback port: had the window loaded it, the server
    would have seen the request."""

    def setUp(self):
        self.requests = []
        requests = self.requests

        class Outside(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                requests.append(self.path)
                self.send_response(200)
                self.end_headers()
                self.wfile.write(b"<h1>outside</h1>")

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Outside)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.addCleanup(self.server.shutdown)
        self.outside = f"http://127.0.0.1:{self.server.server_address[1]}/外部/page?q=1"
        self.home = Home()
        self.addCleanup(self.home.cleanup)
        # One big link filling the top of the document, so that a click on the article hits it.
        link = "[" + "外部链接 " * 40 + "](" + self.outside + ")"
        self.docs = make_folder({"links.md": "# " + link + "\n\n" + link + "\n"})
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", self.docs]))

    def test_outside_link_opens_in_the_default_browser_only(self):
        window = Window(self.home, os.path.join(self.docs, "links.md"))
        self.addCleanup(window.stop)
        window.wait_for_page_text("外部链接")
        expected = urllib.parse.urlsplit(self.outside)
        _, _, width, _ = window.geometry()
        # The link's many lines fill the top of the article, below the menu bar and the toolbar.
        window.click(width // 3, 220)
        opened = wait_until(self.home.urls_opened, timeout=15, what="the stand-in browser to be asked")
        time.sleep(1)
        opened = self.home.urls_opened()
        self.assertEqual(len(opened), 1)
        got = urllib.parse.urlsplit(opened[0])
        self.assertEqual((got.netloc, urllib.parse.unquote(got.path), got.query),
                         (expected.netloc, urllib.parse.unquote(expected.path), expected.query))
        time.sleep(1)
        self.assertEqual(self.requests, [], "the window itself must never load an outside page")
        self.assertIn("外部链接", window.page_text())
        window.screenshot("window-after-outside-link")


if __name__ == "__main__":
    unittest.main()
