#!/usr/bin/env python3
"""Notes typed as a user types them reach their files: the real executable on a
private X server, driven with XTest input, checked on the bytes on disk.

Run 1 draws a node, opens its note in the editor and types a heading, a list,
a paragraph with bold and a wiki link, a Backspace and a paste; the note file
must hold that Markdown once the editor's debounce has passed (0.5 s, then
the write), and the process is killed with SIGKILL two seconds after the last
keystroke. Run 2 opens the note again, adds to it and quits at once, before
the debounce: quitting writes what the editor holds. It then opens a note
from the Files list (the stand-alone editor), edits it and ends with
SIGTERM. A note only opened is never rewritten. Run 3 checks that the editor
shows what is on disk.

Every wait has a timeout and every process started here is ended here.
Exit status 0 when every check held; the last line is "N passed, N failed".
"""

import argparse
import os
import signal
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from vorn_end_to_end import (App, Failure, Input, quit_app, run, run_harness,  # noqa: E402
                             wait_until)

# The editor writes the node 0.5 s after the last edit; the write itself
# follows at once. Two seconds leave room for a slow sanitizer build.
KILL_AFTER_S = 2.0
NOTE_TITLE = "Typed Note"
EXISTING = "# Existing\n\nWritten elsewhere.\n"
ONLY_OPENED = "#  Untidy   heading\n\n*  star item\n+  plus item\n\n\nTrailing spaces   \n"


def make_vault(tmp):
    vault = tmp / "Vault"
    vault.mkdir(parents=True)
    (vault / "Existing.md").write_text(EXISTING, encoding="utf-8")
    (vault / "Untidy.md").write_text(ONLY_OPENED, encoding="utf-8")
    (vault / "Ideas.md").write_text("# Ideas\n", encoding="utf-8")
    return vault


def type_line(inp, text):
    """Types text; a leading '-' goes as a key of its own, since xdotool takes
    an argument that starts with one for an option."""
    if text.startswith("-"):
        inp.key("minus")
        text = text[1:]
    if text:
        inp.type(text)


def start(args, env, vault, tmp, name, results):
    app = App(args.vorn, vault, env, tmp / f"{name}.log")
    if not results.check(app.find_window(env) is not None, f"{name}: the window appears"):
        raise Failure(f"no window:\n{app.log_text()[-3000:]}")
    results.check(app.wait_log("Loaded canvas", 60), f"{name}: the Vault opens with a canvas")
    time.sleep(1.0)
    inp = Input(env, app.window)
    inp.focus()
    # A folder picked for the first time asks whether it may sync; Escape
    # answers "Cancel" and gives the canvas back.
    inp.key("Escape")
    time.sleep(0.5)
    return app, inp


def node_point(inp):
    g = inp.geometry()
    return g.get("WIDTH", 1280) // 2 - 200, g.get("HEIGHT", 800) // 2 - 60


def open_node_editor(inp, x, y):
    inp.move(x + 110, y + 65)
    inp.xdo("click", "--repeat", "2", "--delay", "80", "1")
    time.sleep(1.5)


def read(path):
    try:
        return path.read_bytes().decode("utf-8")
    except (OSError, UnicodeDecodeError):
        return None


def wait_for_text(path, expected, timeout):
    return wait_until(lambda: read(path) == expected, timeout, 0.05) is not None


def open_from_files_list(inp, name):
    """The sidebar's Files list, filtered by its search field to the one
    note, then a click on its row."""
    inp.click(230, 182)  # the "Files" segment
    time.sleep(0.8)
    inp.click(112, 240)  # "Search Notes"
    inp.key("ctrl+a")
    inp.type(name)
    time.sleep(0.8)
    inp.click(140, 288)  # the first row
    time.sleep(1.5)


