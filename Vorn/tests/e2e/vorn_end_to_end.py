#!/usr/bin/env python3
"""Vorn as a user meets it: the real executable on a private X server.

Run 1 opens a Vault folder holding a few notes, gets real input through the X
server (XTest, by xdotool): a click, the node key command, a drag that draws
the node, a typed title; then quits and checks the canvas file and the notes
on disk, and that a screenshot shows the canvas rather than a blank window.
Run 2 starts again and checks that the same canvas comes back.

The crash phase then kills the application with SIGKILL at seeded random
moments while it edits and saves. After each kill every canvas file, note and
sidecar file must still read, and the next start must open the Vault with at
most the edits of the last save interval missing.

Every wait has a timeout and every process started here is ended here.
Exit status 0 when every check held; the last line is "N passed, N failed".
"""

import argparse
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SAVE_INTERVAL_S = 2.0  # the canvas state manager's save debounce
WINDOW_TIMEOUT_S = 60.0
NOTES = {
    "Welcome.md": "# Welcome\n\nThe first note of the test Vault.\n",
    "Ideas.md": "# Ideas\n\n- one\n- two\n",
    "Projects/Plan.md": "# Plan\n\nA note in a folder, linking [[Ideas]].\n",
}


class Failure(Exception):
    pass


def die_with_parent():
    """In the child before exec: SIGKILL when this harness dies, so that a
    harness ended by a timeout leaves no X server or application behind."""
    try:
        import ctypes
        ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    except OSError:
        pass


class Results:
    def __init__(self):
        self.passed = 0
        self.failed = 0
        self.notes = []

    def check(self, ok, what):
        if ok:
            self.passed += 1
            print(f"ok      {what}", flush=True)
        else:
            self.failed += 1
            print(f"FAILED  {what}", flush=True)
        return ok

    def note(self, what):
        self.notes.append(what)
        print(f"note    {what}", flush=True)


def run(cmd, env, timeout=10.0, check=False):
    """Runs a short helper command; never hangs past its timeout."""
    try:
        p = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=timeout, text=True)
    except subprocess.TimeoutExpired:
        if check:
            raise Failure(f"timed out: {' '.join(cmd)}")
        return None
    if check and p.returncode != 0:
        raise Failure(f"{' '.join(cmd)} failed: {p.stderr.strip()}")
    return p


