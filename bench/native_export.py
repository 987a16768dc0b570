"""PDF and PNG export of a 100 KB document in the window.

  export:    from the save dialog's answer (Return) to the file on disk (targets: PDF within 2 s,
             PNG within 1 s);
  reference: in the same export, from loading the HTML into the export view to its report that the
             document has laid out (the engine rendering the same HTML), read from the program's log.

Formats alternate round by round. Prints figures; never fails on them.
"""
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time
from datetime import datetime

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../tests/shell"))
os.environ["SORVEL_BINARY"] = os.path.realpath(sys.argv[1])
import harness  # noqa: E402

rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3


def document_of_100_kb():
    parts, size, i = ["# 导出基准文档\n\n"], 0, 0
    while size < 100_000:
        i += 1
        part = (f"## 第 {i} 节\n\n这一段是中文正文，带 `inline code`、**粗体** 与 [链接](https://example.com)。"
                "Some English prose follows to mix scripts in one paragraph.\n\n"
                f"```python\ndef section_{i}(values):\n    total = 0\n    for v in values:\n        total += v * {i}\n"
                "    return total\n```\n\n| 名称 | 数值 |\n|---|---|\n| 甲 | 1 |\n| 乙 | 2 |\n\n")
        parts.append(part)
        size += len(part.encode())
    return "".join(parts)


def log_times(output, path):
    """Seconds from "export started" to "laid out" and to "written" for `path` (its last export)."""
    stamp = r"^(\S+)Z\s+\w+ sorvel::export: "
    def at(what):
        found = re.findall(stamp + what + r".*path=" + re.escape(path) + "$", output, re.M)
        return datetime.fromisoformat(found[-1]) if found else None
    started, laid_out = at("export started"), at("export document laid out")
    return (laid_out - started).total_seconds() if started and laid_out else None


def main():
    home = harness.Home()
    docs = harness.make_folder({"基准.md": document_of_100_kb()})
    out = tempfile.mkdtemp(prefix="sorvel-bench-export-")
    window = harness.Window(home, os.path.join(docs, "基准.md"))
    try:
        window.wait_for_page_text("导出基准文档", timeout=90)
        figures = {"pdf": [], "png": []}
        for n in range(rounds):
            for format in ("pdf", "png") if n % 2 == 0 else ("png", "pdf"):
                target = os.path.join(out, f"round{n}.{format}")
                window.activate(f"file-export-{format}")
                dialog = harness.wait_until(lambda: harness.find_windows("导出"), what="the export dialog")[0]
                subprocess.run(["xdotool", "windowfocus", "--sync", dialog], check=True, timeout=10)
                subprocess.run(["xdotool", "key", "ctrl+a"], check=True, timeout=10)
                harness.offer_clipboard_text(
                    target, lambda: subprocess.run(["xdotool", "key", "ctrl+v"], check=True, timeout=10))
                start = time.monotonic()
                subprocess.run(["xdotool", "key", "Return"], check=True, timeout=10)
                failed = re.compile(r"export failed format=\w+ path=" + re.escape(target) + r" error=(.*)$", re.M)
                harness.wait_until(lambda: os.path.exists(target) or failed.search(window.output()), timeout=120,
                                   interval=0.005, what=f"{target} written")
                elapsed = time.monotonic() - start
                if not os.path.exists(target):
                    print(f"{format} round {n}: failed after {elapsed:.2f} s: "
                          f"{failed.search(window.output()).group(1)}", flush=True)
                    continue
                render = log_times(window.output(), target)
                figures[format].append((elapsed, render))
                print(f"{format} round {n}: export {elapsed:.2f} s, render of the same HTML "
                      f"{render:.2f} s, ratio {elapsed / render:.2f}, {os.path.getsize(target)} bytes", flush=True)
        with open("/proc/loadavg") as f:
            load = f.read().split()[0]
        for format, target in (("pdf", 2.0), ("png", 1.0)):
            if not figures[format]:
                continue
            exports = [e for e, _ in figures[format]]
            ratios = [e / r for e, r in figures[format]]
            print(f"{format}: export median {statistics.median(exports):.2f} s "
                  f"(min {min(exports):.2f}, max {max(exports):.2f}; target {target:.0f} s), "
                  f"ratio to rendering the HTML median {statistics.median(ratios):.2f} "
                  f"(min {min(ratios):.2f}, max {max(ratios):.2f})")
        print(f"load average at the end: {load}")
    finally:
        window.stop()
        home.cleanup()
        subprocess.run(["rm", "-rf", docs, out])


main()
