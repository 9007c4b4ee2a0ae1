#!/usr/bin/env python3
"""Starts the game in a window on a private Xvfb N times, one start after another, and counts the
starts whose window opened. Each start is short: the server list offline (--server-preview) on the
software adapter (--warp), ended by SIGTERM once its first frame is presented, as a player closes
it. A start counts as opened when its session log says the window was shown and a frame was
presented, and the run's report says it ended well; anything else is a failed start, named with
the report's error. Exits 1 when any start failed (0 when all opened, 77 without Xvfb).

    window_starts.py --game BUILD/client/app/game \
                     --demo-folder BUILD/tools/fixtures/korvan-demo-folder [--starts 50] [--keep]
"""

import argparse
import glob
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import play_suite  # noqa: E402


def prepare_folder(args, folder):
    os.makedirs(folder)
    shutil.copy(args.game, os.path.join(folder, "game"))
    with open(os.path.join(folder, "game.ini"), "w") as f:
        f.write("[gsCommon]\nLogDefaultListener=1\nLogLevel=0\n[Text]\nCodePage=949\n")
    # The offline server list is drawn in the newer look.
    play_suite.write_demo_content(args.demo_folder, folder, ostrel=True)


def session_text(folder):
    text = ""
    for path in sorted(glob.glob(os.path.join(folder, "session-*"))):
        with open(path, encoding="utf-8", errors="replace") as f:
            text += f.read()
    return text


def window_facts(display, window):
    """The window's size and the states of its _NET_WM_STATE property, as the X server has them."""
    import ctypes
    import ctypes.util

    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XGetAtomName.restype = ctypes.c_void_p
    x11.XGetAtomName.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
    x11.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                       ctypes.c_long, ctypes.c_int, ctypes.c_ulong] + [ctypes.c_void_p] * 5
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        return None
    try:
        root, x, y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
        width, height, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        if not x11.XGetGeometry(connection, window, *(ctypes.byref(v) for v in (root, x, y, width, height,
                                                                                border, depth))):
            return None
        kind, size, count, rest = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        states = []
        atom = x11.XInternAtom(connection, b"_NET_WM_STATE", 0)
        if x11.XGetWindowProperty(connection, window, atom, 0, 32, 0, 4, *(ctypes.byref(v) for v in (
                kind, size, count, rest, data))) == 0 and data.value:
            for value in ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[:count.value]:
                name = x11.XGetAtomName(connection, value)
                states.append(ctypes.string_at(name).decode())
                x11.XFree(name)
            x11.XFree(data)
        return width.value, height.value, states
    finally:
        x11.XCloseDisplay(connection)


def one_start(folder, work, display, number, seconds):
    """True when the window opened; else False and the reason."""
    for path in glob.glob(os.path.join(folder, "session-*")):
        os.remove(path)
    report = os.path.join(work, f"report-{number}.json")
    environment = dict(os.environ)
    environment["DISPLAY"] = display
    environment.pop("WAYLAND_DISPLAY", None)
    for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"):
        environment[name] = os.path.join(work, name.lower())
        os.makedirs(environment[name], mode=0o700, exist_ok=True)
    output_path = os.path.join(work, f"game-{number}.out")
    with open(output_path, "w") as output:
        process = subprocess.Popen([os.path.join(folder, "game"), "--warp", "--server-preview", "--report", report],
                                   cwd=folder, env=environment, stdout=output, stderr=subprocess.STDOUT)
    deadline = time.monotonic() + seconds
    presented = False
    while time.monotonic() < deadline and process.poll() is None:
        if "startup: first frame presented" in session_text(folder):
            presented = True
            break
        time.sleep(0.1)
    # On the display itself, where xdotool can tell: a window drawn by SDL's offscreen driver has
    # none there.
    on_display = True
    facts = None
    if presented and shutil.which("xdotool") is not None:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Korvan$"], env=environment,
                               capture_output=True, text=True, timeout=20)
        on_display = bool(found.stdout.split())
        if on_display:
            # Shown maximised: a window manager would enlarge it; this server has none, so it
            # keeps the size the game made it with.
            facts = window_facts(display, int(found.stdout.split()[0]))
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            return False, "did not end within 30 s of SIGTERM"
    log = session_text(folder)
    try:
        with open(report, encoding="utf-8") as f:
            status = json.load(f)
    except (OSError, ValueError):
        status = {}
    fields = status.get("run", status)
    state = fields.get("status", "no report")
    if presented and "startup: window shown" in log and state == "success" and process.returncode == 0:
        if not on_display:
            return False, "its window is not on the display"
        if facts is not None:
            resolution = status.get("resolution", {})
            made = (resolution.get("width"), resolution.get("height"))
            width, height, states = facts
            if not {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"} <= set(states):
                return False, f"its window is not maximised ({', '.join(states) or 'no state'})"
            if (width, height) != made:
                return False, f"its window is {width}x{height}, made {made[0]}x{made[1]}"
        return True, ""
    if not presented and process.returncode is not None and state == "success":
        return False, "no frame presented within the bound"
    error = str(fields.get("error", "")).strip() or f"exit {process.returncode}"
    return False, f"{state}: {error.splitlines()[0] if error else ''}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--demo-folder", required=True)
    parser.add_argument("--starts", type=int, default=50)
    parser.add_argument("--seconds", type=float, default=60.0, help="bound of one start's first frame")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()
    if shutil.which("Xvfb") is None:
        print("needs Xvfb", file=sys.stderr)
        return 77
    work = tempfile.mkdtemp(prefix="korvan-window-starts-")
    folder = os.path.join(work, "game")
    prepare_folder(args, folder)
    # The play suite's own X server: the display it names is set in this process's environment
    # once a client can connect.
    server = play_suite.start_display()
    display = os.environ["DISPLAY"]
    opened = 0
    failures = []
    try:
        for number in range(1, args.starts + 1):
            ok, reason = one_start(folder, work, display, number, args.seconds)
            if ok:
                opened += 1
            else:
                failures.append((number, reason))
                print(f"start {number}: no window: {reason}", flush=True)
    finally:
        server.terminate()
        server.wait(timeout=20)
    print(f"{opened} of {args.starts} starts opened their window")
    if failures or args.keep:
        print(f"work folder: {work}")
    else:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
