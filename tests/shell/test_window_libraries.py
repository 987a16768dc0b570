"""GTK, WebKitGTK and the window module (libsorvel-shell.so) are loaded only by a run that shows
the window: a headless run, --help, --version and a launch that only hands its files to the
window already running never load them, even with a display at hand."""
import os
import subprocess
import time
import unittest

from harness import SORVEL, Home, Window, make_folder

WINDOW_LIBRARIES = ("libsorvel-shell.so", "libgtk-3.so", "libwebkit2gtk-4.1.so")


def loaded_by(args, env):
    """Every shared object the dynamic linker loads for `sorvel ARGS` (a short run), with its exit
    status: the linker's own account of what it loaded (LD_DEBUG=files), dlopen included."""
    done = subprocess.run([SORVEL, *args], env=dict(env, LD_DEBUG="files"), capture_output=True, text=True,
                          timeout=30)
    return done.returncode, [line for line in done.stderr.splitlines() if "file=" in line]


def window_libraries_in(lines):
    return [line for line in lines if any(name in line for name in WINDOW_LIBRARIES)]


def mapped_files(pid):
    with open(f"/proc/{pid}/maps") as f:
        return f.read()


class WindowLibrariesTest(unittest.TestCase):
    def setUp(self):
        self.home = Home()
        self.addCleanup(self.home.cleanup)
        self.docs = make_folder({"a.md": "# 甲\n", "b.md": "# 乙\n"})
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", self.docs]))

    def test_help_and_version_load_no_window_library(self):
        for args in (["--help"], ["--version"]):
            with self.subTest(args=args):
                status, lines = loaded_by(args, self.home.env())
                self.assertEqual(status, 0)
                self.assertTrue(any("libc.so" in line for line in lines), "the linker's account is missing")
                self.assertEqual(window_libraries_in(lines), [])

    def test_headless_service_loads_no_window_library(self):
        process = subprocess.Popen([SORVEL, "--headless", os.path.join(self.docs, "a.md")], env=self.home.env(),
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            self.assertIn("sorvel headless: http://127.0.0.1:", process.stdout.readline())
            time.sleep(0.5)
            maps = mapped_files(process.pid)
        finally:
            process.terminate()
            process.wait(timeout=10)
            process.stdout.close()
        self.assertIn("libc.so", maps)
        for name in WINDOW_LIBRARIES:
            self.assertNotIn(name, maps)

    def test_only_the_window_loads_them_and_a_handover_does_not(self):
        window = Window(self.home, os.path.join(self.docs, "a.md"))
        self.addCleanup(window.stop)
        window.wait_for_page_text("甲")
        maps = mapped_files(window.process.pid)
        for name in WINDOW_LIBRARIES:
            self.assertIn(name, maps)
        status, lines = loaded_by([os.path.join(self.docs, "b.md")], self.home.env())
        self.assertEqual(status, 0)
        self.assertEqual(window_libraries_in(lines), [])
        window.wait_for_page_text("乙")

    def test_the_module_is_taken_from_beside_the_program_only(self):
        """A copy of the program without its module fails plainly, though the module lies in the
        working folder and on the library path."""
        alone = make_folder({})
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", alone]))
        copy = os.path.join(alone, "sorvel")
        subprocess.run(["cp", SORVEL, copy], check=True)
        module_folder = os.path.dirname(os.path.realpath(SORVEL))
        env = dict(self.home.env(), LD_LIBRARY_PATH=module_folder)
        done = subprocess.run([copy, os.path.join(self.docs, "a.md")], env=env, cwd=module_folder,
                              capture_output=True, text=True, timeout=30)
        self.assertEqual(done.returncode, 1)
        self.assertIn("Error: cannot load the window module", done.stderr)


if __name__ == "__main__":
    unittest.main()
