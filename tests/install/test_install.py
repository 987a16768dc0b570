"""Installing puts exactly the listed files in place and the uninstall target takes exactly those
away; installed for the user (in a temporary HOME), sorvel can make itself the desktop's default
for Markdown files and give them back. Nothing here touches the machine's own associations."""
import json
import os
import re
import shutil
import sys
import subprocess
import tempfile
import time
import unittest
import urllib.error
import urllib.request

BUILD = os.environ.get("SORVEL_BUILD_DIR", os.path.join(os.path.dirname(__file__), "../../build"))


def run(*args, env=None):
    done = subprocess.run(args, capture_output=True, text=True, timeout=300, env=env)
    if done.returncode != 0:
        raise AssertionError(f"{args} failed with {done.returncode}:\n{done.stdout}\n{done.stderr}")
    return done.stdout


def manifest():
    with open(os.path.join(BUILD, "install_manifest.txt")) as f:
        return sorted(line for line in f.read().splitlines() if line)


def files_under(root):
    return sorted(os.path.join(folder, name) for folder, _, names in os.walk(root) for name in names)


def system_lacks_a_markdown_glob():
    with open("/usr/share/mime/globs2") as f:
        globs = f.read()
    return any(f"text/markdown:*.{ending}\n" not in globs for ending in ("md", "markdown", "mdown"))


class StagedInstallTest(unittest.TestCase):
    def test_install_writes_the_listed_files_and_uninstall_removes_them(self):
        stage = tempfile.mkdtemp(prefix="sorvel-stage-")
        self.addCleanup(shutil.rmtree, stage, True)
        env = dict(os.environ, DESTDIR=stage)
        run("cmake", "--install", BUILD, "--prefix", "/opt/sorvel-test", env=env)
        listed = manifest()
        expected = ["/opt/sorvel-test/bin/sorvel", "/opt/sorvel-test/share/applications/sorvel.desktop",
                    "/opt/sorvel-test/share/icons/hicolor/scalable/apps/sorvel.svg"]
        if system_lacks_a_markdown_glob():
            expected.append("/opt/sorvel-test/share/mime/packages/sorvel.xml")
        # Beside these, only the desktop shell's own library when it is built as one.
        others = [path for path in listed if path not in expected]
        self.assertTrue(all(re.fullmatch(r"/opt/sorvel-test/lib[^/]*/sorvel/[^/]+\.so", p) for p in others), others)
        self.assertEqual(sorted(set(listed) & set(expected)), sorted(expected))
        self.assertEqual(files_under(stage), [stage + path for path in listed])

        entry = stage + "/opt/sorvel-test/share/applications/sorvel.desktop"
        validated = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True, timeout=30)
        self.assertEqual(validated.returncode, 0, validated.stdout + validated.stderr)
        self.assertNotIn("error", validated.stdout + validated.stderr)
        with open(entry) as f:
            text = f.read()
        self.assertIn("\nExec=/opt/sorvel-test/bin/sorvel %F\n", text)
        self.assertIn("\nMimeType=text/markdown;text/x-markdown;\n", text)
        if system_lacks_a_markdown_glob():
            with open(stage + "/opt/sorvel-test/share/mime/packages/sorvel.xml") as f:
                self.assertIn('<glob pattern="*.mdown"/>', f.read())

        if others:
            self.assert_window_module_loads(stage + "/opt/sorvel-test/bin/sorvel", stage + others[0])

        run("cmake", "--build", BUILD, "--target", "uninstall", env=env)
        self.assertEqual(files_under(stage), [])

    def assert_window_module_loads(self, program, module):
        """The installed program finds its window module from its own path and opens a window."""
        home = tempfile.mkdtemp(prefix="sorvel-home-")
        self.addCleanup(shutil.rmtree, home, True)
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        env.update(HOME=home, NO_COLOR="1")
        window = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        try:
            deadline = time.monotonic() + 30
            loaded = False
            while not loaded and window.poll() is None and time.monotonic() < deadline:
                with open(f"/proc/{window.pid}/maps") as f:
                    loaded = os.path.realpath(module) in f.read()
                time.sleep(0.2)
            self.assertTrue(loaded, f"{module} not loaded; exit {window.poll()}")
        finally:
            window.terminate()
            output = window.communicate(timeout=30)[0]
        self.assertNotIn("cannot load the window module", output)