def first_run(args, env, vault, tmp, results):
    app, inp = start(args, env, vault, tmp, "run 1", results)
    note = vault / f"{NOTE_TITLE}.md"
    try:
        x, y = node_point(inp)
        inp.click(x - 40, y - 40)
        inp.key("Escape")
        inp.key("n")
        time.sleep(0.1)
        inp.drag(x, y, x + 220, y + 130)
        time.sleep(0.4)
        inp.type(NOTE_TITLE)
        inp.key("Return")
        inp.key("Escape")
        results.check(wait_until(note.exists, 10) is not None, "run 1: the node's note file is made")
        open_node_editor(inp, x, y)

        type_line(inp, "# Heading")
        inp.key("Return")
        type_line(inp, "- one")
        inp.key("Return")
        type_line(inp, "two")
        inp.key("Return")
        inp.key("Return")
        type_line(inp, "Some **bold** and [[Ideas]] linkx")
        inp.key("BackSpace")
        type_line(inp, ".")
        inp.key("Return")
        type_line(inp, "Pasted")
        # The line copied and pasted below itself.
        inp.key("shift+Home")
        inp.key("ctrl+c")
        inp.key("End")
        inp.key("Return")
        inp.key("ctrl+v")
        last_key = time.monotonic()
        expected = "# Heading\n- one\n- two\n\nSome **bold** and [[Ideas]] link.\nPasted\nPasted"
        written = wait_for_text(note, expected, KILL_AFTER_S)
        on_disk = read(note)
        if not written:
            # The exact form is the serializer's; say what it wrote.
            results.note(f"run 1: the note holds {on_disk!r}")
        results.check(written, f"run 1: the typed Markdown is on disk within {KILL_AFTER_S} s of the "
                               "last keystroke")
        time.sleep(max(0.0, KILL_AFTER_S - (time.monotonic() - last_key)))
        app.kill()
        results.check(read(note) == on_disk and on_disk is not None,
                      "run 1: after SIGKILL two seconds on, the note still holds it")
        return read(note)
    finally:
        app.kill()


def second_run(args, env, vault, tmp, results, typed):
    app, inp = start(args, env, vault, tmp, "run 2", results)
    note = vault / f"{NOTE_TITLE}.md"
    try:
        x, y = node_point(inp)
        open_node_editor(inp, x, y)
        inp.key("ctrl+End")
        inp.key("Return")
        type_line(inp, "Added after a restart")
        # Quit before the debounce: the editor's text is written on the way out.
        how = quit_app(app, env)
        results.check(how is not None and app.proc.returncode == 0,
                      f"run 2: quits at once after typing ({how}, exit {app.proc.returncode})")
        after = read(note)
        results.check(after is not None and typed is not None and after.startswith(typed.rstrip("\n"))
                      and after.endswith("Added after a restart"),
                      f"run 2: the editor had the saved text and quitting wrote the addition ({after!r})")
    finally:
        app.kill()

    # The stand-alone editor: a note no node shows, opened from the Files list.
    untidy = vault / "Untidy.md"
    existing = vault / "Existing.md"
    untidy_stat = untidy.stat()
    app, inp = start(args, env, vault, tmp, "run 2b", results)
    try:
        open_from_files_list(inp, "Untidy")
        run(["import", "-window", "root", str(tmp / "standalone-untidy.png")], env, timeout=20)
        open_from_files_list(inp, "Existing")
        run(["import", "-window", "root", str(tmp / "standalone-existing.png")], env, timeout=20)
        inp.click(900, 300)
        inp.key("ctrl+End")
        type_line(inp, " More text.")
        time.sleep(KILL_AFTER_S)
        # The caret stood on the empty line after the file's last line break.
        results.check(read(existing) == EXISTING + " More text.",
                      f"run 2b: an edit in the stand-alone editor reaches the file ({read(existing)!r})")
        type_line(inp, " End")
        time.sleep(0.2)
        os.killpg(app.proc.pid, signal.SIGTERM)
        results.check(app.wait_exit(20), "run 2b: SIGTERM ends the application")
        results.check(read(existing) == EXISTING + " More text. End",
                      f"run 2b: SIGTERM writes what the editor held ({read(existing)!r})")
        results.check(untidy.read_bytes() == ONLY_OPENED.encode() and untidy.stat().st_mtime_ns ==
                      untidy_stat.st_mtime_ns, "run 2b: a note only opened is not rewritten")
    finally:
        app.kill()


def third_run(args, env, vault, tmp, results):
    """What the editor shows after a restart is what is on disk: one more
    character typed at its end gives the file plus that character."""
    note = vault / f"{NOTE_TITLE}.md"
    before = read(note)
    app, inp = start(args, env, vault, tmp, "run 3", results)
    try:
        x, y = node_point(inp)
        open_node_editor(inp, x, y)
        shot = tmp / "run3-editor.png"
        run(["import", "-window", "root", str(shot)], env, timeout=20)
        inp.key("ctrl+End")
        type_line(inp, "!")
        results.check(wait_for_text(note, (before or "") + "!", KILL_AFTER_S + 3),
                      f"run 3: the editor showed the saved note ({read(note)!r})")
        quit_app(app, env)
    finally:
        app.kill()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vorn", required=True, help="the Vorn executable")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    args = parser.parse_args()

    def phases(results, env, tmp, display):
        vault = make_vault(tmp)
        print(f"display {display}, folder {tmp}", flush=True)
        typed = first_run(args, env, vault, tmp, results)
        second_run(args, env, vault, tmp, results, typed)
        third_run(args, env, vault, tmp, results)

    return run_harness("vorn-notes-e2e-", ("xdotool", "import"), args.keep, phases)

if __name__ == "__main__":
    sys.exit(main())
