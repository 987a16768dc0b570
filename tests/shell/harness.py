"""Shared pieces of the window tests: the real binary in a real window on the X server the test
runs under (xvfb-run), on a private session bus (dbus-run-session), with HOME in a temp folder.

The desktop's default browser is a stand-in registered in that HOME (a desktop entry and
mimeapps.list for http and https) that only records the addresses it is asked to open.
"""
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gio, GLib, Gtk  # noqa: E402

SORVEL = os.environ.get("SORVEL_BINARY", os.path.join(os.path.dirname(__file__), "../../build/src/main/sorvel"))
SCREENSHOTS = os.environ.get("SORVEL_SCREENSHOTS", os.path.join(os.path.dirname(__file__), "../../build/shell-screenshots"))
APP_ID = "org.sorvel.Sorvel"
WINDOW_ACTIONS = "/org/sorvel/Sorvel/window/1"


def wait_until(predicate, timeout=15.0, interval=0.05, what="condition"):
    """Polls `predicate` until it answers something true; fails after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


class Home:
    """A temporary HOME with the stand-in browser; removed by `cleanup`."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="sorvel-shell-home-")
        self.opened_urls = os.path.join(self.root, "opened-urls")
        standin = os.path.join(self.root, "browser-standin")
        with open(standin, "w") as f:
            f.write('#!/bin/sh\nprintf \'%s\\n\' "$1" >> "$HOME/opened-urls"\n')
        os.chmod(standin, 0o755)
        apps = os.path.join(self.root, ".local/share/applications")
        os.makedirs(apps)
        with open(os.path.join(apps, "test-browser.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Test browser\n"
                    f"Exec={standin} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
        os.makedirs(os.path.join(self.root, ".config"))
        with open(os.path.join(self.root, ".config/mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/http=test-browser.desktop\n"
                    "x-scheme-handler/https=test-browser.desktop\n")

    def env(self):
        env = dict(os.environ, HOME=self.root, NO_COLOR="1")
        for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"):
            env.pop(name, None)
        return env

    def urls_opened(self):
        try:
            with open(self.opened_urls) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def recent_paths(self):
        """The history's recent entries, newest first: what the page asked the service to open."""
        try:
            with open(os.path.join(self.root, ".local/share/sorvel/history.json")) as f:
                return [entry["path"] for entry in json.load(f).get("recent", [])]
        except (FileNotFoundError, json.JSONDecodeError):
            return []

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)


def xdotool(*args, timeout=20):
    return subprocess.run(["xdotool", *args], check=True, capture_output=True, text=True, timeout=timeout).stdout


def find_windows(name):
    """X windows whose title is exactly `name` and that are mapped."""
    done = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{name}$"],
                          capture_output=True, text=True, timeout=10)
    return done.stdout.split()


def dismiss_dialog(title):
    """Waits for the dialog titled `title`, cancels it with Escape and waits for it to close."""
    dialog = wait_until(lambda: find_windows(title), what=f"the dialog {title}")[0]
    xdotool("windowfocus", "--sync", dialog)
    xdotool("key", "Escape")
    wait_until(lambda: not find_windows(title), what=f"the dialog {title} to close")


class Window:
    """`sorvel ARGS` started as a desktop user would, with its window found on screen."""

    def __init__(self, home, *args):
        self.home = home
        # The program's output goes to a file, so a test can read its log while it runs.
        self.log = tempfile.NamedTemporaryFile(mode="w+", prefix="sorvel-log-", dir=home.root, delete=False)
        self.process = subprocess.Popen([SORVEL, *args], env=home.env(), stdout=self.log,
                                        stderr=subprocess.STDOUT, text=True, start_new_session=True)
        self.id = wait_until(lambda: self._window_id(), timeout=30, what="the sorvel window")

    def output(self):
        with open(self.log.name, encoding="utf-8", errors="replace") as f:
            return f.read()

    def _window_id(self):
        if self.process.poll() is not None:
            raise AssertionError(f"sorvel exited with {self.process.returncode}:\n{self.output()}")
        ids = find_windows("sorvel")
        return ids[0] if ids else None

    def geometry(self):
        out = xdotool("getwindowgeometry", "--shell", self.id)
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def key(self, *keys):
        xdotool("windowfocus", "--sync", self.id)
        xdotool("key", "--clearmodifiers", *keys)

    def click(self, x, y):
        """A left click at window coordinates."""
        xdotool("mousemove", "--window", self.id, str(x), str(y))
        xdotool("click", "1")

    def activate(self, action):
        """Activates one of the window's menu actions, as choosing its menu item does."""
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        bus.call_sync(APP_ID, WINDOW_ACTIONS, "org.gtk.Actions", "Activate",
                      GLib.Variant("(sava{sv})", (action, [], {})), None, Gio.DBusCallFlags.NONE, 10000, None)

    def page_text(self, timeout=3.0):
        """The page's text as the user would copy it: Select All and Copy from the Edit menu.
        Empty when nothing was copied within `timeout` seconds (a page still loading)."""
        clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
        clipboard.set_text("", -1)
        self.activate("select-all")
        self.activate("copy")
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while Gtk.events_pending():
                Gtk.main_iteration()
            text = clipboard.wait_for_text()
            if text:
                return text
            time.sleep(0.1)
        return ""

    def paste_text(self, text):
        """Puts `text` on the clipboard and chooses Paste from the Edit menu."""
        offer_clipboard_text(text, lambda: self.activate("paste"))

    def clipboard_text(self):
        """What the clipboard holds now, left as it is."""
        while Gtk.events_pending():
            Gtk.main_iteration()
        return Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text() or ""

    def wait_for_page_text(self, expected, timeout=40):
        def shown():
            text = self.page_text()
            return text if expected in text else None
        return wait_until(shown, timeout=timeout, interval=0.3, what=f"{expected!r} in the page")

    def helper_processes(self):
        """The web engine's processes started by the program."""
        try:
            with open(f"/proc/{self.process.pid}/task/{self.process.pid}/children") as f:
                return f.read().split()
        except FileNotFoundError:
            return []

    def screenshot(self, name):
        os.makedirs(SCREENSHOTS, exist_ok=True)
        path = os.path.join(SCREENSHOTS, f"{name}.png")
        subprocess.run(["import", "-window", "root", path], check=True, timeout=30)
        return path

    def wait_exit(self, timeout=15):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"sorvel still running after {timeout} s")

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        self.log.close()


def offer_clipboard_text(text, paste):
    """Puts `text` on the clipboard, runs `paste`, and answers the program's request for it."""
    Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).set_text(text, -1)
    paste()
    deadline = time.monotonic() + 2
    while time.monotonic() < deadline:
        while Gtk.events_pending():
            Gtk.main_iteration()
        time.sleep(0.02)


def make_folder(files):
    """A temporary folder holding `files` ({relative path: text})."""
    root = tempfile.mkdtemp(prefix="sorvel-shell-docs-")
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    return root


def read_only_folder(test, parent):
    """A folder under `parent` that nothing can be written into, even as root (a read-only
    mount); skips `test` where that cannot be had."""
    folder = os.path.join(parent, "locked")
    os.mkdir(folder)
    if os.geteuid() == 0:
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "ro,size=1m", "tmpfs", folder]).returncode != 0:
            test.skipTest("root cannot make a read-only folder here")
        test.addCleanup(lambda: subprocess.run(["umount", "-l", folder]))
    else:
        os.chmod(folder, 0o555)
    return folder