class Service:
    """`sorvel --headless` with the test's HOME; answers the API over loopback."""

    def __init__(self, env):
        self.process = subprocess.Popen([os.path.join(BUILD, "src/main/sorvel"), "--headless"], env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        line = self.process.stdout.readline()
        match = re.search(r"(http://127\.0\.0\.1:\d+)/\?token=(\w+)", line)
        if not match:
            self.process.kill()
            raise AssertionError(f"no start address in {line!r}")
        self.base, self.token = match.groups()

    def call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"x-sorvel-token": self.token, "Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=30) as answer:
                return answer.status, answer.read().decode()
        except urllib.error.HTTPError as error:
            return error.code, error.read().decode()

    def state(self):
        status, body = self.call("GET", "/api/assoc")
        assert status == 200, body
        return json.loads(body)

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()


class AssociationTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="sorvel-assoc-home-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.env = dict(os.environ, HOME=self.home, NO_COLOR="1", XDG_CONFIG_HOME=f"{self.home}/.config",
                        XDG_DATA_HOME=f"{self.home}/.local/share", XDG_CACHE_HOME=f"{self.home}/.cache",
                        XDG_DATA_DIRS="/usr/share")
        self.env.pop("XDG_CONFIG_DIRS", None)
        # Two other applications: the Markdown editor the user had, and the plain-text editor.
        apps = f"{self.home}/.local/share/applications"
        os.makedirs(apps)
        for name, types in (("test-editor", "text/markdown;"), ("test-plain", "text/plain;")):
            with open(f"{apps}/{name}.desktop", "w") as f:
                f.write(f"[Desktop Entry]\nType=Application\nName={name}\nExec=/bin/true %f\nMimeType={types}\n")
        os.makedirs(self.env["XDG_CONFIG_HOME"])
        self.mimeapps = f"{self.env['XDG_CONFIG_HOME']}/mimeapps.list"
        with open(self.mimeapps, "w") as f:
            f.write("[Default Applications]\ntext/markdown=test-editor.desktop\ntext/plain=test-plain.desktop\n")

    def install_for_user(self):
        run("cmake", "--install", BUILD, "--prefix", f"{self.home}/.local", env=self.env)

    def start(self):
        service = Service(self.env)
        self.addCleanup(service.stop)
        return service

    def default_through_gio(self):
        return run(sys.executable, "-c", "from gi.repository import Gio; "
                   "print(Gio.AppInfo.get_default_for_type('text/markdown', False).get_id())", env=self.env).strip()

    def default_through_xdg_mime(self):
        return run("xdg-mime", "query", "default", "text/markdown", env=self.env).strip()

    def captured(self):
        with open(f"{self.home}/.local/share/sorvel/config.json") as f:
            return json.load(f)["assocCaptured"]

    def test_enable_and_disable_round_trip(self):
        self.install_for_user()
        service = self.start()
        before = service.state()
        self.assertTrue(before["supported"])
        self.assertEqual([e["ext"] for e in before["exts"]], ["md", "markdown", "mdown"])
        for entry in before["exts"]:
            self.assertEqual((entry["associated"], entry["currentHandler"], entry["mimeType"], entry["supported"]),
                             (False, "test-editor.desktop", "text/markdown", True), entry["ext"])
            self.assertIn("同属 text/markdown 类型", entry["note"])

        status, body = service.call("POST", "/api/assoc", {"ext": "md", "enable": True})
        self.assertEqual(status, 200, body)
        # One MIME type: the three endings switch together, and each remembers the editor.
        self.assertEqual([(e["associated"], e["currentHandler"]) for e in json.loads(body)["exts"]],
                         [(True, "sorvel.desktop")] * 3)
        self.assertEqual(self.default_through_gio(), "sorvel.desktop")
        self.assertEqual(self.default_through_xdg_mime(), "sorvel.desktop")
        self.assertEqual(self.captured(), {e: "test-editor.desktop" for e in ("markdown", "md", "mdown")})

        # Enabling what is already associated changes nothing.
        status, body = service.call("POST", "/api/assoc", {"ext": "mdown", "enable": True})
        self.assertEqual(status, 200, body)
        self.assertEqual(self.captured(), {e: "test-editor.desktop" for e in ("markdown", "md", "mdown")})

        status, body = service.call("POST", "/api/assoc", {"ext": "markdown", "enable": False})
        self.assertEqual(status, 200, body)
        self.assertEqual([(e["associated"], e["currentHandler"]) for e in json.loads(body)["exts"]],
                         [(False, "test-editor.desktop")] * 3)
        self.assertEqual(self.default_through_gio(), "test-editor.desktop")
        self.assertEqual(self.default_through_xdg_mime(), "test-editor.desktop")
        self.assertEqual(self.captured(), {})

        # The editor sorvel took over has since been removed: the plain-text editor gets the files.
        service.call("POST", "/api/assoc", {"ext": "md", "enable": True})
        os.remove(f"{self.home}/.local/share/applications/test-editor.desktop")
        service.stop()
        service = self.start()
        status, body = service.call("POST", "/api/assoc", {"ext": "md", "enable": False})
        self.assertEqual(status, 200, body)
        self.assertEqual(self.default_through_gio(), "test-plain.desktop")

    def test_refusals_change_nothing(self):
        service = self.start()
        with open(self.mimeapps) as f:
            associations = f.read()
        cases = [
            ({"ext": "md", "enable": True}, 500, "文件关联需要已安装的桌面项 sorvel.desktop（开发版二进制不支持）"),
            ({"ext": ".md", "enable": True}, 400, "unsupported extension: ..md"),
            ({"ext": "MD", "enable": True}, 400, "unsupported extension: .MD"),
            ({"ext": "md", "enable": False}, 200, None),
        ]
        for body, status, error in cases:
            with self.subTest(body=body):
                got_status, got = service.call("POST", "/api/assoc", body)
                self.assertEqual(got_status, status, got)
                if error:
                    self.assertEqual(json.loads(got), {"error": error})
        status, _ = service.call("POST", "/api/assoc", {"ext": "md"})
        self.assertEqual(status, 422)
        with open(self.mimeapps) as f:
            self.assertEqual(f.read(), associations)
        self.assertEqual(self.default_through_xdg_mime(), "test-editor.desktop")
        # Without the desktop entry sorvel is not the handler, whatever else is known.
        self.assertFalse(any(e["associated"] for e in service.state()["exts"]))


if __name__ == "__main__":
    unittest.main()
