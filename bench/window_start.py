"""Window cold start and memory, beside the headless service of the same run.

  first paint: from starting `sorvel FILE` to the first screen frame showing the document as it
               finally settles (target: within 1 s);
  memory:      the program with its web engine helper processes, sum of PSS once idle
               (target: under 200 MB).

Runs on the X server and session bus it is given (bench/window_start.sh provides both). Prints
figures; never fails on them.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402

sorvel = os.path.realpath(sys.argv[1])
work = tempfile.mkdtemp(prefix="sorvel-bench-")
env = dict(os.environ, HOME=os.path.join(work, "home"), NO_COLOR="1")
for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"):
    env.pop(name, None)
os.makedirs(env["HOME"])
document = os.path.join(work, "文档.md")
with open(document, "w", encoding="utf-8") as f:
    f.write("# 冷启动测试\n\n" + "".join(f"## 第 {i} 节\n\n一段正文，带 `code` 与 **粗体**。\n\n" for i in range(30)))


def pss_kb(pid):
    with open(f"/proc/{pid}/smaps_rollup") as f:
        return sum(int(line.split()[1]) for line in f if line.startswith("Pss:"))


def family(pid):
    """The process and every descendant."""
    members, queue = [], [pid]
    while queue:
        current = queue.pop()
        members.append(current)
        try:
            with open(f"/proc/{current}/task/{current}/children") as f:
                queue.extend(int(child) for child in f.read().split())
        except FileNotFoundError:
            pass
    return members


def family_pss_mb(pid):
    total = 0
    for member in family(pid):
        try:
            total += pss_kb(member)
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total / 1024


def stop(process):
    os.killpg(process.pid, signal.SIGTERM)
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()


# Frames of the screen, small enough to compare quickly, each with its time since the launch.
root = Gdk.get_default_root_window()
screen_w, screen_h = root.get_width(), root.get_height()


def frame():
    shot = Gdk.pixbuf_get_from_window(root, 0, 0, screen_w, screen_h)
    return shot.scale_simple(screen_w // 8, screen_h // 8, 0).get_pixels()


def differing_share(a, b):
    return sum(1 for x, y in zip(a, b) if abs(x - y) > 24) / len(a)


def family_cpu_seconds(pid):
    """User and system time spent so far by the process and its living descendants."""
    ticks = 0
    for member in family(pid):
        try:
            with open(f"/proc/{member}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            ticks += int(fields[11]) + int(fields[12])
        except (FileNotFoundError, ProcessLookupError, IndexError):
            pass
    return ticks / os.sysconf("SC_CLK_TCK")


def start_steps(log_text, launched_at):
    """The program's start-up debug lines, as (seconds since the launch, step), in order."""
    steps = []
    for line in log_text.splitlines():
        stamp, _, rest = line.partition(" ")
        message = rest.split(": ", 1)[-1]
        if not (message.startswith(("start-up:", "window:")) or message.startswith("GET /api/document")):
            continue
        try:
            moment = time.mktime(time.strptime(stamp[:19], "%Y-%m-%dT%H:%M:%S")) - time.timezone
            moment += float("0." + stamp[20:26])
        except ValueError:
            continue
        steps.append((moment - launched_at, message))
    return steps


def window_run():
    """Frames from the launch until the screen has been still for a second; the first paint is the
    first frame that already shows what the screen settles on. Frames are taken with a pause in
    between so that watching costs the program little of the machine's time."""
    empty = frame()
    frames = []
    log_path = os.path.join(work, "window.log")
    with open(log_path, "w") as log:
        launched_at = time.time()
        started = time.monotonic()
        process = subprocess.Popen([sorvel, document], env=dict(env, SORVEL_LOG="sorvel=debug"), stdout=log,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
    still_since = None
    while time.monotonic() - started < 15:
        now = time.monotonic() - started
        cpu = family_cpu_seconds(process.pid)
        pixels = frame()
        if frames and differing_share(pixels, frames[-1][2]) < 0.001 and differing_share(pixels, empty) > 0.1:
            still_since = still_since if still_since is not None else now
            if now - still_since > 1:
                break
        else:
            still_since = None
        frames.append((now, cpu, pixels))
        time.sleep(0.03)
    time.sleep(2)
    memory = family_pss_mb(process.pid)
    helpers = len(family(process.pid)) - 1
    settled = frame()
    stop(process)
    with open(log_path) as log:
        steps = start_steps(log.read(), launched_at)
    if differing_share(settled, empty) < 0.1:
        return None, None, memory, helpers, steps
    painted = next(((t, cpu) for t, cpu, pixels in frames if differing_share(pixels, settled) < 0.01), (None, None))
    return painted[0], painted[1], memory, helpers, steps


def headless_run():
    started = time.monotonic()
    process = subprocess.Popen([sorvel, "--headless", document], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True, start_new_session=True)
    process.stdout.readline()
    listening = time.monotonic() - started
    time.sleep(1)
    memory = family_pss_mb(process.pid)
    stop(process)
    return listening, memory


try:
    window_runs = [window_run() for _ in range(3)]
    headless_runs = [headless_run() for _ in range(3)]
    paints = [run for run in window_runs if run[0] is not None]
    listening = min(t for t, _ in headless_runs)
    headless_mb = min(m for _, m in headless_runs)
    window_mb = min(run[2] for run in window_runs)
    helpers = window_runs[-1][3]
    if paints:
        best, cpu, _, _, steps = min(paints, key=lambda run: run[0])
        print(f"window cold start to first painted document: {best * 1000:.0f} ms (best of {len(window_runs)}; "
              f"target <= 1000 ms: {best:.2f}x of the budget); headless start to listening in the same run: "
              f"{listening * 1000:.1f} ms")
        print(f"processor time of the program and its helpers until then: {cpu * 1000:.0f} ms")
        print("steps of that run (ms after the launch): " +
              "; ".join(f"{moment * 1000:.0f} {step}" for moment, step in steps))
    else:
        print("window cold start: the document never settled on screen within 15 s")
    print(f"(load average over the last minute: {os.getloadavg()[0]:.1f} on {os.cpu_count()} processors)")
    print(f"memory once idle, sum of PSS: window {window_mb:.1f} MB with {helpers} helper processes "
          f"(target < 200 MB: {window_mb / 200:.2f}x of the budget); headless service {headless_mb:.1f} MB "
          f"(ratio {window_mb / headless_mb:.1f})")
finally:
    shutil.rmtree(work, ignore_errors=True)