def wait_until(predicate, timeout, interval=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    return None


class XServer:
    """A private Xvfb, so no other test's window takes our input."""

    def __init__(self, width=1280, height=860):
        self.proc = None
        self.display = None
        if shutil.which("Xvfb"):
            r, w = os.pipe()
            self.proc = subprocess.Popen(
                ["Xvfb", "-displayfd", str(w), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp",
                 "+extension", "GLX", "-noreset"],
                pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True,
                preexec_fn=die_with_parent)
            os.close(w)
            number = b""
            deadline = time.monotonic() + 20
            os.set_blocking(r, False)
            while time.monotonic() < deadline and not number.endswith(b"\n"):
                try:
                    chunk = os.read(r, 16)
                    if not chunk:
                        break
                    number += chunk
                except BlockingIOError:
                    time.sleep(0.02)
            os.close(r)
            if not number.strip():
                self.stop()
                raise Failure("Xvfb did not start")
            self.display = ":" + number.decode().strip()
        elif os.environ.get("DISPLAY"):
            self.display = os.environ["DISPLAY"]
        else:
            raise Failure("no X server: neither Xvfb nor DISPLAY")

    def stop(self):
        if self.proc and self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait(5)


class App:
    """One run of the Vorn executable with its log in a file."""

    def __init__(self, exe, vault, env, log_path):
        self.log_path = log_path
        self.log = open(log_path, "wb")
        self.proc = subprocess.Popen([exe, str(vault)], env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                     stdin=subprocess.DEVNULL, start_new_session=True, preexec_fn=die_with_parent)
        self.window = None

    def log_text(self):
        try:
            return Path(self.log_path).read_bytes().decode("utf-8", "replace")
        except OSError:
            return ""

    def alive(self):
        return self.proc.poll() is None

    def find_window(self, env, timeout=WINDOW_TIMEOUT_S):
        def search():
            if not self.alive():
                return None
            p = run(["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid)], env, timeout=5)
            if not p or p.returncode != 0:
                return None
            # The main window is the largest of the application's windows.
            best, area = None, 0
            for window in p.stdout.split():
                g = Input(env, window).geometry()
                if g.get("WIDTH", 0) * g.get("HEIGHT", 0) > area:
                    best, area = window, g["WIDTH"] * g["HEIGHT"]
            return best if area >= 200 * 200 else None

        self.window = wait_until(search, timeout, 0.1)
        return self.window

    def wait_log(self, text, timeout):
        return wait_until(lambda: text in self.log_text() or not self.alive(), timeout, 0.05) and \
            text in self.log_text()

    def kill(self):
        if self.alive():
            os.killpg(self.proc.pid, signal.SIGKILL)
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            pass
        self.log.close()

    def wait_exit(self, timeout):
        try:
            self.proc.wait(timeout)
            self.log.close()
            return True
        except subprocess.TimeoutExpired:
            return False


class Input:
    """Real input through the X server's XTest extension."""

    def __init__(self, env, window):
        self.env = env
        self.window = window

    def xdo(self, *args):
        run(["xdotool", *args], self.env, timeout=10)

    def geometry(self):
        p = run(["xdotool", "getwindowgeometry", "--shell", self.window], self.env, timeout=5)
        values = {}
        if p and p.returncode == 0:
            for line in p.stdout.splitlines():
                k, _, v = line.partition("=")
                values[k] = int(v) if v.lstrip("-").isdigit() else v
        return values

    def focus(self):
        self.xdo("windowfocus", "--sync", self.window)

    def move(self, x, y):
        self.xdo("mousemove", "--window", self.window, str(x), str(y))

    def click(self, x, y, button=1):
        self.move(x, y)
        self.xdo("click", str(button))

    def drag(self, x0, y0, x1, y1, steps=12):
        self.move(x0, y0)
        self.xdo("mousedown", "1")
        for i in range(1, steps + 1):
            self.move(x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
            time.sleep(0.01)
        self.xdo("mouseup", "1")

    def key(self, *keys):
        self.xdo("key", "--clearmodifiers", *keys)

    def type(self, text):
        self.xdo("type", "--delay", "20", text)


def close_window(env, window):
    """Asks the window to close as a window manager would (WM_DELETE_WINDOW)."""
    try:
        from Xlib import X, display, protocol  # noqa: F401
    except ImportError:
        sys.path.append("/usr/lib/python3/dist-packages")
        try:
            from Xlib import X, display, protocol  # noqa: F401
        except ImportError:
            return False
    try:
        d = display.Display(env["DISPLAY"])
        w = d.create_resource_object("window", int(window))
        protocols = d.intern_atom("WM_PROTOCOLS")
        delete = d.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=w, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        w.send_event(event, event_mask=X.NoEventMask)
        d.flush()
        d.close()
        return True
    except Exception as error:  # an X error is a failed close, reported by the caller
        print(f"note    WM_DELETE_WINDOW not sent: {error}", flush=True)
        return False


def quit_app(app, env):
    """Ctrl+Q first; else the close request of each window, as a window manager
    sends it (the application quits when its last window closes). An open
    editor or popup may take a request for itself, so a few are sent."""
    Input(env, app.window).key("Escape")
    Input(env, app.window).key("ctrl+q")
    if app.wait_exit(5):
        return "ctrl+q"
    for attempt in range(5):
        p = run(["xdotool", "search", "--onlyvisible", "--pid", str(app.proc.pid)], env, timeout=5)
        windows = p.stdout.split() if p and p.returncode == 0 else [app.window]
        for window in windows or [app.window]:
            Input(env, window).key("Escape")
            close_window(env, window)
        if app.wait_exit(8):
            return f"window close request ({attempt + 1})"
    app.kill()
    return None


# --- What is on disk ----------------------------------------------------------

def canvas_files(roots):
    found = []
    for root in roots:
        for p in Path(root).rglob("*.json"):
            if p.parent.name == "Canvases":
                found.append(p)
    return sorted(found)


def read_json(path):
    with open(path, "rb") as f:
        return json.loads(f.read().decode("utf-8"))


def canvas_content(roots):
    """Node titles, typed texts and the number of live ink strokes over every canvas file."""
    titles, texts, strokes = [], [], 0
    for path in canvas_files(roots):
        try:
            doc = read_json(path)
        except (OSError, ValueError):
            continue
        if not isinstance(doc, dict):
            continue
        # A note node's title is its note file's name ("ref"); other nodes keep a "title".
        for n in doc.get("nodes", []):
            if isinstance(n, dict):
                ref = n.get("ref")
                titles.append(Path(ref).stem if isinstance(ref, str) and ref else n.get("title", ""))
        for mark in doc.get("marks", []) or []:
            if isinstance(mark, dict):
                texts += [str(v) for v in mark.values() if isinstance(v, str)]
        ink = doc.get("strokes") or {}
        strokes += sum(1 for s in ink.values() if isinstance(s, dict) and not s.get("deleted"))
    return titles, texts, strokes


def unreadable_files(roots):
    """Every canvas, note and sidecar file that does not read as what it is."""
    bad = []
    counted = 0
    for root in roots:
        for p in Path(root).rglob("*"):
            if not p.is_file() or ".tmp" in p.name or p.name.startswith(".~"):
                continue
            counted += 1
            try:
                data = p.read_bytes()
                if p.suffix == ".json":
                    json.loads(data.decode("utf-8"))
                elif p.suffix in (".md", ".markdown", ".txt"):
                    data.decode("utf-8")
            except (OSError, ValueError) as error:
                bad.append(f"{p}: {error}")
    return bad, counted


def screenshot_shows_canvas(env, out_png):
    """A screenshot with the canvas: many colours and a varied picture, not one flat fill."""
    p = run(["import", "-window", "root", str(out_png)], env, timeout=20)
    if not p or p.returncode != 0 or not Path(out_png).exists():
        return False, "no screenshot"
    stats = run(["convert", str(out_png), "-colorspace", "Gray", "-format", "%[fx:standard_deviation]", "info:"],
                env, timeout=20)
    colours = run(["convert", str(out_png), "-format", "%k", "info:"], env, timeout=20)
    try:
        deviation = float(stats.stdout.strip())
        unique = int(colours.stdout.strip())
    except (AttributeError, ValueError):
        return False, "screenshot not measurable"
    return deviation > 0.02 and unique > 64, f"grey deviation {deviation:.3f}, {unique} colours"


# --- The runs -------------------------------------------------------------------

def make_env(tmp, display):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("QT_", "XDG_"))}
    home = tmp / "home"
    runtime = tmp / "runtime"
    for d in (home, home / ".config", home / ".local/share", home / ".cache", home / ".local/state", runtime):
        d.mkdir(parents=True, exist_ok=True)
    runtime.chmod(0o700)
    env.update({
        "HOME": str(home),
        "XDG_CONFIG_HOME": str(home / ".config"),
        "XDG_DATA_HOME": str(home / ".local/share"),
        "XDG_CACHE_HOME": str(home / ".cache"),
        "XDG_STATE_HOME": str(home / ".local/state"),
        "XDG_RUNTIME_DIR": str(runtime),
        "DISPLAY": display,
        "QT_QPA_PLATFORM": "xcb",
        "QT_XCB_GL_INTEGRATION": "xcb_glx",
        "LIBGL_ALWAYS_SOFTWARE": "1",
        # One rasteriser thread: the software renderer's worker threads spin
        # and cost a third of the run's CPU time for a window this small.
        "LP_NUM_THREADS": "1",
        # Leaks are the unit tests' concern; a killed run has no exit to check.
        "ASAN_OPTIONS": "detect_leaks=0:abort_on_error=0",
    })
    env.pop("WAYLAND_DISPLAY", None)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    return env


def make_vault(tmp):
    vault = tmp / "Vault"
    for name, text in NOTES.items():
        path = vault / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")
    return vault


def canvas_area(inp):
    """A point grid inside the canvas, clear of the bars at the window's edges."""
    g = inp.geometry()
    width, height = g.get("WIDTH", 1280), g.get("HEIGHT", 800)
    return width, height


def create_node(inp, x, y, title):
    """The node key command, a drag that draws the node, then its title typed."""
    inp.click(x - 40, y - 40)  # the canvas takes the keyboard
    inp.key("Escape")
    inp.key("n")
    time.sleep(0.1)
    inp.drag(x, y, x + 220, y + 130)
    time.sleep(0.4)
    inp.type(title)
    inp.key("Return")
    inp.key("Escape")


def type_text(inp, x, y, text):
    """The text tool's key, a click on empty canvas, then the text typed."""
    inp.key("Escape")
    inp.key("t")
    inp.click(x, y)
    time.sleep(0.4)
    inp.type(text)
    inp.key("Escape")
    inp.key("Escape")


def draw_stroke(inp, rng, x, y):
    """The pen's key and one drag: an ink stroke."""
    inp.key("p")
    inp.move(x, y)
    inp.xdo("mousedown", "1")
    for i in range(1, 9):
        inp.move(x + i * 12, y + rng.randint(-20, 20))
    inp.xdo("mouseup", "1")


def first_run(args, env, vault, data_roots, results, tmp):
    roots = data_roots + [vault]
    app = App(args.vorn, vault, env, tmp / "run1.log")
    try:
        if not results.check(app.find_window(env) is not None, "run 1: the window appears"):
            raise Failure("no window:\n" + app.log_text()[-3000:])
        results.check(app.wait_log("Loaded canvas", 60), "run 1: the Vault opens with a canvas")
        time.sleep(1.0)
        inp = Input(env, app.window)
        inp.focus()
        # A folder picked for the first time asks whether it may sync; Escape
        # answers "Cancel" and gives the canvas back.
        inp.key("Escape")
        time.sleep(0.5)
        width, height = canvas_area(inp)
        cx, cy = width // 2 - 200, height // 2 - 60
        inp.click(cx, cy)
        create_node(inp, cx, cy, "Typed in the test")
        type_text(inp, cx + 40, cy + 220, "Typed mark")
        rng = random.Random(args.seed)
        for i in range(3):
            draw_stroke(inp, rng, cx + 300, cy - 100 + i * 60)
        # A drag of empty canvas with the cursor tool: it selects, and loses nothing.
        inp.key("s")
        inp.drag(width // 2 + 150, height // 2 + 180, width // 2 + 260, height // 2 + 240)
        time.sleep(0.5)
        shot_ok, shot_detail = screenshot_shows_canvas(env, tmp / "run1.png")
        results.check(shot_ok, f"run 1: the screenshot shows the canvas ({shot_detail})")

        saved = wait_until(lambda: canvas_content(roots)[2] >= 3, SAVE_INTERVAL_S + 15, 0.1)
        for attempt in range(2):
            if saved:
                break
            # At start the sidebar's search field may hold the keyboard and take
            # the pen's key; the canvas has it after a click on it.
            results.note(f"run 1: strokes not saved yet; drawing again (attempt {attempt + 2})")
            inp.click(cx + 300, cy + 200)
            for i in range(3):
                draw_stroke(inp, rng, cx + 300, cy - 100 + i * 60)
            saved = wait_until(lambda: canvas_content(roots)[2] >= 3, SAVE_INTERVAL_S + 15, 0.1)
        results.check(saved, "run 1: the drawn strokes are saved in the canvas file")
        titles, texts, strokes = canvas_content(roots)
        results.check(any("Typed in the test" in t for t in titles),
                      "run 1: the node key command made a node with the typed title")
        if not any("Typed mark" in t for t in texts):
            results.note("run 1: the text tool made no mark with the typed text")
        how = quit_app(app, env)
        results.check(how is not None, f"run 1: the application quits on request ({how})")
        if how:
            results.check(app.proc.returncode == 0, f"run 1: exit status {app.proc.returncode}")
        files = canvas_files(roots)
        results.check(len(files) >= 1, f"run 1: canvas files on disk: {[f.name for f in files]}")
        for name, text in NOTES.items():
            results.check((vault / name).read_text(encoding="utf-8") == text, f"run 1: note {name} intact")
        bad, counted = unreadable_files(roots)
        results.check(not bad, f"run 1: all {counted} files read ({bad[:3]})")
        return canvas_content(roots)
    finally:
        app.kill()


def second_run(args, env, vault, data_roots, results, tmp, before):
    roots = data_roots + [vault]
    app = App(args.vorn, vault, env, tmp / "run2.log")
    try:
        if not results.check(app.find_window(env) is not None, "run 2: the window appears"):
            raise Failure("no window on the second run")
        results.check(app.wait_log("Loaded canvas", 60), "run 2: the canvas is restored")
        def loaded_names(text):
            return [line.split("'")[1] for line in text.splitlines() if "Loaded canvas '" in line]

        before_names = loaded_names((tmp / "run1.log").read_text(errors="replace"))
        after_names = loaded_names(app.log_text())
        results.check(bool(after_names) and before_names[-1:] == after_names[:1],
                      f"run 2: the canvas last open comes back ({after_names[:1]})")
        results.check(canvas_content(roots)[2] == before[2], "run 2: the saved strokes are all there")
        time.sleep(1.0)
        shot_ok, detail = screenshot_shows_canvas(env, tmp / "run2.png")
        results.check(shot_ok, f"run 2: the screenshot shows the canvas ({detail})")
        settings = "".join(p.read_text(errors="replace") for p in Path(env["XDG_CONFIG_HOME"]).rglob("*.conf"))
        if "tab" not in settings.lower():
            results.note("run 2: no tab state in the settings yet; the last opened canvas is what comes back")
        quit_app(app, env)
    finally:
        app.kill()


def crash_phase(args, env, vault, data_roots, results, tmp):
    roots = data_roots + [vault]
    rng = random.Random(args.seed)
    kills = 0
    worst_loss = 0
    late = []
    started = time.monotonic()
    cycle = 0
    restart_failures = 0
    drawn_total = 0
    on_disk = canvas_content(roots)[2]
    while kills < args.kills and time.monotonic() - started < args.max_seconds:
        cycle += 1
        app = App(args.vorn, vault, env, tmp / f"crash-{cycle % 4}.log")
        drawn = []  # times the strokes of this run were finished
        failed_start = False
        window = None
        try:
            if rng.random() < args.startup_kill_share:
                # A kill while the application starts, opens the Vault and writes its first files.
                time.sleep(rng.uniform(0.05, 2.0))
            else:
                window = app.find_window(env, timeout=WINDOW_TIMEOUT_S)
                if window is None or not app.wait_log("Loaded canvas", 30):
                    restart_failures += 1
                    results.check(False, f"crash cycle {cycle}: the Vault did not open ({app.log_text()[-800:]})")
                    failed_start = True
            if window is not None and not failed_start:
                inp = Input(env, window)
                width, height = canvas_area(inp)
                # Edit for a random while, then kill at a random moment, often mid-save.
                deadline = time.monotonic() + rng.uniform(0.1, args.max_cycle_edit_s)
                while time.monotonic() < deadline:
                    x = rng.randint(120, max(121, width - 300))
                    y = rng.randint(140, max(141, height - 200))
                    action = rng.random()
                    if action < 0.7:
                        draw_stroke(inp, rng, x, y)
                        drawn.append(time.monotonic())
                    elif action < 0.85:
                        type_text(inp, x, y, f"k{cycle}")
                    else:
                        inp.key("s")
                        inp.drag(x, y, x + rng.randint(-80, 80), y + rng.randint(-80, 80), steps=4)
                    if rng.random() < 0.15:
                        time.sleep(rng.uniform(0, SAVE_INTERVAL_S * 1.2))
        finally:
            killed_at = time.monotonic()
            app.kill()
        kills += 1
        drawn_total += len(drawn)
        bad, _ = unreadable_files(roots)
        if bad:
            results.check(False, f"after kill {kills}: unreadable files: {bad[:3]}")
        now = canvas_content(roots)[2]
        lost = on_disk + len(drawn) - now
        # A stroke finished longer than the save interval (plus time for the
        # save itself) before the kill must be on disk; newer ones may be lost.
        recent = sum(1 for at in drawn if killed_at - at <= SAVE_INTERVAL_S + args.save_slack_s)
        if lost > recent or lost < 0:
            late.append((kills, lost, recent))
        worst_loss = max(worst_loss, lost)
        on_disk = now
        if kills % 10 == 0:
            print(f"        {kills} kills in {time.monotonic() - started:.0f} s, {on_disk} strokes on disk", flush=True)
        for name, text in NOTES.items():
            if (vault / name).read_text(encoding="utf-8") != text:
                results.check(False, f"after kill {kills}: note {name} changed")
    elapsed = time.monotonic() - started
    results.check(kills >= args.kills, f"crash: {kills} kills in {elapsed:.0f} s (asked {args.kills})")
    results.check(restart_failures == 0, f"crash: every restart opened the Vault ({restart_failures} failed)")
    bad, counted = unreadable_files(roots)
    results.check(not bad, f"crash: all {counted} files read after the last kill")
    results.check(not late, f"crash: nothing older than the save interval was lost ({late[:3]})")
    print(f"crash summary: seed {args.seed}, kills survived {kills}, strokes drawn {drawn_total}, "
          f"on disk {on_disk}, largest loss at one kill {worst_loss} strokes", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vorn", required=True, help="the Vorn executable")
    parser.add_argument("--kills", type=int, default=int(os.environ.get("VORN_E2E_KILLS", "100")))
    parser.add_argument("--seed", type=int, default=int(os.environ.get("VORN_E2E_SEED", "24")))
    parser.add_argument("--max-seconds", type=float, default=float(os.environ.get("VORN_E2E_SECONDS", "600")),
                        help="the crash phase stops after this long even short of its kills")
    parser.add_argument("--max-cycle-edit-s", type=float, default=1.5)
    parser.add_argument("--startup-kill-share", type=float, default=0.3)
    parser.add_argument("--save-slack-s", type=float, default=2.0)
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    args = parser.parse_args()

    def phases(results, env, tmp, display):
        vault = make_vault(tmp)
        data_roots = [env["XDG_DATA_HOME"], env["XDG_CONFIG_HOME"]]
        print(f"seed {args.seed}, display {display}, folder {tmp}", flush=True)
        content = first_run(args, env, vault, data_roots, results, tmp)
        second_run(args, env, vault, data_roots, results, tmp, content)
        if args.kills > 0:
            crash_phase(args, env, vault, data_roots, results, tmp)

    return run_harness("vorn-e2e-", ("xdotool", "import", "convert"), args.keep, phases)


def run_harness(prefix, tools, keep, phases):
    """Runs `phases(results, env, tmp, display)` on a private X server in a
    temporary folder (kept when asked or when a check failed), and prints the
    closing "N passed, N failed" line; returns the exit status."""
    for tool in tools:
        if not shutil.which(tool):
            print(f"missing tool: {tool} (scripts/setup installs it)")
            print("0 passed, 1 failed")
            return 1
    results = Results()
    tmp = Path(tempfile.mkdtemp(prefix=prefix))
    server = None
    try:
        server = XServer()
        phases(results, make_env(tmp, server.display), tmp, server.display)
    except Failure as error:
        results.check(False, str(error))
    finally:
        if server:
            server.stop()
        if keep or results.failed:
            print(f"kept {tmp}")
        else:
            shutil.rmtree(tmp, ignore_errors=True)
    print(f"{results.passed} passed, {results.failed} failed")
    return 0 if results.failed == 0 else 1

if __name__ == "__main__":
    sys.exit(main())
