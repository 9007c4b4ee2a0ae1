#!/usr/bin/env python3
"""The game as a player meets it: the real `game` in a real window on an X display (a private
Xvfb with --own-display, as ctest runs it), signed in the way the launcher starts it, against the test realm on the demo
folder, driven only through the window system's input (XTest, through xdotool). Every step waits
on what the game says it did (its session log) or on its run report, each wait with a bound.

    play_suite.py --game BUILD/client/app/game --realm BUILD/tools/realm/korvan-test-realm \
                  --demo-folder BUILD/tools/fixtures/korvan-demo-folder [--own-display] [--keep]
                  [--pictures FOLDER] [--road play|services|hud|union|boxes|launcher|front|world|windows ...]

Its roads (below) stand on their own: each starts from a fresh game folder, its own realm on an
address of its own and, with --own-display, its own X server, so ctest runs them side by side as
tests of their own (game_play_suite_<road>); without --road they run one after another.

The road: the launcher's sign-in reaches the character screen; a double click on the character
enters the world; W walks (the position changes, movement records reach the realm); a
right-button drag turns the camera;
a click chooses a monster and a second click on it attacks; Escape opens the leave countdown,
Escape cancels it, Escape again leaves to the character screen; Escape there signs out; the
account and password are typed into the login screen, Enter signs in, Enter chooses the server,
Start enters the world again; forward and right run into the stone block beside the spawn, slide
along it, climb its ladder (the realm records the climb), fall off it, slide down the ridge, and
Space jumps; the countdown leaves it once more, and the login screen's Cancel ends the game. The
run verifies its frames as --verify-preview does (KORVAN_TEST_CAPTURE): every change of screen
checks the last screen's frame, and the report shows the status, stat, bag and target windows
copied from the frames that showed them. The services road deals with the NPC services by the spawn on a world entry of its own, ends that stay
on the guild grounds, creates a character and ends the game the same way. The hud road places the
status window and the chat box and starts the game again in Ultra lighting to find them in place
(the party, the item mall, the drillmaster and the gambling house on the way); the union road leads the realm's union
and flies to another map; the boxes road renames, deletes and restores characters. The windows
road (play_windows.py) opens, closes, stacks and drags the world's windows by keys and pointer
and finds a dragged window's place again after a restart.
The launcher road (with --launcher and --test-site): the real LumarisLauncher signs in at
the test site with the account and password typed into its sign-in fields and the two-factor
code, and its Play asks the site for the game's sign-in (a one-time code the test realm takes)
and starts the game with it, which signs in and enters the world of the character the page
chose (in the newer look, the map's own loading picture on its loading screen); Escape's
countdown leaves it and Exit ends the game.
"""

import argparse
import codecs
import json
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

ACCOUNT = "demo"
PASSWORD = "demo-password"


class Failure(Exception):
    pass


# How much slower than a plain optimized build this build runs its own code (--slowness; the
# sanitized build's ctest passes its factor): every wait's bound is stretched by it, on top of
# the stretch for a slow frame rate. Pauses that pace the input stay as they are.
SLOWNESS = 1.0


# Where a road's time goes: the seconds slept at each place of the suite's code, the polls of
# the waits on events among them, printed at the road's end, so that a fixed pause that grew
# (or a wait that waits out its bound) shows in every run's log.
PAUSES = {}
_plain_sleep = time.sleep


def _counted_sleep(seconds):
    caller = sys._getframe(1)
    place = f"{os.path.basename(caller.f_code.co_filename)}:{caller.f_lineno} ({caller.f_code.co_name})"
    PAUSES[place] = PAUSES.get(place, 0.0) + max(0.0, seconds)
    _plain_sleep(seconds)


time.sleep = _counted_sleep


# The waits that ran out their bound, by the place that waited: a step that catches the failure
# and goes on (a press taken again, a fallback) spends the whole bound, and a bound run out on
# the ordinary path is time every run loses.
RAN_OUT = {}


def _note_ran_out(seconds):
    caller = sys._getframe(2)
    place = f"{os.path.basename(caller.f_code.co_filename)}:{caller.f_lineno} ({caller.f_code.co_name})"
    count, spent = RAN_OUT.get(place, (0, 0.0))
    RAN_OUT[place] = (count + 1, spent + seconds)


def log_pauses(name):
    slept = sum(PAUSES.values())
    top = sorted(PAUSES.items(), key=lambda item: -item[1])[:8]
    log(f"road {name}: {slept:.1f} s slept, most at " + "; ".join(f"{place} {seconds:.1f} s" for place, seconds in top))
    if RAN_OUT:
        worst = sorted(RAN_OUT.items(), key=lambda item: -item[1][1])[:8]
        log(f"road {name}: {sum(c for c, _ in RAN_OUT.values())} waits ran out their bound, "
            f"{sum(s for _, s in RAN_OUT.values()):.1f} s in all, most at "
            + "; ".join(f"{place} {count}x {spent:.1f} s" for place, (count, spent) in worst))
    PAUSES.clear()
    RAN_OUT.clear()


def bounded(seconds):
    """A wait's bound in this build's time."""
    return seconds * SLOWNESS


def lifted(level):
    """The level the window shows for a drawn level through the default GAMMA step's ramp (every
    frame but the modern lighting's): about 9 brighter, white at 254. The pixel checks of those
    frames name the levels as drawn and look for them as shown."""
    return (min(255, level * 255 // 256 + 10) * 256 * 255 + 32767) // 65535


def log(text):
    print(text, flush=True)


def logged_run_facts(text, group):
    """The facts the game's run left in its session log beside its report (the last "run facts
    <group>: {...}" line), as a dict; empty when no run wrote one."""
    marker = f"run facts {group}: "
    at = text.rfind(marker)
    if at < 0:
        return {}
    return json.loads(text[at + len(marker):].split("\n", 1)[0])


class SessionLog:
    """The game folder's session log, read as it grows."""

    # The game's log the realm's waits follow (the road's newest): a realm event that answers the
    # game's input comes only after a frame of the game has taken that input.
    current = None

    def __init__(self, folder):
        self.folder = folder
        self.text = ""
        self.seen = 0  # where the next wait starts looking
        self.path = None
        self.read = 0  # bytes of the file read so far
        self.decoder = None
        self.beat_seen = None  # when a look first found the newest heartbeat (the road's clock)
        SessionLog.current = self

    def refresh(self):
        """Reads what the newest session log gained since the last look (the whole of it when a
        newer one took its place): a wait looks twenty times a second, and a long road's log
        grows to megabytes."""
        names = sorted(n for n in os.listdir(self.folder) if n.startswith("session-") and n.endswith(".log"))
        if not names:
            return
        path = os.path.join(self.folder, names[-1])
        if path != self.path:
            self.path, self.read, self.text = path, 0, ""
            self.decoder = codecs.getincrementaldecoder("utf-8")(errors="replace")
        with open(path, "rb") as f:
            f.seek(self.read)
            data = f.read()
        self.read += len(data)
        grown = self.decoder.decode(data)
        if "heartbeat frame fps " in grown:
            self.beat_seen = time.monotonic()
        self.text += grown

    def heartbeat(self):
        """The last heartbeat's frame rate and the time of its last frame in seconds (None each
        when the log names none yet)."""
        # The first heartbeat of a stay names no rate ("n/a"): the one before it still tells how
        # fast the machine draws.
        at, fps = len(self.text), None
        while fps is None:
            at = self.text.rfind("heartbeat frame fps ", 0, at)
            if at < 0:
                return None, None
            fields = self.text[at + len("heartbeat frame fps "):].split("\n", 1)[0].split()
            try:
                fps = float(fields[0])
            except (ValueError, IndexError):
                pass
        last = None
        if len(fields) > 2 and fields[1] == "last":
            try:
                last = float(fields[2]) / 1000
            except ValueError:
                pass
        return fps, last

    # The game's heartbeat comes every five seconds in the world, with the first frame that ends
    # after that; the lines that end the world's frames before one is due.
    BEAT_SECONDS = 5.0
    WORLD_LEFT = re.compile(r"screen: (character selection|character screen left|map \d+ loading)|"
                            r"quit requested|shutdown: ")

    def frame_overdue(self):
        """How long the frame the game is drawing has taken at least: none of the frames that
        ended since the newest heartbeat ended after the next one was due, so the frame under
        way began before then. 0 when the heartbeat is not overdue, or the world gave way since."""
        if self.beat_seen is None:
            return 0.0
        at = self.text.rfind("heartbeat frame fps ")
        if at < 0 or self.WORLD_LEFT.search(self.text, at):
            return 0.0
        return max(0.0, time.monotonic() - self.beat_seen - self.BEAT_SECONDS)

    def slowness(self):
        """How much slower than the waits were written for the game draws now: the usual 1.5
        frames a second of the software rasteriser over its last heartbeat's rate (or its last
        frame's time, when one frame took longer, or the frame under way, when the heartbeat is
        overdue), from 1 to 6. A machine busy with other work stretches every step; the waits
        stretch with it."""
        fps, last = self.heartbeat()
        rate = 1.0 if fps is None else 1.5 / fps if fps > 0 else 6.0
        if last is not None:
            rate = max(rate, 1.5 * last)
        rate = max(rate, 1.5 * self.frame_overdue())
        return min(6.0, max(1.0, rate))

    def frame_seconds(self):
        """How long a frame takes now, from the last heartbeat's rate (0.1 s when it names none,
        at most 6 s): a picture of the window is at least this old."""
        fps, _ = self.heartbeat()
        if fps is None:
            return 0.1
        return 6.0 if fps <= 0 else min(6.0, 1.0 / fps)

    def wait(self, pattern, seconds, process=None, start=None):
        """The first line from `start` (default: after the last match) that matches, within
        `seconds` stretched by how slowly the game draws."""
        regex = re.compile(pattern)
        origin = self.seen if start is None else start
        started = time.monotonic()
        slowness = 1.0
        while True:
            self.refresh()
            for match in regex.finditer(self.text, origin):
                line_end = self.text.find("\n", match.end())
                self.seen = len(self.text) if line_end < 0 else line_end + 1
                line_start = self.text.rfind("\n", 0, match.start()) + 1
                return self.text[line_start:self.seen].strip()
            if process is not None and process.poll() is not None:
                raise Failure(f"the game ended (exit {process.returncode}) before /{pattern}/\n{self.tail()}")
            # The slowest the game drew over the wait: a quick heartbeat at its end does not
            # take back the time the slow frames before it used.
            slowness = max(slowness, self.slowness())
            if time.monotonic() > started + bounded(seconds * slowness):
                _note_ran_out(time.monotonic() - started)
                raise Failure(f"no /{pattern}/ within {seconds} s (x{slowness:.1f} for the frame rate, "
                              f"x{SLOWNESS:.1f} for the build)\n{self.since(origin)}")
            time.sleep(0.05)

    def after_presses(self, press, pattern, seconds, attempts, process=None, pause=0.0, start=None):
        """Calls `press` until a line matching the pattern follows one of its calls (or `start`,
        when given), waiting `seconds` after each (a press the game took before its next frame
        can be lost on a busy machine); the line, or the last attempt's failure."""
        for attempt in range(attempts):
            self.refresh()
            mark = len(self.text) if start is None else start
            press()
            try:
                return self.wait(pattern, seconds, process, start=mark)
            except Failure:
                if attempt == attempts - 1:
                    raise
                time.sleep(pause)

    def after_toggle(self, press, pattern, seconds, attempts, process=None):
        """For a key that toggles (a second press takes the first back): calls `press` until a line
        matching the pattern follows one of its calls, and presses again only when the first
        press was not taken: after the wait, once the game has presented two whole frames that
        began after the press (the world status line's frame count) with no such line. The line,
        or the last attempt's failure."""
        status = re.compile(r"state world.* frames (\d+)")
        for attempt in range(attempts):
            self.refresh()
            mark = len(self.text)
            press()
            self.refresh()
            pressed = len(self.text)
            try:
                return self.wait(pattern, seconds, process, start=mark)
            except Failure:
                if attempt == attempts - 1:
                    raise
            # The first status line written after the press came from a frame that may have read
            # its input before it; the press was read by the next frame at the latest, and what
            # it opened is drawn by the one after.
            started = time.monotonic()
            while True:
                self.refresh()
                found = re.search(pattern, self.text[mark:], re.M)
                if found:
                    line_start = self.text.rfind("\n", 0, mark + found.start()) + 1
                    line_end = self.text.find("\n", mark + found.end())
                    self.seen = len(self.text) if line_end < 0 else line_end + 1
                    return self.text[line_start:self.seen].strip()
                frames = [int(m.group(1)) for m in status.finditer(self.text, pressed)]
                if len(frames) >= 2 and frames[-1] >= frames[0] + 3:
                    break
                if process is not None and process.poll() is not None:
                    raise Failure(f"the game ended (exit {process.returncode}) before /{pattern}/\n{self.tail()}")
                if time.monotonic() > started + bounded(60 * max(1.0, self.slowness())):
                    raise Failure(f"no /{pattern}/ and no frames drawn after the press\n{self.tail()}")
                time.sleep(0.05)

    def tail(self, lines=25):
        return "\n".join(self.text.splitlines()[-lines:])

    def since(self, origin, most=150):
        """What the game logged from `origin` on (at most the last `most` lines), and at least the
        last 25 lines: all that a wait that ran out looked through."""
        lines = self.text[origin:].splitlines()[-most:]
        return "\n".join(lines) if len(lines) >= 25 else self.tail()


def visible_windows(name):
    """The ids of the shown windows whose name matches: none when xdotool does not answer within
    10 s (it is asked again on the next look)."""
    try:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], capture_output=True,
                               text=True, timeout=10)
    except subprocess.TimeoutExpired:
        return []
    return found.stdout.split()


def xdo(*arguments, timeout=20):
    result = subprocess.run(["xdotool", *[str(a) for a in arguments]], capture_output=True, text=True,
                            timeout=timeout)
    if result.returncode != 0:
        raise Failure(f"xdotool {' '.join(map(str, arguments))}: {result.stderr.strip()}")
    return result.stdout.strip()


class Window:
    def __init__(self, process):
        self.process = process
        deadline = time.monotonic() + bounded(60)
        while True:
            ids = visible_windows("^Korvan$")
            if ids:
                self.id = ids[0]
                break
            if process.poll() is not None:
                raise Failure(f"the game ended (exit {process.returncode}) before its window showed:\n"
                              f"{game_output(process)}")
            if time.monotonic() > deadline:
                raise Failure("the game's window did not show within 60 s")
            time.sleep(0.1)
        self.adopt(self.id)

    def adopt(self, window_id):
        """Takes the window's size and the keyboard focus, and brings the window onto the screen."""
        self.id = window_id
        left, top, self.width, self.height = self.geometry()
        self.opened_at = (left, top, self.width, self.height)
        self.screen = tuple(int(v) for v in xdo("getdisplaygeometry").split())
        self.keep_on_screen(left, top, self.width, self.height)
        xdo("windowfocus", "--sync", self.id)

    def geometry(self):
        """The window's place on the screen and its size."""
        values = dict(line.split("=", 1) for line in xdo("getwindowgeometry", "--shell", self.id).splitlines()
                      if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def keep_on_screen(self, left, top, width, height):
        """With no window manager the window stays where the program put it (the game's first
        place is 64,64, and applying its renderer page puts it there again; the suite's own screen
        is wide enough for that): a window that reaches past the screen's edge moves as far up and
        left as it must, since the pointer cannot reach the part beyond (a press there lands at the
        edge)."""
        x = min(left, max(self.screen[0] - width, 0))
        y = min(top, max(self.screen[1] - height, 0))
        if (x, y) != (left, top):
            xdo("windowmove", "--sync", self.id, x, y)
            log(f"window {self.id} moved from {left},{top} to {x},{y}: it reached past the "
                f"{self.screen[0]} x {self.screen[1]} screen")
        return x, y

    def screen_place(self, x, y):
        """Where the window's point (x, y) lies on the screen; a point the pointer cannot reach
        (the window moved off the screen since) is a failure, not a press at the screen's edge."""
        left, top = self.keep_on_screen(*self.geometry())
        sx, sy = left + int(x), top + int(y)
        if not (0 <= sx < self.screen[0] and 0 <= sy < self.screen[1]):
            raise Failure(f"the window's point {int(x)},{int(y)} lies off the screen (at {sx},{sy})")
        return sx, sy

    def key(self, *keys):
        xdo("key", "--delay", "60", *keys)

    def type(self, text):
        xdo("type", "--delay", "40", text)

    def click(self, x, y, button=1):
        self.point(x, y)
        xdo("click", button)

    def point(self, x, y):
        xdo("mousemove", *self.screen_place(x, y))

    def drag(self, x0, y0, x1, y1, pace=0.1):
        """Presses the left button at one point, carries it over five moves `pace` seconds apart
        to another and lets it go there: longer than a click lasts. The game follows each move it
        reads, however close together they come (the moves of a slow frame are read together)."""
        self.point(x0, y0)
        xdo("mousedown", 1)
        for step in range(1, 6):
            time.sleep(pace)
            self.point(x0 + (x1 - x0) * step / 5, y0 + (y1 - y0) * step / 5)
        time.sleep(0.2)
        xdo("mouseup", 1)


def window_pixels(window_id, left, top, width, height):
    """The window's pixels in a rectangle of its client area, as rows of (r, g, b), read from
    the X server (XGetImage of the root window under the window, through libX11)."""
    import ctypes
    import ctypes.util

    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XGetImage.restype = ctypes.c_void_p
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XGetPixel.restype = ctypes.c_ulong
    x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                          ctypes.c_int, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                          ctypes.POINTER(ctypes.c_ulong)]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        raise Failure("cannot open the X display for a picture")
    try:
        root = x11.XDefaultRootWindow(display)
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        x11.XTranslateCoordinates(display, int(window_id), root, int(left), int(top), ctypes.byref(x),
                                  ctypes.byref(y), ctypes.byref(child))
        image = x11.XGetImage(display, root, x.value, y.value, int(width), int(height), 0xFFFFFFFF, 2)
        if not image:
            raise Failure("cannot read the window's pixels")
        # Read from the image's own buffer where it holds 32-bit pixels, red, green and blue
        # in the usual bytes: a call per pixel takes seconds on a busy machine, and the scene
        # moves on meanwhile (two looks a click waits for would no longer agree).
        class ImageHead(ctypes.Structure):
            _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                        ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                        ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                        ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                        ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                        ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]

        head = ImageHead.from_address(image)
        if (head.bits_per_pixel == 32 and head.byte_order == 0 and head.red_mask == 0xFF0000
                and head.green_mask == 0xFF00 and head.blue_mask == 0xFF and head.data):
            data = ctypes.string_at(head.data, head.bytes_per_line * int(height))
            rows = []
            for row in range(int(height)):
                start = row * head.bytes_per_line
                line = data[start:start + 4 * int(width)]
                rows.append(list(zip(line[2::4], line[1::4], line[0::4])))
            return rows
        rows = []
        for row in range(int(height)):
            line = []
            for column in range(int(width)):
                pixel = x11.XGetPixel(image, column, row)
                line.append(((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF))
            rows.append(line)
        return rows
    finally:
        x11.XCloseDisplay(display)


def find_colour(window, test, top=0.3, bottom=0.85, step=3, left=0.1, right=0.9, avoid=(), span=0.0):
    """The centre of the largest patch of the window's pixels that pass the test (r, g, b), in
    window coordinates, between the fractions top and bottom of its height and left and right
    of its width, leaving out pixels within 60 of a point in `avoid`; None when none do. With a
    `span` (seconds), the window is looked at again and again over that time and a pixel counts
    when any look passed it: a model that pulses is found whatever phase one frame caught it in
    (the view must stand still over the span)."""
    w, h = window.width, window.height
    # No nearer the sides than a tenth of the width: the window may reach past the screen's edge.
    x0, x1 = int(w * max(left, 0.1)), int(w * min(right, 0.9))
    y0, y1 = int(h * top), int(h * bottom)
    until = time.monotonic() + span
    hits = set()
    while True:
        rows = window_pixels(window.id, x0, y0, x1 - x0, y1 - y0)
        hits.update((x0 + x, y0 + y) for y in range(0, len(rows), step) for x in range(0, x1 - x0, step)
                    if test(*rows[y][x]) and
                    not any(abs(x0 + x - a[0]) <= 60 and abs(y0 + y - a[1]) <= 60 for a in avoid))
        if time.monotonic() >= until:
            break
        time.sleep(0.02)
    hits = sorted(hits)
    if not hits:
        return None
    def near(p):
        return [q for q in hits if abs(q[0] - p[0]) <= 24 and abs(q[1] - p[1]) <= 24]
    patch = near(max(hits, key=lambda p: len(near(p))))
    return (sum(q[0] for q in patch) / len(patch), sum(q[1] for q in patch) / len(patch))


def grab_window(window_id, path):
    """The window's picture as a PNG, read from the X server (XGetImage through libX11)."""
    import ctypes
    import ctypes.util
    import struct
    import zlib

    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XGetImage.restype = ctypes.c_void_p
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XGetPixel.restype = ctypes.c_ulong
    x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    x11.XDestroyImage = None  # a macro; the image is freed with the process

    class Attributes(ctypes.Structure):
        _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                    ("rest", ctypes.c_char * 256)]

    display = x11.XOpenDisplay(None)
    if not display:
        raise Failure("cannot open the X display for a picture")
    x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(Attributes)]
    attributes = Attributes()
    x11.XGetWindowAttributes(display, int(window_id), ctypes.byref(attributes))
    width, height = attributes.width, attributes.height
    # The root window's pixels under the window: what the player sees of it.
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    root = x11.XDefaultRootWindow(display)
    x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                          ctypes.c_int, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                          ctypes.POINTER(ctypes.c_ulong)]
    left, top, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
    x11.XTranslateCoordinates(display, int(window_id), root, 0, 0, ctypes.byref(left), ctypes.byref(top),
                              ctypes.byref(child))
    x11.XDisplayWidth.argtypes = x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
    left_edge, top_edge = max(left.value, 0), max(top.value, 0)
    width = min(width, x11.XDisplayWidth(display, 0) - left_edge)
    height = min(height, x11.XDisplayHeight(display, 0) - top_edge)
    image = x11.XGetImage(display, root, left_edge, top_edge, width, height, 0xFFFFFFFF, 2)  # ZPixmap
    if not image:
        raise Failure("cannot read the window's picture")
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            pixel = x11.XGetPixel(image, x, y)
            rows += bytes(((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(bytes(rows))) + chunk(b"IEND", b""))


def plain_button(action, w, h):
    """The older look's login buttons (x, y, width, height) for a w x h client area."""
    rects = {
        1: (w // 2 - 74, h - h // 32 - 117, 65, 25),
        2: (w // 2 + 11, h - h // 32 - 117, 65, 25),
    }
    x, y, width, height = rects[action]
    return x + width // 2, y + height // 2


# Each road's realm listens on a loopback address of its own block (127.61.<block>.1 to .254):
# roads running side by side never try the same address, and a second run of the same road (another
# build folder's ctest) takes the next address of the block that it can reserve.
# The screen a road's X server has where it is not the usual 1408 x 900: the world road meets the
# game on a 1280 x 720 screen, where the game's window must open inside it.
ROAD_SCREENS = {"world": "1280x720x24"}
ROAD_ADDRESS_BLOCKS = {"play": 1, "hud": 2, "union": 3, "boxes": 4, "launcher": 5, "front": 6, "world": 7,
                      "windows": 8, "services": 9}


def free_login_address(block):
    """A loopback address of the road's block on whose login port nothing listens, reserved for
    this process: a lock file per address (held until the process ends) keeps two runs of the
    suite from choosing the same one between the check and the realm's start."""
    import fcntl

    for octet in range(1, 255):
        address = f"127.61.{block}.{octet}"
        lock_path = os.path.join(tempfile.gettempdir(), f"korvan-play-suite-{address}.lock")
        lock = open(lock_path, "a")
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            lock.close()
            continue
        probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            probe.bind((address, 30800))
        except OSError:
            lock.close()
            continue
        finally:
            probe.close()
        RESERVED_ADDRESSES.append(lock)
        return address
    raise Failure(f"no free loopback address in 127.61.{block}.0/24 for the test realm")


RESERVED_ADDRESSES = []


def child_output(path):
    """A new file for a child program's output that the road reads while the child writes: the
    child inherits the road's open file and with it its offset, so the file is opened for
    appending, or the road's seek to read it from the start would move where the child writes
    next and its line would overwrite the file's first lines."""
    open(path, "w").close()
    return open(path, "a+")


def start_realm(realm, address, folder, characters=("0:101:Aria:0:2:7",), output="realm.out", level=0, extra=(),
                services_entry=3):
    """The test realm; level is the account's privilege level (10 or less: a staff account, whose
    names the word list does not judge); services_entry the world entry from which the NPC
    services stand by the spawn."""
    out = child_output(os.path.join(folder, output))
    # The realm ends itself after its lifetime should the suite die without stopping it; the
    # main road alone takes over ten minutes on a loaded machine, so it lives as long as the
    # suite's own time limit.
    arguments = [realm, "--address", address, "--port", "30800", "--lifetime-ms", "1500000",
                 "--account", f"{ACCOUNT}:{PASSWORD}:0:1:{level}", "--server", f"1:0:Lakeside:{address}", "--faction", "1",
                 "--world-actors", "6", "--world-actor-hits", "400", "--world-actors-near-spawn", "on", "--world-leave-replies", "on",
                 "--world-leave-delay-ms", "3000", "--world-sit-replies", "on", "--max-mode", "3",
                 "--world-own-speed", "2", "--world-skill-frames", "on", "--world-effect-scene", "on",
                 "--world-attack-damage", "3", "--world-attack-pace", "20", "--world-drops", "on", "--world-companions", "on",
                 "--world-inventory", "on", "--world-guild-scene", "on", "--world-chat-echo", "on",
                 "--world-npc-shop", "on", "--world-npc-services-entry", str(services_entry), "--world-trade-scene", "after-sale",
                 "--world-stat-points", "13", "--world-skill-points", "1", "--world-battlefield", "on",
                 "--world-rewards", "on", "--world-item-panels", "on", "--world-relics", "on", "--world-dye", "on",
                 "--world-shooter", "on", "--world-hunter-casts", "on",
                 # The rain stops once its steps have seen it: the pointer steps find the slime and
                 # the drops by their drawn colours, which the rain in front of the eye lightens.
                 "--world-rain-stops-ms", "8000"]
    for character in characters:
        arguments += ["--character", character]
    arguments += list(extra)
    process = subprocess.Popen(arguments, stdout=out, stderr=subprocess.STDOUT)
    deadline = time.monotonic() + bounded(20)
    while True:
        out.seek(0)
        if "listening" in out.read():
            return process
        if process.poll() is not None or time.monotonic() > deadline:
            out.seek(0)
            raise Failure("the test realm did not start:\n" + out.read())
        time.sleep(0.05)


def realm_event(path, pattern, seconds):
    """Waits for the realm's live event line (its output file) that matches, within `seconds`
    stretched by how slowly the road's game draws over the wait: what the realm records answers
    the game's input, which waits for the game's next frame."""
    regex = re.compile(pattern)
    started = time.monotonic()
    slowness = 1.0
    while True:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                if regex.search(line):
                    return line.strip()
        session = SessionLog.current
        if session is not None:
            try:
                session.refresh()
            except OSError:
                pass
            slowness = max(slowness, session.slowness())
        if time.monotonic() > started + bounded(seconds * slowness):
            _note_ran_out(time.monotonic() - started)
            raise Failure(f"the realm recorded no /{pattern}/ within {seconds} s (x{slowness:.1f} for the game's "
                          f"frame rate, x{SLOWNESS:.1f} for the build)")
        time.sleep(0.05)


def countdown_box(w, h):
    """The leave countdown box (kind 12): its panel's left edge and top, and its Cancel's centre."""
    left, top = (w - 253) // 2, (h - 215) // 2
    return left, top, (left + 95 + 32, top + 175 + 12)


def box_button(button, w, h):
    """The centre of a two-button box's OK (17) or Cancel (18)."""
    x = w // 2 - 80 if button == 17 else w // 2 + 15
    return x + 33, h // 2 - 14 + 13


def ostrel_button(action, w, h):
    """The character screen's buttons where the game data carries its own character screen
    artwork (the demo folder does, in either login look): Exit (7), Delete (16), Create (19)."""
    rects = {7: (w // 4 - 113, h - h // 4 + 128, 123, 49), 16: (w // 4 - 233, h - h // 4 + 128, 123, 49),
             19: (w // 4 - 233, h - h // 4 + 86, 123, 49)}
    x, y, width, height = rects[action]
    return x + width // 2, y + height // 2


def choose_creation_class(window, session, game, w, h, index=0):
    """Clicks the class card at `index` until that class is chosen. The creation screens' pictures
    are decoded as they first show, which on a busy machine holds the screen's first frames back
    for many seconds: a click sent again meanwhile is taken in the same frame as the first and
    takes the class back (a second click on the chosen card). So each click is given a long wait,
    and the last class line after it is what counts."""
    for attempt in range(3):
        session.refresh()
        mark = len(session.text)
        window.click(*creation_control("class", w, h, index))
        try:
            session.wait(rf"creation: class {index} chosen", 30, game, start=mark)
        except Failure:
            if attempt == 2:
                raise
            continue
        session.refresh()
        chosen = re.findall(r"creation: class (-?\d+) chosen", session.text[mark:])
        if chosen and chosen[-1] == str(index):
            return
        log(f"the class card's clicks left the class at {chosen[-1] if chosen else None}; clicked again")
    raise Failure(f"class {index} was not left chosen:\n{session.tail()}")


def creation_control(control, w, h, class_index=0):
    """Where the creation screen drawn from the older artwork (the demo folder's look) draws its
    controls for a w x h client area, as a point to click: a class card (by its place, left to
    right; its left part, which the next card leaves uncovered), the name panel, Check name,
    Next, the basic mode card and Create."""
    card_x = (w // 7) * class_index + int(90 * w / 1920)
    points = {
        "class": (card_x + 40, h // 9 + 200),
        "name": (w // 2 + 226 + 128, h - 222 + 32),
        "check": (w // 2 + 265 + 64, h - 155 + 16),
        "continue": (w - 132 + 64, h - 63 + 32),
        "basic": (w // 2 - 454 + 256, h // 2),
        "create": (w - 132 + 64, h - 63 + 32),
    }
    return points[control]


def write_demo_content(writer, folder, ostrel=False):
    """Puts the demo folder's content (with `ostrel`, the newer look's artwork over it) into the
    folder. The writer writes the same files on every run, for about five CPU seconds of textures
    and packs, and the suite's roads and starts want a fresh folder some twenty times: its output is
    kept beside the writer, written once for each build of it (under a lock, as the roads that
    ctest runs side by side ask at once), and copied from there."""
    import fcntl

    cache = os.path.join(os.path.dirname(os.path.abspath(writer)), "demo-folder-cache")
    os.makedirs(cache, exist_ok=True)
    built = os.stat(writer)
    name = f"{built.st_size}-{built.st_mtime_ns}-{'ostrel' if ostrel else 'plain'}"
    kept = os.path.join(cache, name)
    with open(os.path.join(cache, "lock"), "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.isdir(kept):
            # What an earlier build of the writer wrote, or a write that was cut short, goes.
            stamp = f"{built.st_size}-{built.st_mtime_ns}-"
            for entry in os.listdir(cache):
                if entry != "lock" and (not entry.startswith(stamp) or entry.endswith(".partial")):
                    shutil.rmtree(os.path.join(cache, entry), ignore_errors=True)
            partial = kept + ".partial"
            os.makedirs(partial)
            subprocess.run([writer, partial], check=True, stdout=subprocess.DEVNULL)
            if ostrel:
                subprocess.run([writer, partial, "--ostrel-artwork"], check=True, stdout=subprocess.DEVNULL)
            os.rename(partial, kept)
    shutil.copytree(kept, folder, dirs_exist_ok=True)


def prepare_folder(args, folder, address, ostrel=False):
    os.makedirs(folder)
    shutil.copy(args.game, os.path.join(folder, "game"))
    with open(os.path.join(folder, "game.ini"), "w") as f:
        f.write("[gsCommon]\nLogDefaultListener=1\nLogLevel=0\n[Text]\nCodePage=949\n")
    write_demo_content(args.demo_folder, folder, ostrel)
    with open(os.path.join(folder, "client.toml"), "w") as f:
        f.write(f'[Network]\nLoginAddress = "{address}"\n')


def start_game(folder, work, report_path, capture=None):
    """The game as the launcher's Play starts it; with `capture` (a new bitmap's path) the run also
    verifies its frames as --verify-preview does and writes its final frame there."""
    environment = dict(os.environ)
    for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"):
        environment[name] = os.path.join(work, name.lower())
        os.makedirs(environment[name], mode=0o700, exist_ok=True)
    # The launcher's Play: the account in the environment, --auto-login --auto-roster.
    environment["KORVAN_TEST_USER"] = ACCOUNT
    environment["KORVAN_TEST_PASSWORD"] = PASSWORD
    if capture:
        environment["KORVAN_TEST_CAPTURE"] = capture
    # The game's own output goes to a file: a pipe read only at the end fills up (the sound
    # library's complaints on a machine without a sound device) and stops the game at its next write.
    output_path = os.path.join(work, "game.out")
    with open(output_path, "a") as output:
        process = subprocess.Popen([os.path.join(folder, "game"), "--warp", "--auto-login", "--auto-roster",
                                    "--report", report_path],
                                   cwd=folder, env=environment, stdout=output, stderr=subprocess.STDOUT)
    process.output_path = output_path
    return process


def game_output(process):
    with open(process.output_path, encoding="utf-8", errors="replace") as f:
        return f.read()[-20000:]


def stop(process, seconds):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=bounded(seconds))
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def character_boxes(args, work):
    """The newer look's character screen: a rename typed into its box (a bad name refused
    first), a deletion and its restoration, each through the boxes' buttons."""
    folder = os.path.join(work, "ostrel")
    address = args.address
    prepare_folder(args, folder, address, ostrel=True)
    realm = start_realm(args.realm, address, work, ["0:101:Aria:0:2:7", "1:102:Bram:0:1:7:r"], "realm-ostrel.out",
                        level=200)
    report_path = os.path.join(work, "ostrel.json")
    game = start_game(folder, work, report_path)
    session = SessionLog(folder)
    try:
        window = Window(game)
        w, h = window.width, window.height
        session.wait(r"auto-login done: character selection reached", 60, game)

        # The second slot must be renamed: choosing it opens the rename box.
        window.key("2")
        session.wait(r"screen: box 20 open", 10, game)
        window.type("x!y")
        window.click(*box_button(17, w, h))
        refusal = session.wait(r"screen: box 6 open", 10, game)
        log(f"a bad name refused: {refusal}")
        window.key("Return")
        session.wait(r"screen: box 20 open", 10, game)
        # A name holding a word of the game's word filter (filter.txt) that names may not hold is
        # refused naming the word.
        window.type("Themoderator")
        window.click(*box_button(17, w, h))
        refusal = session.wait(r"screen: box 6 open: .*may not be used: moderator", 10, game)
        log(f"a listed word refused: {refusal}")
        window.key("Return")
        session.wait(r"screen: box 20 open", 10, game)
        window.type("Brand")
        window.click(*box_button(17, w, h))
        session.wait(r"screen: box 21 open", 10, game)
        window.click(*box_button(17, w, h))
        session.wait(r"screen: slot 1 renamed", 20, game)
        log("renamed by typing")
        # The rename builds the character screen again (its characters and artwork, tens of
        # seconds on a busy machine), which takes no keys or clicks until it stands: the next
        # presses wait for its last piece, as the sign-in waited for the first screen.
        log(session.wait(r"character screen: the options window's \d+ pictures come from the selection scene", 60,
                         game))

        # Delete the first character and restore it.
        window.key("1")
        window.click(*ostrel_button(16, w, h))
        session.wait(r"screen: box 1 open", 10, game)
        window.click(*box_button(17, w, h))
        session.wait(r"screen: box 3 open", 20, game)
        window.key("Return")
        session.wait(r"screen: box closed", 10, game)
        window.key("1")
        session.wait(r"screen: box 2 open", 10, game)
        window.click(*box_button(17, w, h))
        session.wait(r"screen: box 4 open", 20, game)
        window.key("Return")
        session.wait(r"screen: box closed", 10, game)
        log("deleted and restored")

        # Exit on this character screen ends the game.
        window.click(*ostrel_button(7, w, h))
        session.wait(r"quit requested: character screen Exit", 10, game)
        game.wait(timeout=bounded(60))
        log("Exit ended the game")
    finally:
        stop(game, 30)
        stop(realm, 10)


def hud_first_stay(args, work):
    """The HUD road's first start in a fresh game folder: in the world the status window and the
    minimap are dragged aside and the chat box takes a second tab with a filter, is moved and made
    taller; the game, ended from the login screen, keeps them for hud_restart."""
    game_dir = os.path.join(work, "game")
    prepare_folder(args, game_dir, args.address)
    realm = start_realm(args.realm, args.address, work, output="realm-first.out")
    report_path = os.path.join(work, "first.json")
    game = start_game(game_dir, work, report_path)
    session = SessionLog(game_dir)
    try:
        window = Window(game)
        w, h = window.width, window.height
        session.wait(r"auto-login done: character selection reached", 60, game)
        window.key("Return")
        session.wait(r"screen: world entered", 90, game)
        answer_guild_invitation(window, session, game)
        close_announcement(window, session, game)
        session.wait(r"hud: status window shown with the character's portrait", 20, game, start=0)
        drag_status_window(window, session, game)
        # The minimap dragged 100 pixels left of its first place (the top right corner) is kept
        # there for hud_restart.
        seen = session.seen
        log(session.wait(rf"world: minimap at {w - 256},128 ", 10, game, start=0))
        session.seen = max(session.seen, seen)
        window.drag(w - 196, 188, w - 296, 188)
        log(session.wait(rf"world: minimap placed at {w - 356},128", 10, game))
        chat_box_steps(window, session, game, 0, h - 380, None)
        leave_world(window, session, game)
        window.key("Escape")
        session.wait(r"screen: character screen left for login", 30, game)
        window.click(*plain_button(2, w, h))
        session.wait(r"quit requested: LoginCancel", 10, game)
        session.wait(r"hud: window positions saved: status window at 40, 40", 30, game)
        game.wait(timeout=bounded(60))
        log("the first start placed the status window and the chat box")
    finally:
        stop(game, 30)
        stop(realm, 10)


def hud_restart(args, work):
    """The game again in the same folder: the status window and the minimap stand where they were
    dragged to. This
    start chooses the Ultra lighting in the player settings: with no ray tracer here the world is
    drawn through the modern lighting, after Ultra has checked the static world it would trace. It
    also switches the frame-rate text on, which fills the GM's performance page, and draws the
    modern scene at half scale."""
    game_dir = os.path.join(work, "game")
    realm = start_realm(args.realm, args.address, work, output="realm-again.out",
                        extra=("--world-party-scene", "on", "--world-party-stays", "on",
                               "--world-item-mall", "on",
                               "--world-gambling", "on", "--world-blessing-full", "on"))
    report_path = os.path.join(work, "again.json")
    graphics = os.path.join(work, "xdg_data_home", "Quillmere", "graphics.toml")
    os.makedirs(os.path.dirname(graphics), exist_ok=True)
    before = open(graphics).read() if os.path.exists(graphics) else None
    # The modern scene is drawn at half the window's size and scaled up: on the software
    # rasteriser its frames cost a quarter as much, and the gambling house's counts, which step
    # once a frame, come in proportionately sooner.
    settings = ["LIGHTING = '2'", "SHOW_FPS = '1'", "RENDER_SCALE = '50'"]
    lines = [line for line in (before or "").splitlines()
             if not line.startswith(("LIGHTING", "SHOW_FPS", "RENDER_SCALE"))]
    if "[D3D12]" in lines:
        lines[lines.index("[D3D12]") + 1:lines.index("[D3D12]") + 1] = settings
    else:
        lines += ["[D3D12]"] + settings
    with open(graphics, "w") as f:
        f.write("\n".join(lines) + "\n")
    # The field map comes from its compiled twin this time, whose modern ground and objects the
    # modern lighting draws: the settings name the demo's folder of converted worlds.
    settings_file = os.path.join(game_dir, "client.toml")
    plain_settings = open(settings_file).read()
    with open(settings_file, "a") as f:
        f.write('[Assets]\nDevelopmentWorlds = "content"\n')
    session = SessionLog(game_dir)
    session.refresh()
    session.seen = len(session.text)
    begin = session.seen
    game = start_game(game_dir, work, report_path)
    try:
        window = Window(game)
        session.wait(r"lighting: Ultra, modern preset High", 30, game, start=begin)
        # The frame-rate setting is on for this start: the counter's text is drawn over the screens.
        log(session.wait(r"frame rate: text shown \(FPS \d+\)", 30, game, start=begin))
        session.wait(r"auto-login done: character selection reached", 60, game, start=begin)
        window.key("Return")
        start = session.seen
        session.wait(r"screen: world entered", 90, game)
        log(session.wait(r"world content: map 7 from Worlds/Map07\.nworld \(LOOSE-DEV content\)", 10, game,
                         start=start))
        # The first frame in the world builds the modern scene and checks Ultra's static world:
        # on a software rasteriser beside other work it alone takes tens of seconds, and the
        # heartbeat that would stretch the wait comes only after it.
        log(session.wait(r"lighting: first world frame drawn with the modern lighting", 90, game, start=start))
        # The preset's light haze lays the fog over the relit picture: the scene shader's draws
        # leave theirs out.
        log(session.wait(r"lighting: the scene's vertex fog gives way to the modern fog", 10, game, start=start))
        log(session.wait(r"modern terrain: first drawn, [1-9]\d* of \d+ chunks in view, grass around the eye", 30,
                         game, start=start))
        log(session.wait(r"modern objects: first drawn, \d+ of 2 in view, 1 spinning", 30, game, start=start))
        # The world's status lines name the lighting in use, and the effects in view light the scene.
        log(session.wait(r"graphics adapter .* msaa_used 1 scale_used 50 lighting ultra raytracing 0 "
                         r"modern_shadows 2 ", 30, game, start=start))
        # Ultra checks the map's static world for its ray-traced shadows; no tracer here.
        log(session.wait(r"lighting: Ultra's static world (of [1-9]\d* triangles over \d+ vertices can be traced|"
                         r"is not whole triangles)", 30, game, start=start))
        log(session.wait(r"lighting: [1-9]\d* point lights of the effects light the modern scene", 30, game,
                         start=start))
        log(session.wait(r"lighting: terrain heights [1-9]\d*x[1-9]\d* give the modern scene its ground normals", 30,
                         game, start=start))
        log(session.wait(r"hud: window positions loaded: status window at 40, 40", 20, game, start=start))
        # The chat box's tabs, the second's filter and its place came back from the settings.
        log(session.wait(rf"chat: box settings loaded: 2 tabs \(1 filtered\), placed at 100,{window.height - 452} "
                         r"with 5 and 7 rows", 20, game, start=start))
        answer_party_invitation(window, session, game, work, start, args.pictures)
        claim_windows(window, session, game, work, start)
        # The minimap stands where the first stay left it; the stay's later steps want it back in
        # its first place (dragged once the claim windows, which hold the pointer, are gone).
        seen = session.seen
        w = window.width
        log(session.wait(rf"world: minimap at {w - 356},128 ", 10, game, start=start))
        window.drag(w - 296, 188, w - 196, 188)
        log(session.wait(rf"world: minimap placed at {w - 256},128", 20, game))
        session.seen = seen
        item_mall_steps(window, session, game, os.path.join(work, "realm-again.out"), start, args.pictures)
        # The drillmaster ahead of the spawn, just right of the character (the croupier further
        # right): his dialog's main button asks for the Warrior Reward, and
        # the realm's answer opens the window with its step counts. The realm's character has no
        # rank yet: the notice (5346) shows in the window's place, and its OK ends the dialogue.
        log(talk_to_npc(window, session, game, 8140, "Drillmaster", shaded_robe, top=0.1, left=0.52, right=0.64))
        session.refresh()
        mark = len(session.text)
        window.click(window.width // 2 - 125 + 85, window.height // 2 - 191 + 349)
        log(realm_event(os.path.join(work, "realm-again.out"), r"warrior-reward", 10))
        log(session.wait(r"rewards: warrior reward window opened \(steps 2 and 1\)", 10, game, start=mark))
        window.click(*box_button(17, window.width, window.height))
        session.wait(r"npc: prompt 23 answered yes", 10, game)
        gambling_visit(window, session, game, os.path.join(work, "realm-again.out"), args.pictures)
        performance_page(window, session, game, 50)
        leave_world(window, session, game)
        window.key("Escape")
        session.wait(r"screen: character screen left for login", 10, game)
        window.click(*plain_button(2, window.width, window.height))
        session.wait(r"quit requested: LoginCancel", 10, game)
        game.wait(timeout=bounded(60))
        log("the status window's place survived a restart")
    finally:
        stop(game, 30)
        stop(realm, 10)
        with open(settings_file, "w") as f:
            f.write(plain_settings)


def union_road(args, work):
    """A world stay in the realm's union party, which the player leads: the union panel and the
    information panel show; a right-click on the status window opens the union commands, whose
    settings entry opens the setup window; Group Loot, the window shown and OK ask the realm for
    the loot mode and show the union window; the commands' first entry leaves the union. Then a
    flight from the travel menu, which goes on to another map."""
    game_dir = os.path.join(work, "game")
    prepare_folder(args, game_dir, args.address)
    realm_out = os.path.join(work, "realm-union.out")
    realm = start_realm(args.realm, args.address, work, output="realm-union.out",
                        extra=("--world-union-scene", "on", "--world-union-stays", "on", "--world-duel-match", "on"))
    report_path = os.path.join(work, "union.json")
    session = SessionLog(game_dir)
    session.refresh()
    session.seen = len(session.text)
    begin = session.seen
    game = start_game(game_dir, work, report_path)
    try:
        window = Window(game)
        session.wait(r"auto-login done: character selection reached", 60, game, start=begin)
        window.key("Return")
        session.wait(r"screen: world entered", 90, game, start=begin)
        placed = session.wait(r"hud: window positions loaded: status window at -?\d+, -?\d+", 20, game, start=begin)
        status_left, status_top = map(int, re.search(r"at (-?\d+), (-?\d+)", placed).groups())
        answer_guild_invitation(window, session, game)
        close_announcement(window, session, game)
        log(session.wait(r"union: panel 1, window 0 \(0 members on page 0\), setup 0, information 1 \(3 members\)",
                         20, game, start=begin))
        log(session.wait(r"union: drawn \(window 0, information 1, setup 0\)", 10, game, start=begin))
        # The status window opens the union commands: leave, disband, settings, show the panel.
        status_x, status_y = status_left + 60, status_top + 30
        window.click(status_x, status_y, button=3)
        log(session.wait(r"union: menu 1 opened with 4 entries", 10, game))
        entry = lambda i: (status_x + 35, status_y + 7 + 15 * i)
        window.click(*entry(2))
        log(session.wait(r"union: setup window opened", 10, game))
        log(session.wait(r"union: drawn \(window 0, information 1, setup 1\)", 10, game))
        # Out from over the chat box by its title, then Group Loot, the window shown and OK.
        setup_x, setup_y = 262 + 300, 105
        window.drag(262 + 200, 105 + 20, setup_x + 200, setup_y + 20)
        window.click(setup_x + 30 + 8, setup_y + 311 + 8)
        window.click(setup_x + 439 + 8, setup_y + 311 + 8)
        window.click(setup_x + 380 + 32, setup_y + 402 + 12)
        log(session.wait(r"union: setup closed with OK 0x0B0F", 10, game))
        log(realm_event(realm_out, r"union-loot 1", 10))
        log(session.wait(r"union: panel 1, window 1 \(3 members on page 0\), setup 0, information 1", 10, game))
        log(session.wait(r"union: drawn \(window 1, information 1, setup 0\)", 10, game))
        if args.pictures:
            time.sleep(0.5)
            grab_window(window.id, os.path.join(args.pictures, "union-window.png"))
        # Leaving: the realm ends the union and every union window goes.
        window.click(status_x, status_y, button=3)
        session.wait(r"union: menu 1 opened", 10, game)
        window.click(*entry(0))
        # The game takes the click with its next frame and sends the leave; the realm ends the union.
        log(session.wait(r"union: menu entry 6501 chosen \(request sent\)", 10, game))
        log(realm_event(realm_out, r"union-leave", 10))
        log(session.wait(r"union: panel 0, window 0 \(0 members on page 0\), setup 0, information 0", 10, game))
        # Ctrl+T lists the realm's travel destinations; Ctrl+Enter on Demo Lake keeps it as a
        # favourite, and the list asked again shows it first. Its "Fly There" asks for the
        # flight: the character glides to the realm's first segment point, and the change of map
        # that comes during the flight loads under the title "Flight".
        window.key("ctrl+t")
        log(session.wait(r"travel: menu Quick Travel \(Map 1 \| Demo Lake \| Map 2\)", 10, game))
        window.key("Down", "Down", "ctrl+Return")
        log(session.wait(r"travel: menu Quick Travel \(\* Demo Lake \| Map 1 \| Map 2\)", 10, game))
        window.key("Down", "Return")
        session.wait(r"travel: menu Demo Lake \(Travel \| Fly There\)", 10, game)
        window.key("Down", "Down", "Return")
        log(realm_event(realm_out, r"flight-request 1 2", 10))
        log(session.wait(r"travel: reply kind 2 \(\d+ bytes\), flight started", 10, game))
        log(session.wait(r"travel: glided to segment \d of 3 at", 10, game))
        log(realm_event(realm_out, r"flight-transfer 3", 10))
        # The portal's glow comes on the character while it waits to travel, before the load.
        log(session.wait(r"effects: owner \d+ effect 5 attached \d+", 10, game))
        log(session.wait(r"screen: map 3 loading \(from map 7\)", 20, game))
        log(session.wait(r"world: loading music BGM_load0001\.wav started", 10, game))
        log(session.wait(r"screen: the map's loading screen is titled Flight", 10, game))
        log(session.wait(r"screen: map 3 loaded", 60, game))
        # The duel match the realm announced at entry has run its course meanwhile.
        import play_skills
        play_skills.duel_match_steps(session, game, begin)
    finally:
        stop(game, 30)
        stop(realm, 10)


def claim_window_button(window, rows, button):
    """The centre of a claim window's button (dont_show, action, close) with its rows, placed at
    the top sixth of the client area."""
    left, top = (window.width - 360) // 2, window.height // 6
    x = {"dont_show": 12 + 75, "action": 178 + 40, "close": 268 + 40}[button]
    return left + x, top + rows * 52 + 68 + 12


def claim_windows(window, session, game, work, start):
    """The realm greets with a reward ready on day 3: the welcome-back window opens by itself,
    Claim sends the claim (0xFE16) and the answer is a chat line."""
    realm_out = os.path.join(work, "realm-again.out")
    log(session.wait(r"rewards: welcome-back window opened \(reward day 3\)", 20, game, start=start))
    session.wait(r"rewards: welcome-back window drawn \(4 rows\)", 20, game, start=start)
    window.click(*claim_window_button(window, 4, "action"))
    log(realm_event(realm_out, r"reward-claim 3", 15))
    log(session.wait(r"rewards: claim result 0 \(next day 0\)", 15, game))
    window.click(*claim_window_button(window, 3, "close"))
    # Ctrl+U opens the Ascension window on the record the realm answers with; Ascend only asks,
    # Confirm sends the request (0xFE51), and the answer closes the window with its outcome.
    window.key("ctrl+u")
    log(realm_event(realm_out, r"ascension-query", 15))
    log(session.wait(r"rewards: ascension window drawn \(Basic\)", 15, game))
    window.click(*claim_window_button(window, 4, "action"))
    log(session.wait(r"rewards: ascension window drawn \(Ascend to I\?\)", 10, game))
    window.click(*claim_window_button(window, 5, "action"))
    log(realm_event(realm_out, r"ascend 0", 15))
    log(session.wait(r"chat: \[31\] Ascension I complete: Ultimate, level 1, 1 Ascension Token\.", 10, game))
    log(session.wait(r"rewards: ascension window closed", 10, game))


def item_mall_steps(window, session, game, realm_out, start, pictures=None):
    """The item mall from the HUD menu's first button: the costume tab, the silk costume chosen
    (the character wearing it turns on the preview panel), "Buy item" and the purchase
    question's OK; the realm's answer puts the costume into the bags and says so in the chat.
    The pets tab's ride shows its model on the panel. Escape closes the mall."""
    w, h = window.width, window.height
    log(session.wait(r"shop: reply 0x2601 \(balance 5000\)", 20, game, start=start))
    # The realm's blessing points reach the highest level at entry: the own character wears the
    # blessing and the banner shows over the menu bar.
    log(session.wait(r"blessing: country 0 reached the full blessing", 20, game, start=start))
    log(session.wait(r"blessing: effect 15 on the own character", 10, game, start=start))
    log(session.wait(r"hud: blessing banner drawn \(\d+ ms of blessing\)", 10, game, start=start))
    # The menu bar's blessing half shows the gauge of the character's country in its tooltip
    # (with a line per blessing effect in the message table's words, when the country's level
    # carries any: the demo's levels carry none).
    strip = min(w - 32, 760)
    window.point((w - strip) // 2 + strip * 3 // 4, h - 36 + 14)
    log(session.wait(r"hud: menu tooltip Blessing: (Full blessing .* left|Bless \d+ / \d+)", 10, game, start=start))
    # The guild invitation and the announcement of the world entry go first.
    answer_guild_invitation(window, session, game)
    close_announcement(window, session, game)
    window.click((w - 740) // 2 + 12 + 22, h - 70)
    drawn = session.wait(r"shop: item mall drawn at -?\d+,-?\d+ \(tab 0, [1-9]\d* products\)", 10, game)
    log(drawn)
    # Each product's icon is its cell of the shop's two icon sheets.
    log(session.wait(r"shop: [1-9]\d* product icons from the shop's icon sheets", 10, game))
    place = re.search(r"drawn at (-?\d+),(-?\d+)", drawn)
    mall_x, mall_y = int(place.group(1)), int(place.group(2))
    session.refresh()
    opened = len(session.text)
    window.click(mall_x + 224 + 86 * 4 + 20, mall_y + 64)
    time.sleep(0.3)
    window.click(mall_x + 224 + 40, mall_y + 92 + 20)
    log(session.wait(r"point shop select: tab 4 product 0 item 150001 record found .* preview changed", 10, game))
    # The character wearing the costume is built on the pool and turns on the preview panel. The
    # panel's shop model may show first as the character's own look (its first revision, when the
    # frames are slow enough for it to be built before the costume is chosen): the line of the
    # shop model's first drawing can come before the choice.
    log(session.wait(r"point shop preview set \(window \d+ revision [1-9]\d*, tab 4 item 150001; "
                     r"equipment [\d: ]+\): [1-9]\d* parts", 20, game))
    seen = session.seen
    log(session.wait(r"shop: item mall preview shows the costume", 10, game, start=opened))
    session.seen = max(session.seen, seen)
    if pictures:
        time.sleep(1.5)
        grab_window(window.id, os.path.join(pictures, "item-mall.png"))
    window.click(mall_x + 452 + 30, mall_y + 530 + 12)
    log(session.wait(r"shop: dialog 14 asked", 10, game))
    window.click(*box_button(17, w, h))
    log(realm_event(realm_out, r"mall-purchase DEMO-SKIN", 10))
    log(session.wait(r"chat: \[18\] You bought Silk costume\.", 10, game))
    log(session.wait(r"shop: 1 items placed in the bags", 10, game))
    # "Gift item" asks who gets the costume; the name typed into the question and the second
    # question's OK send the gift, which the chat confirms.
    window.click(mall_x + 556 + 48, mall_y + 530 + 15)
    log(session.wait(r"shop: dialog 15 asked", 10, game))
    window.type("Dara")
    window.click(*box_button(17, w, h))
    log(session.wait(r"shop: dialog 16 asked", 10, game))
    window.click(*box_button(17, w, h))
    log(realm_event(realm_out, r"mall-gift DEMO-SKIN Dara", 10))
    log(session.wait(r"chat: \[18\] You sent Silk costume to Dara\.", 10, game))
    # The pets tab: the ride's model stands on the preview panel in its idle clip.
    window.click(mall_x + 224 + 86 * 5 + 20, mall_y + 64)
    time.sleep(0.3)
    window.click(mall_x + 224 + 40, mall_y + 92 + 20)
    log(session.wait(r"point shop vehicle set \(window \d+ revision \d+, template \d+\): [1-9]\d* parts, "
                     r"idle motion 6 present", 20, game))
    log(session.wait(r"shop: item mall preview shows the vehicle", 10, game))
    window.key("Escape")
    log(session.wait(r"shop: item mall closed by Escape", 10, game))
    # The mall's gift box button shows the gift box beside the bags; the waiting potion carried
    # onto the bags' list is asked for (0x2607) and comes into them.
    window.click((w - 740) // 2 + 12 + 22, h - 70)
    session.wait(r"shop: item mall drawn at", 10, game)
    window.click(mall_x + 16 + 48, mall_y + 530 + 15)
    log(session.wait(r"shop: gift box drawn \(bag \d+, [1-9]\d* gifts\)", 10, game))
    bag_x, bag_y = max(0, w - 452 - 16), min(max(h - 662 - 100, 0), 48)
    box_x = bag_x - 333 if bag_x >= 333 else bag_x + 452
    window.drag(box_x + 31, bag_y + 95, bag_x + 130, bag_y + 390)
    log(session.wait(r"gift box: cell 0 taken to the bag", 10, game))
    log(realm_event(realm_out, r"mall-take 0", 10))
    # Its close box goes back to the mall, which Escape closes; I closes the bags.
    session.refresh()
    mark = len(session.text)
    window.click(box_x + 313, bag_y + 21)
    session.wait(r"shop: item mall drawn at", 10, game, start=mark)
    window.key("Escape")
    session.wait(r"shop: item mall closed by Escape", 10, game, start=mark)
    window.key("i")
    session.wait(r"items: bag window closed", 10, game)


def gambling_visit(window, session, game, realm_out, pictures=None):
    """The croupier's opponent choice seats the character at the cheapest table: the world fades
    into the loading screen, the gambling house loads, a bet and a deal turn up nine cards that
    win, the win is doubled in the double-up game and taken, and leaving carries the final money
    back to the map."""
    w, h = window.width, window.height
    log(talk_to_npc(window, session, game, 8141, "Croupier", shaded_robe, hover=True, top=0.1, left=0.56, right=0.78))
    session.refresh()
    mark = len(session.text)
    window.click(w // 2 - 125 + 85, h // 2 - 191 + 349)
    session.wait(r"gambling: opponent choice opened", 10, game, start=mark)
    session.wait(r"gambling: entry window drawn", 10, game, start=mark)
    wx, wy = (w - 509) // 2, (h - 365) // 2
    # The window's body above its list drags it; the rows and the button follow it.
    window.drag(wx + 400, wy + 50, wx + 440, wy + 70)
    log(session.wait(r"gambling: opponent choice moved to %d,%d" % (wx + 40, wy + 20), 10, game, start=mark))
    wx, wy = wx + 40, wy + 20
    # The cheapest table's row, then the button that asks for it once the window has taken the row.
    window.click(wx + 278 + 80, wy + 101 + 7)
    session.wait(r"gambling: table 0 chosen \(stake 100\)", 10, game, start=mark)
    window.click(wx + 293 + 33, wy + 323 + 13)
    log(realm_event(realm_out, r"gambling-join 0", 10))
    log(session.wait(r"gambling: visit started at table 0 \(stake 100\)", 10, game, start=mark))
    # The croupier and whoever else stood on the map stay behind: the house shows only its dealer.
    log(session.wait(r"gambling: the map's [1-9]\d* characters, monsters and NPCs left behind", 10, game, start=mark))
    log(session.wait(r"gambling: scene entered \(table 0, money \d+\)", 60, game, start=mark))
    # The panel is drawn from its artwork, every picture of it loaded with the house.
    log(session.wait(r"gambling: panel drawn \(\d+ items, 30 of 30 artwork pictures\)", 20, game, start=mark))
    import play_hud
    play_hud.gambling_message_step(session, game, mark)
    px, py = int(w * 0.5 - 356), int(h * 0.5 - 292.5)

    buttons = re.compile(r"gambling: buttons taking a press: (nine|double) ([01]+)")

    def press(button, event, columns=(228, 311, 394, 518, 608)):
        """A panel button once the panel takes a press on it (it takes none while it is hidden,
        locked, awaiting a reply or fading), again until the realm hears its request."""
        game_of_button = "nine" if len(columns) == 5 else "double"
        started = time.monotonic()
        while True:
            session.refresh()
            state = None
            for state in buttons.finditer(session.text, mark):
                pass
            if state and state.group(1) == game_of_button and state.group(2)[button] == "1":
                break
            if game.poll() is not None:
                raise Failure(f"the game ended (exit {game.returncode}) before its panel took button {button}")
            if time.monotonic() > started + bounded(30 * session.slowness()):
                raise Failure(f"the gambling panel never took a press on its {game_of_button} button {button}:\n"
                              f"{session.tail()}")
            time.sleep(0.05)
        x = columns[button]
        for _ in range(10):
            window.click(px + x + 41, py + 530 + 18)
            try:
                return realm_event(realm_out, event, 3)
            except Failure:
                pass
        raise Failure(f"the gambling panel's button {button} never sent its request")

    log(press(0, r"gambling-bet"))
    session.refresh()
    dealt = len(session.text)
    log(press(1, r"gambling-deal"))
    # The deal turns all nine cards; a win then offers Take and Double.
    log(session.wait(r"gambling: nine-card buttons \d\d11\d", 60, game, start=dealt))
    if pictures:
        grab_window(window.id, os.path.join(pictures, "gambling-table.png"))
    # Double plays the win on in the double-up game: its own panel, four buttons and the two
    # cards, every quad from its picture.
    log(press(3, r"gambling-double"))
    play_hud.double_up_panel_step(session, game, dealt)
    double_columns = (228, 311, 518, 608)
    log(press(0, r"gambling-guess 1", double_columns))
    # The realm lets the first answer win: the win scene runs, then Take counts the doubled
    # winnings into the money and the nine-card game comes back.
    session.refresh()
    taken = len(session.text)
    log(press(2, r"gambling-take-double", double_columns))
    log(session.wait(r"gambling: nine-card buttons 10001", 60, game, start=taken))
    log(press(4, r"gambling-leave"))
    # Bet 100 of 100000, three times the bet won, doubled and taken.
    log(session.wait(r"gambling: visit left with 100500 money", 20, game, start=mark))
    # The card effects started at the table, owned by no one, go with the visit.
    log(session.wait(r"gambling: \d+ unowned effects removed", 20, game, start=mark))
    log(session.wait(r"screen: map \d+ loaded", 60, game, start=mark))


def answer_guild_invitation(window, session, game):
    """The realm's guild invitation asks through the confirm prompt after each world entry and
    holds the keys until it is answered: OK answers it, unless it was answered already."""
    session.refresh()
    entered = session.text.rfind("screen: world entered")
    session.wait(r"world: confirm prompt 4 shown", 15, game, start=max(entered, 0))
    if re.search(r"world: confirm prompt 4 answered", session.text[session.seen:]) is None:
        window.click(*box_button(17, window.width, window.height))
        session.wait(r"world: confirm prompt 4 answered yes", 10, game)


def answer_party_invitation(window, session, game, work, start, pictures=None):
    """The realm's party invitation (Brin's) and its guild invitation share the world's one
    confirm prompt, in whichever order they come: OK on each; the party answer brings the
    realm's roster of two, Brin's HP change and Brin's loot, and Brin, behind the character, is
    pointed at from the screen's edge. A right-click on Brin's row of the
    party bar opens the player menu for Brin; the party map's tab folds the map out, and a
    right-click on it pings there: the realm sends the ping back and Brin leaves."""
    realm_out = os.path.join(work, "realm-again.out")
    answered, first = set(), start
    while answered != {"4", "8"}:
        shown = session.wait(r"world: confirm prompt ([48]) shown", 15, game, start=start)
        kind = re.search(r"prompt ([48]) shown", shown).group(1)
        window.click(*box_button(17, window.width, window.height))
        session.wait(rf"world: confirm prompt {kind} answered yes", 10, game, start=start)
        answered.add(kind)
        start = session.seen
    log(realm_event(realm_out, r"party-answer 0 ", 10))
    log(session.wait(r"party: 2 members, leader 9301: Brin 80/100 Aria", 30, game, start=first))
    # Brin stands behind the character, out of view: the screen's edge points at him.
    log(session.wait(r"interface: screen-edge markers \(kind:id\) 1:9301", 10, game, start=first))
    log(session.wait(r"world: party member 9301 picked up item 1/1", 10, game, start=first))
    bar = session.wait(r"party: bar shows 2 members at -?\d+,-?\d+: Brin Aria", 10, game, start=first)
    bar_x, bar_y = map(int, re.search(r"at (-?\d+),(-?\d+):", bar).groups())
    tab = session.wait(r"party: party map shown \(folded\), its tab at -?\d+,-?\d+", 10, game, start=first)
    tab_x, tab_y = map(int, re.search(r"tab at (-?\d+),(-?\d+)", tab).groups())
    window.click(bar_x + 80, bar_y + 25, button=3)
    log(session.wait(r"party: member 9301 \(Brin\) chosen, player menu asked", 10, game))
    log(session.wait(r"player menu: opened on character 9301 \(\d+ entries: [\d ]+\)", 10, game))
    window.key("Escape")
    # The tab's lower half: its upper half lies beside the minimap's corner.
    window.click(tab_x + 14, tab_y + 72)
    opened = session.wait(r"party: party map opened, its map at -?\d+,-?\d+", 10, game)
    log(opened)
    map_x, map_y = map(int, re.search(r"map at (-?\d+),(-?\d+)", opened).groups())
    if pictures:
        time.sleep(1.5)
        grab_window(window.id, os.path.join(pictures, "party-map.png"))
    # Below the minimap, which covers the map's upper part. The realm's echo of the ping and
    # Brin's leave come together, and the game may name them in either order.
    session.refresh()
    pinged = len(session.text)
    window.click(map_x + 60, map_y + 150, button=3)
    log(session.wait(r"party: map ping asked at 60,150", 10, game))
    log(realm_event(realm_out, r"party-ping 60 150 0", 10))
    log(session.wait(r"party: map ping at 60,150 \(kind 0\)", 10, game, start=pinged))
    log(session.wait(r"party: notice 306 Brin", 10, game, start=pinged))
    session.wait(r"party: 1 members, leader 9301: Aria", 10, game, start=pinged)


def jpeg_size(path):
    """The width and height of a baseline JPEG's frame header, checking its start and end marks."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"\xff\xd8" or data[-2:] != b"\xff\xd9":
        raise Failure(f"{path} is not a whole JPEG")
    at = 2
    while at + 9 < len(data):
        if data[at] != 0xFF:
            raise Failure(f"{path}: no marker at {at}")
        marker, length = data[at + 1], int.from_bytes(data[at + 2:at + 4], "big")
        if marker in (0xC0, 0xC1, 0xC2):
            return int.from_bytes(data[at + 7:at + 9], "big"), int.from_bytes(data[at + 5:at + 7], "big")
        at += 2 + length
    raise Failure(f"{path}: no frame header")


def open_options_menu(window, session, game):
    """Escape closes the open windows front to back, then the target; with nothing left it opens
    the options menu. Gives the menu's top left (none when an Escape asked for the leave) and the
    session log's length before that Escape."""
    for _ in range(8):
        session.refresh()
        mark = len(session.text)
        window.key("Escape")
        try:
            line = session.wait(r"options: window drawn \(Options\) at -?\d+,-?\d+|keys: Escape (closed|cleared)"
                                r"|items: popup menu closed by Escape|world: leave asked", 10, game, start=mark)
        except Failure:
            # Not taken within the wait (a machine drawing a frame every few seconds): again.
            continue
        if "leave asked" in line:
            return None, mark
        found = re.search(r"at (-?\d+),(-?\d+)", line)
        if "options: window drawn" in line and found:
            return (int(found.group(1)), int(found.group(2))), mark
    raise Failure("Escape never opened the options menu")


def open_leave_countdown(window, session, game):
    """The options menu's "back to the character screen" entry asks for the leave."""
    place, mark = open_options_menu(window, session, game)
    if place is not None:
        window.click(place[0] + 16 + 134, place[1] + 56 + 34 * 6 + 15)
        session.wait(r"world: leave asked", 10, game, start=mark)


def performance_page(window, session, game, scale):
    """A GM's options menu has "Debug D3D12" under the renderer's button: with the frame-rate
    setting on, its page shows the performance overlay's lines, the video memory line as the
    adapter answers it (unavailable where the device keeps no budgets, as lavapipe), the render
    scale of the world's scene and the map; Escape closes it."""
    place, mark = open_options_menu(window, session, game)
    if place is None:
        raise Failure("an Escape asked for the leave instead of opening the options menu")
    # A click or key the game took before its next frame can be lost at a frame a second: each
    # is given again, but only when the game drew two frames after it without taking it.
    log(session.after_toggle(lambda: window.click(place[0] + 16 + 134, place[1] + 382 + 32 + 15),
                             r"options: window drawn \(Debug D3D12\)", 10, 3, game))
    log(session.wait(r"performance page: lines shown: FPS [^;]*; VRAM (unavailable|\d+ / [1-9]\d* MB \(\d+%\)); "
                     rf"Resolution \d+x\d+ scale {scale}%; Map [1-9]\d*\b", 10, game, start=mark))
    session.after_toggle(lambda: window.key("Escape"), r"options: window closed", 10, 3, game)


def close_announcement(window, session, game):
    """A first Escape closes the announcement the world opened with, unless it was closed."""
    session.refresh()
    entered = session.text.rfind("screen: world entered")
    opened = session.text.find("quests: announcement opened", entered)
    if opened >= 0 and session.text.find("quests: announcement closed", opened) < 0:
        session.wait(r"quests: announcement window drawn", 20, game, start=opened)
        # A popup the world opened with (the companion's appraisal) or a message box over it (an
        # invitation that came after the guild's) takes an Escape first.
        for _ in range(3):
            session.refresh()
            mark = len(session.text)
            window.key("Escape")
            line = session.wait(r"quests: announcement closed|items: popup menu closed by Escape|"
                                r"keys: Escape closed window 17 \(the message box\)", 10, game, start=mark)
            if "announcement closed" in line:
                return
        raise Failure("Escape never closed the announcement")


def leave_world(window, session, game):
    """Escape's options menu, then the countdown back to the character screen (a first Escape
    closes the announcement the world opened with)."""
    answer_guild_invitation(window, session, game)
    close_announcement(window, session, game)
    open_leave_countdown(window, session, game)
    session.wait(r"world: leave countdown shown", 20, game)
    session.wait(r"screen: character selection \(back from the world\)", 40, game)


# The keeper model's purple robe, which every NPC by the spawn wears.
def robe(r, g, b, green=lifted(90)):
    return g < green and b > g + 40 and r > g + 25


# The same robe under the modern lighting (the second road's Ultra): darker and bluer.
def shaded_robe(r, g, b):
    return g < 60 and b > g + 40 and abs(r - g) <= 12 and b < 130


def open_box(session):
    """The text of the box the game shows over the screen (a confirm prompt, a notice), or None:
    the game logs each box as it opens and closes."""
    session.refresh()
    last = None
    for last in re.finditer(r"screen: box (closed|\d+ open: .*)", session.text):
        pass
    return last.group(1) if last and last.group(1) != "closed" else None


class WalkAsked(Failure):
    """A walk the road started ran into something that asks (the portal's confirm prompt)."""


def ended_walk(session, game, mark, what, seconds=20, ends=r"reached the clicked ground at .*"):
    """Waits from `mark` for the walk to the clicked ground to end (a line matching `ends`). A
    walk that ran into the portal (or anything else that asks) ends in a confirm prompt, which
    would take the road's next keys: that fails the step at once, naming the click that led
    there, rather than answering the prompt and going on from a place the step never meant."""
    line = session.wait(rf"world: ({ends}|confirm prompt \d+ shown)", seconds, game, start=mark)
    if "confirm prompt" in line:
        session.refresh()
        walk = re.findall(r"world: walking to the ground at .*", session.text[mark:])
        raise WalkAsked(f"{what} walked into something that asks: {line} (box {open_box(session) or 'not drawn yet'}) "
                      f"after {walk[-1] if walk else 'a walk'}\n{session.tail()}")
    return line


def camera_behind(window, session, game):
    """Home puts the camera back behind the character; the drawn camera glides there over a few
    frames (more while the character still walks). Waited out until the game tells the camera is
    at rest, so that a picture of the window shows the world where a click will find it. A box
    up over the world takes the keys: Home is not pressed again into it, the step fails naming it."""
    for attempt in range(3):
        session.refresh()
        mark = len(session.text)
        window.key("Home")
        try:
            session.wait(r"world: camera put behind the character", 10, game, start=mark)
            break
        except Failure:
            box = open_box(session)
            if box is not None:
                raise Failure(f"Home did not put the camera behind the character: a box is up (box {box})\n"
                              f"{session.tail()}")
            if attempt == 2:
                raise
    session.wait(r"world: camera at rest", 30, game)


def pulse_span(session):
    """How long to look at the window to see a ground drop's whole pulse at least once: the drop
    brightens and dims over 0.7 s of the world's time, and a frame moves that on by at most 0.1 s,
    so a slow machine takes seven frames or more for it."""
    return 1.5 * max(0.7, 7 * session.frame_seconds())


def pointer_shows(window, session, spot, cursor):
    """Whether the world cursor turns to `cursor` with the pointer on the spot, as a player looks
    at the cursor before clicking. The game names the cursor only when it changes: a frame or so
    after the move, the last named one is the spot's."""
    session.refresh()
    xdo("mousemove", "--window", window.id, int(spot[0]), int(spot[1]))
    # Two and a half frames at the measured rate (a second at most): a frame begun after the
    # move has named the spot's cursor by then, if it differs from the last one named.
    time.sleep(min(1.0 * session.slowness(), max(0.25, 2.5 * session.frame_seconds())))
    deadline = time.monotonic() + 1.5 * session.slowness()
    while True:
        session.refresh()
        found = re.findall(r"world: cursor (\d+)", session.text[-20000:])
        if found and int(found[-1]) == cursor:
            return True
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)


# The world cursor over an NPC (over a monster the monster's cursor comes first).
NPC_CURSOR = 179


def talk_to_npc(window, session, game, npc, name, colour=robe, hover=False, **area):
    """Clicks the largest drawn robe in the area until a click chooses the NPC and its dialog
    opens. With `hover`, a robe is clicked only where the pointer shows the NPC cursor: a click on
    something robe-coloured that is no NPC walks the character off over the ground, after which the
    NPCs no longer stand where the area says; a spot that twice showed no NPC cursor is left out.
    A click that chose another NPC is ended at once by Tab (which chooses a monster and
    stops the walk up to it) and its dialog, if it opened, is closed; one on the ground waits
    for the walk there. A spot whose click chose another figure (a monster whose colours pass
    for a robe, an NPC in front) is left out afterwards: a second click there would attack or
    talk to it again, and so is one whose click an interface window took."""
    # The NPC table came with the world, before the first talk (looked for from the log's start,
    # leaving where the road's next wait looks as it was).
    seen = session.seen
    session.wait(r"world entry: [1-9]\d* NPCs, \d+ quests", 10, game, start=0)
    session.seen = max(seen, session.seen)
    chose_other, no_npc, no_npc_once = [], [], []
    for _ in range(20):
        # The camera back behind the character and at rest first. The keepers stroll: two
        # pictures a frame and a half apart agree only where the robe stood still.
        camera_behind(window, session, game)
        session.refresh()
        frame = session.frame_seconds()
        first = find_colour(window, colour, avoid=chose_other + no_npc, **area)
        time.sleep(max(0.15, 1.5 * frame))
        spot = find_colour(window, colour, avoid=chose_other + no_npc, **area)
        if not first or not spot or abs(first[0] - spot[0]) > 8 or abs(first[1] - spot[1]) > 8:
            continue
        if hover and not pointer_shows(window, session, spot, NPC_CURSOR):
            if any(abs(spot[0] - m[0]) <= 24 and abs(spot[1] - m[1]) <= 24 for m in no_npc_once):
                no_npc.append(spot)
            no_npc_once.append(spot)
            continue
        session.refresh()
        mark = len(session.text)
        window.click(*spot)
        try:
            line = session.wait(r"world: (click chose nothing|target chosen, kind \d+ id \d+|walking to drop \d+|"
                                r"walking to the ground at .*)", 10, game, start=mark)
        except Failure:
            # The click went to an interface window over the spot (its colours passed for a robe).
            chose_other.append(spot)
            continue
        if f"kind 2 id {npc}" in line:
            return session.wait(rf"npc: dialog opened for {name}", 30, game, start=mark)
        if "walking to the ground" in line:
            ended_walk(session, game, mark, f"a click at {spot} looking for {name}", 30,
                       ends=r"(reached the clicked ground|stopped) at")
        elif "target chosen" in line:
            chose_other.append(spot)
            if "kind 1 " in line:
                continue
            # Another NPC or a player standing in front: ` chooses a monster instead.
            window.key("grave")
            time.sleep(0.5)
            session.refresh()
            opened = session.text.rfind("npc: dialog opened", mark)
            if opened >= 0 and session.text.find("npc: dialog closed", opened) < 0:
                window.click(window.width // 2 - 125 + 234, window.height // 2 - 191 + 21)
                session.wait(r"npc: dialog closed", 10, game, start=mark)
    raise Failure(f"no click on a drawn robe chose {name} ({npc})")


def drag_status_window(window, session, game):
    """The status window in the top left corner, once its health bar is drawn (the realm's 400 of
    500 fills its red bar past the middle), dragged by its name line 40 pixels right and down; the
    place is kept for the next run."""
    deadline = time.monotonic() + bounded(10 * session.slowness())
    while True:
        r, g, b = window_pixels(window.id, 150, 37, 1, 1)[0][0]
        if r > lifted(150) and g < lifted(100) and b < lifted(120):
            break
        if time.monotonic() > deadline:
            raise Failure(f"no status window's health bar at (150, 37): {(r, g, b)}")
        time.sleep(0.1)
    xdo("mousemove", "--window", window.id, 150, 14)
    xdo("mousedown", "1")
    for step in range(1, 5):
        xdo("mousemove", "--window", window.id, 150 + 10 * step, 14 + 10 * step)
    xdo("mouseup", "1")
    log(session.wait(r"hud: status window moved to 40, 40", 10, game))


def chat_box_steps(window, session, game, box_x, box_y, pictures):
    """The chat box's tabs, filter popup, place and size; each change is kept at once, and
    hud_restart finds them again."""
    if pictures:
        grab_window(window.id, os.path.join(pictures, "chat-box.png"))
    window.click(box_x + 8 + 46 + 8, box_y + 21)
    log(session.wait(r"chat: tab 2 of 2 chosen", 10, game))
    window.click(box_x + 8 + 23, box_y + 21)
    session.wait(r"chat: tab 1 of 2 chosen", 10, game)
    window.click(box_x + 8 + 46 + 23, box_y + 21)
    session.wait(r"chat: tab 2 of 2 chosen", 10, game)
    window.click(box_x + 11, box_y + 10 * 16 + 108 + 11)
    session.wait(r"chat: popup 2 shown", 10, game)
    popup_x, popup_y = box_x + 380, box_y + 10 * 16 - 76
    window.click(popup_x + 124 + 8, popup_y + 55 + 8)
    session.wait(r"chat: filter changed", 10, game)
    window.click(box_x + 380 + 11, box_y + 10 * 16 - 75 + 11)
    session.wait(r"chat: popup 0 shown", 10, game)
    window.drag(box_x + 200, box_y + 21, box_x + 300, box_y - 19)
    log(session.wait(rf"chat: box placed at 100,{box_y - 40} with 5 and 5 rows", 10, game))
    # The strip's right end pulls the top edge up two rows; the bottom edge stays.
    window.drag(box_x + 100 + 335, box_y - 40 + 21, box_x + 100 + 335, box_y - 40 + 21 - 32)
    log(session.wait(rf"chat: box placed at 100,{box_y - 72} with 5 and 7 rows", 10, game))
    log("the chat box took a second tab with a filter and was moved and made taller")


def npc_services(window, session, game, work, w, h, pictures):
    """The store keeper, the blacksmith, the sages, the remaker, the tinkerer and the ferryman, each talked to by a
    click on its robe; their dialog's main button opens the service. The realm puts the store keeper in the
    merchant's place and each next one there once the one before has served, so the one to talk
    to is always the nearest robe, left of the character (the registrar on the guild grounds
    stands right of it); the ferryman takes the character to the guild grounds (map 51),
    where the registrar and a store keeper serve the guild."""
    realm_out = os.path.join(work, "realm.out")
    camera_behind(window, session, game)
    if pictures:
        grab_window(window.id, os.path.join(pictures, "npc-services.png"))
    dialog_x, dialog_y = w // 2 - 125, h // 2 - 191
    bag_x, bag_y = max(0, w - 452 - 16), min(max(h - 662 - 100, 0), 48)
    def bag_cell(i):
        return bag_x + 55 + 58 * (i % 6) + 20, bag_y + 360 + 58 * (i // 6) + 20
    def open_service(npc, name, window_name, **area):
        """Talks to the NPC and presses its dialog's main button; the service window's corner and
        the session log's length before the press."""
        log(talk_to_npc(window, session, game, npc, name, hover=True, top=0.1, **area))
        session.refresh()
        mark = len(session.text)
        window.click(dialog_x + 85, dialog_y + 349)
        opened = session.wait(rf"quests: {window_name} window opened at -?\d+,-?\d+", 10, game, start=mark)
        x, y = (int(v) for v in opened.rsplit(" at ", 1)[1].split(","))
        return x, y, mark
    def carry(source, target):
        xdo("mousemove", "--window", window.id, *source)
        xdo("mousedown", "1")
        xdo("mousemove", "--window", window.id, (source[0] + target[0]) // 2, (source[1] + target[1]) // 2)
        xdo("mousemove", "--window", window.id, *target)
        xdo("mouseup", "1")

    # The store keeper's store opens beside the bags: its sword (cell 4) carried onto an empty
    # bag cell asks first (SHOW_MESSAGE_STORE "TRUE"), then goes out as a withdrawal; carried
    # back onto the store's first cell it is a deposit. The realm answers both.
    store_x, store_y, mark = open_service(8105, "Store Keeper", "store", right=0.5)
    log(session.wait(r"quests: store window drawn with [1-9]\d* items", 10, game, start=mark))
    import play_hud
    play_hud.vault_tooltip_step(window, session, game, store_x + 20 + 4 * 39 + 16, store_y + 154 + 16)
    carry((store_x + 20 + 4 * 39 + 16, store_y + 154 + 16), bag_cell(10))
    session.wait(r"npc: prompt 5 shown", 10, game, start=mark)
    window.click(*box_button(17, w, h))
    log(session.wait(r"quests: store withdrawal 4 -> bag 1 slot 10", 10, game, start=mark))
    log(realm_event(realm_out, r"inventory-move 100 4 1 10", 10))
    log(session.wait(r"chat: \[18\] .+ came out of the warehouse\.", 10, game, start=mark))
    time.sleep(0.5)
    carry(bag_cell(10), (store_x + 20 + 16, store_y + 154 + 16))
    log(session.wait(r"quests: store deposit bag 1 slot 10 -> 0", 10, game, start=mark))
    log(realm_event(realm_out, r"inventory-move 1 10 100 0", 10))
    __import__("play_dlg").equip_swap_refused(window, session, game, work, carry, bag_x, bag_y, bag_cell)
    window.click(store_x + 311 + 11, store_y + 11 + 11)
    session.wait(r"npc: dialog closed", 10, game, start=mark)
    log("took the sword out of the store after its question and put it back in")

    # The blacksmith: its window asks the realm for the value of the worn gear; Repair all asks
    # first (the first repair writes SHOW_MESSAGE_REPAIR "TRUE") and sends 0x0554 (255, 255).
    smith_x, smith_y, mark = open_service(8104, "Smith", "blacksmith", right=0.5)
    realm_event(realm_out, r"blacksmith-value", 10)
    window.click(smith_x + 32 + 48, smith_y + 295 + 13)
    session.wait(r"npc: prompt 7 shown", 10, game, start=mark)
    window.click(*box_button(17, w, h))
    log(session.wait(r"quests: repair request 255 255", 10, game, start=mark))
    log(realm_event(realm_out, r"repair 255 255", 10))
    log(session.wait(r"quests: repaired 255 255, money \d+", 10, game, start=mark))
    # Its Link button opens the Link window under the smith's name and title; Back returns to it.
    session.refresh()
    linked = len(session.text)
    window.click(smith_x + 31 + 48, smith_y + 357 + 13)
    log(session.wait(r'items: link window opened at NPC 8104 titled "Blacksmith"', 10, game, start=linked))
    opened = session.wait(r"items: link window at -?\d+,-?\d+", 10, game, start=linked)
    link_x, link_y = (int(v) for v in opened.rsplit(" at ", 1)[1].split(","))
    window.click(link_x + 78 + 48, link_y + 297 + 13)
    session.wait(r"items: link window closed", 10, game, start=linked)
    back = session.wait(r"quests: blacksmith window opened at -?\d+,-?\d+", 10, game, start=linked)
    smith_x, smith_y = (int(v) for v in back.rsplit(" at ", 1)[1].split(","))
    window.click(smith_x + 223 + 11, smith_y + 10 + 11)
    session.wait(r"npc: dialog closed", 10, game, start=mark)
    log("the blacksmith repaired all the worn gear after its question; its Link window went back to it")

    # The sages: two yeses send the stat reset (0x0214); the skills sage's two yeses the skill
    # reset (0x0215), whose success takes the learned skills away. The questions count the
    # resets the realm leaves of each kind (two stat resets, one skill reset).
    for npc, start, opcode_event, done, asks in (
            (8106, 1, "stat-reset", r"chat: \[22\] ", (r"stats\? 2 resets", r"stats now\? 2 resets")),
            (8107, 3, "skill-reset", r"skills: \d+ learned skills cleared by the skill reset",
             (r"skills\? 1 resets", r"skills now\? 1 resets"))):
        log(talk_to_npc(window, session, game, npc, "Sage", hover=True, top=0.1, right=0.5))
        session.refresh()
        mark = len(session.text)
        window.click(dialog_x + 85, dialog_y + 349)
        for ask in asks:
            session.wait(rf"npc: prompt 3 shown: .*{ask}", 10, game, start=mark)
            session.refresh()
            asked = len(session.text)
            window.click(*box_button(17, w, h))
            session.wait(r"npc: prompt 3 answered yes", 10, game, start=asked)
            mark = asked
        log(realm_event(realm_out, opcode_event, 10))
        log(session.wait(done, 10, game, start=mark))
    log("the sages reset the stats and the skills after two yeses each")

    # The remaker: its main button lists its options beside the bags; the first opens the
    # Recreate window at the NPC, right-clicks lay in the second bag's sword and a Recreation
    # Rune, and the roll spends the rune (the realm then sends the ferryman). The window's close
    # button ends the talk.
    log(talk_to_npc(window, session, game, 8108, "Remaker", hover=True, top=0.1, right=0.5))
    session.refresh()
    mark = len(session.text)
    window.click(dialog_x + 85, dialog_y + 349)
    listed = session.wait(r"npc: dialog options of Remaker at -?\d+,-?\d+ \(3 options\)", 10, game, start=mark)
    log(listed)
    list_x, list_y = (int(v) for v in re.search(r"at (-?\d+),(-?\d+)", listed).groups())
    window.click(list_x + 23 + 45, list_y + 316 + 13)
    opened = session.wait(r"items: recreate window at -?\d+,-?\d+ in mode 0", 10, game, start=mark)
    log(session.wait(r"items: recreate window opened in mode 0 at NPC 8108", 10, game, start=mark))
    roll_x, roll_y = (int(v) for v in re.search(r"at (-?\d+),(-?\d+)", opened).groups())
    window.click(bag_x + 26 + 80 + 40, bag_y + 324 + 13)  # the second bag's tab
    session.wait(r"items: press at \d+ \d+ in the bag window", 10, game, start=mark)
    for cell, placed in ((0, r"items: recreate cell 0 holds 2 0"), (7, r"items: recreate cell 1 holds 2 7")):
        xdo("mousemove", "--window", window.id, *bag_cell(cell))
        xdo("click", "3")
        session.wait(placed, 10, game, start=mark)
    window.click(roll_x + 342 + 32, roll_y + 379 + 13)
    log(session.wait(r"items: rune roll request for 2 0 \(rune 2 7\)", 10, game, start=mark))
    log(realm_event(realm_out, r"^event recreate 0 rune 2\.7 left \d+$", 10))
    log(session.wait(r"items: recreate answer for 2 0: STR [1-9]\d*", 10, game, start=mark))
    # Back returns to the remaker's options, whose close button ends the talk.
    session.refresh()
    back = len(session.text)
    window.click(roll_x + 94 + 33, roll_y + 300 + 13)
    session.wait(r"items: recreate window closed", 10, game, start=back)
    session.wait(r"npc: dialog options of Remaker at -?\d+,-?\d+ \(3 options\)", 10, game, start=back)
    window.click(list_x + 223 + 11, list_y + 10 + 11)
    session.wait(r"npc: dialog closed", 10, game, start=back)
    log("the remaker's first option rerolled the sword's bonus stats with a rune, and Back led to its options")

    # The tinkerer: its first option opens the random creation window, the second bag's three
    # Tessera go in by right-clicks, and Random makes a new item in the bags (the realm then
    # sends the ferryman).
    log(talk_to_npc(window, session, game, 8109, "Tinkerer", hover=True, top=0.1, right=0.5))
    session.refresh()
    mark = len(session.text)
    window.click(dialog_x + 85, dialog_y + 349)
    listed = session.wait(r"npc: dialog options of Tinkerer at -?\d+,-?\d+ \(2 options\)", 10, game, start=mark)
    list_x, list_y = (int(v) for v in re.search(r"at (-?\d+),(-?\d+)", listed).groups())
    window.click(list_x + 23 + 45, list_y + 316 + 13)
    opened = session.wait(r"items: random creation window opened in mode 0 at -?\d+,-?\d+", 10, game, start=mark)
    log(opened)
    make_x, make_y = (int(v) for v in re.search(r"at (-?\d+),(-?\d+)", opened).groups())
    for cell in (3, 4, 5):
        xdo("mousemove", "--window", window.id, *bag_cell(cell))
        xdo("click", "3")
        session.wait(rf"items: random creation cell {cell - 3} holds 2 {cell}", 10, game, start=mark)
    window.click(make_x + 349 + 32, make_y + 390 + 13)
    log(session.wait(r"items: random creation request in mode 0 with 0 catalysts", 10, game, start=mark))
    log(realm_event(realm_out, r"^event random-creation 0$", 10))
    log(session.wait(r"items: random creation made item \d+/\d+ in \d+ \d+", 10, game, start=mark))
    window.click(make_x + 483 + 11, make_y + 3 + 11)
    session.wait(r"npc: dialog closed", 10, game, start=mark)
    window.click(bag_x + 26 + 40, bag_y + 324 + 13)  # the first bag's tab
    log("the tinkerer made a new item of the second bag's three Tessera")

    # The ferryman: its window offers the three landings (the second beyond the character's
    # money, the third empty); the first, confirmed, sends 0x020C and the realm takes the
    # character there: to the guild grounds (map 51).
    log(talk_to_npc(window, session, game, 8101, "Ferryman", hover=True, top=0.1, right=0.5))
    session.refresh()
    mark = len(session.text)
    window.click(dialog_x + 85, dialog_y + 349)
    log(session.wait(r"quests: gatekeeper window opened \(North Landing open, Far Isle disabled, +disabled\)", 10, game,
                     start=mark))
    gate_x, gate_y = w // 2 - 253, h // 2 - 182
    window.click(gate_x + 429 + 29, gate_y + 75 + 20)
    session.wait(r"quests: gatekeeper asks to confirm destination 0", 10, game, start=mark)
    window.click((w - 253) // 2 + 46 + 32, (h - 215) // 2 + 175 + 12)
    log(session.wait(r"quests: gatekeeper request for destination 0", 10, game, start=mark))
    log(realm_event(realm_out, r"gatekeeper 8101 destination 0", 10))
    log(session.wait(r"screen: map 51 loaded", 60, game, start=mark))
    # The guild grounds' one spawn area holds kinds of the levels 1 to 4 and 12 to 100 by fours: the
    # radar marks it near the character's level when a kind lies 0 to 3 below it and above the
    # level when one lies 1 to 5 over it, the levels read from the monster table. The realm's
    # level-ups raise the level with the time the road has taken, so it is read from the line. On a
    # slow machine the level can pass the table's last kind (100) before the map is reached; then
    # the area is marked neither way, and the road says so.
    marked = session.wait(r"map radar: map 51 spawn areas marked: \d+ near the level \d+, \d+ above it", 10, game,
                          start=mark)
    log(marked)
    near, level, above = (int(v) for v in re.search(r"(\d+) near the level (\d+), (\d+) above it", marked).groups())
    kinds = [1, 2, 3, 4] + list(range(12, 101, 4))
    expected = (int(any(level - 3 <= k <= level for k in kinds)), int(any(level + 1 <= k <= level + 5 for k in kinds)))
    if (near, above) != expected:
        raise RuntimeError(f"the radar marked {near} near and {above} above level {level}, not {expected}")
    if expected == (0, 0):
        log(f"level {level} is past every kind of the guild grounds: the radar rightly marked none")
    # The new map's renderer keeps the own character's model, and with it the nearby figures.
    log(session.wait(r"world: own character assembled, nearby figures drawn after the change of map", 10, game,
                     start=mark))
    log("the ferryman took the character to the guild grounds")
    # The bags the store and the blacksmith opened beside them stay open over the right of the
    # view, where the registrar stands.
    session.refresh()
    if session.text.rfind("items: bag window drawn") > session.text.rfind("items: bag window closed"):
        session.after_toggle(lambda: window.key("i"), r"items: bag window closed", 5, 3, game)

    # On the guild grounds the registrar keeps the service manager and the store keeper the
    # guild storage. The manager opens on its services page; the storage's first cell carried
    # onto the bag asks (SHOW_MESSAGE_STORE "TRUE") and goes out as 0x0204 (255, 0, 1, 10).
    log(talk_to_npc(window, session, game, 8151, "Registrar", hover=True, top=0.1, left=0.5))
    session.refresh()
    mark = len(session.text)
    window.click(dialog_x + 85, dialog_y + 349)
    log(session.wait(r"guild: service manager opened \(member \d, manager \d\)", 10, game, start=mark))
    log(session.wait(r"guild: service manager drawn", 10, game, start=mark))
    window.click(w // 2 - 293 + 555 + 11, h // 2 - 250 + 12 + 11)
    session.wait(r"npc: dialog closed", 10, game, start=mark)
    storage_x, storage_y, mark = open_service(8150, "Store Keeper", "guild storage", right=0.5)
    log(session.wait(r"quests: guild storage window drawn with [1-9]\d* items on page 1", 10, game, start=mark))
    # Left Ctrl and a right press on the first cell describe its item in the information
    # window, which its close button shuts again.
    window.point(storage_x + 15 + 16, storage_y + 146 + 16)
    xdo("keydown", "Control_L")
    try:
        xdo("click", "3")
        described = session.wait(r"items: item information opened for \d+/\d+ under the pointer, at -?\d+,-?\d+",
                                 10, game, start=mark)
    finally:
        xdo("keyup", "Control_L")
    log(described)
    info_x, info_y = map(int, re.search(r"pointer, at (-?\d+),(-?\d+)", described).groups())
    window.click(info_x + 222 + 11, info_y + 3 + 11)
    log(session.wait(r"items: item information window closed", 10, game, start=mark))
    time.sleep(0.5)
    carry((storage_x + 15 + 16, storage_y + 146 + 16), bag_cell(10))
    session.wait(r"npc: prompt 6 shown", 10, game, start=mark)
    window.click(*box_button(17, w, h))
    log(session.wait(r"quests: guild storage take-out 0 -> bag 1 slot 10", 10, game, start=mark))
    log(realm_event(realm_out, r"inventory-move 255 0 1 10", 10))
    window.click(storage_x + 303 + 11, storage_y + 9 + 11)
    session.wait(r"npc: dialog closed", 10, game, start=mark)
    log("the service manager showed its services and the guild storage gave out its first cell")


def quiet_audio(output, session):
    """A machine without a sound device: the game says so once in its session log and nothing
    about it on the console, however often it tries the device again."""
    session.refresh()
    noisy = [line for line in output.splitlines() if line.startswith("ALSA lib")]
    if noisy:
        raise Failure(f"{len(noisy)} sound library lines on the console, the first: {noisy[0]}")
    silent = session.text.count("Audio: no sound device could be opened")
    opened = "Audio engine created: SDL " in session.text
    if silent > 1 or (silent == 0 and not opened):
        raise Failure(f"the sound device's absence was said {silent} times (the device "
                      f"{'opened' if opened else 'never opened'})")
    log("audio: " + ("a sound device played" if opened else "no sound device: said once, console quiet"))


def play(args, work):
    import play_items

    game_dir = os.path.join(work, "game")
    prepare_folder(args, game_dir, args.address)
    realm = start_realm(args.realm, args.address, work, extra=("--portal-answer", "5", "--world-gm-console", "on"))
    report_path = os.path.join(work, "play.json")
    # The run verifies its frames: each screen's first frame is checked when the screen changes,
    # and the world's panels are copied where they are first shown.
    capture = os.path.join(work, "play-frame.bmp")
    game = start_game(game_dir, work, report_path, capture)
    session = SessionLog(game_dir)
    try:
        window = Window(game)
        log(f"window {window.id}: {window.width} x {window.height}")
        w, h = window.width, window.height

        session.wait(r"auto-login done: character selection reached", 60, game)
        log("signed in by the launcher's form; on the character screen")
        # The character screen started the sound: the engine (silent and retrying without a
        # sound device) and the faction's selection music from the demo folder.
        session.refresh()
        music = re.search(r"Selection music started: (\S+)", session.text)
        if not music:
            raise Failure("the character screen started no selection music:\n" + session.tail())
        log(f"selection music {music.group(1)}")
        # The roster's characters stand assembled from their slot records (armour, face, hair,
        # sword), not as plain figures.
        log(session.wait(r"character screen: [1-9]\d* roster characters drawn assembled", 10, game, start=0))
        # Some wear wings, and their swords have a resting place on the body for the world (the
        # sheath table).
        log(session.wait(r"character screen: \d+ characters assembled, \d+ with a cloak, [1-9]\d* with wings, "
                         r"[1-9]\d* weapons with a resting place",
                         10, game, start=0))
        # The selection scene decoded the character screen's own artwork once, at its verified
        # sizes, and left the other screens' for them; the character screen's drawing and options
        # window take their pictures from it.
        log(session.wait(r"character screen: Ostrel layout, [1-9]\d* pictures of artwork decoded \(\d+ bytes\) "
                         r"with the creation screens'; [1-9]\d* more when their screens first show", 10, game,
                         start=0))
        log(session.wait(r"character screen: the options window's 46 pictures come from the selection scene",
                         10, game, start=0))

        # A double click on the shown character enters its world: the pointer is tested against
        # the character's posed triangles. The character stands right of the middle (the modern
        # roster's panel takes the left); a few points over its body are tried, a second apart
        # so that no two clicks pair up.
        # While the world loads, the loading picture (the demo's interface\loading.jpg, its gold
        # title across the middle) shows, not a plain rectangle.
        picked = None
        for fraction in ((0.63, 0.4), (0.63, 0.55), (0.6, 0.35), (0.66, 0.45), (0.5, 0.5), (0.55, 0.45)):
            session.refresh()
            mark = len(session.text)
            xdo("mousemove", "--window", window.id, int(w * fraction[0]), int(h * fraction[1]))
            xdo("click", "--repeat", "2", "--delay", "80", "1")
            try:
                session.wait(r"character screen: pointer on the character of slot 0", 2, game, start=mark)
                picked = fraction
                break
            except Failure:
                pass
        if picked is None:
            raise Failure("a double click on the shown character did not find it:\n" + session.tail())
        log(f"a double click on the character (at {picked[0]:.2f}, {picked[1]:.2f} of the window) chose it")
        session.wait(r"screen: enter world, slot 0", 10, game)
        before_entry = session.seen
        contrast, loading = 0, False
        while not loading or contrast < 120:
            strip = window_pixels(window.id, w // 4, h // 2 - 40, w // 2, 1)[0]
            luminance = [(r * 3 + g * 6 + b) // 10 for r, g, b in strip]
            contrast = max(luminance) - min(luminance)
            # The loading screen's dark text box stands at the bottom.
            box = window_pixels(window.id, w // 2 - 240, h - 150, 8, 1)[0]
            loading = all((r * 3 + g * 6 + b) // 10 < lifted(40) for r, g, b in box)
            session.refresh()
            if "screen: world entered" in session.text[session.seen:]:
                raise Failure(f"no loading picture was seen while the world loaded (contrast {contrast})")
        log(f"the loading picture showed (contrast {contrast} across the middle)")
        session.wait(r"screen: world entered", 90, game)
        log("the double click: in the world")
        # The own character stands assembled in the world, and so do the realm's players in view
        # once their looks have arrived and their characters are built.
        entered = session.seen
        # The other player's sword has its resting place on the body.
        log(session.wait(r"world: player \d+ drawn assembled, [1-9]\d* weapons with a resting place", 20, game, start=0))
        log(session.wait(r"world: [1-9]\d* roster characters drawn assembled", 10, game, start=0))
        log(session.wait(r"world: player \d+ drawn assembled", 20, game, start=0))
        # The realm's guild invitation asks through the confirm prompt once no other box is up;
        # its OK sends the guild's answer, which the realm records.
        session.wait(r"world: confirm prompt 4 shown", 15, game, start=entered)
        window.click(*box_button(17, w, h))
        log(session.wait(r"world: confirm prompt 4 answered yes", 10, game, start=entered))
        log(realm_event(os.path.join(work, "realm.out"), r"request 0D22", 10))
        # The announcement opens at world entry over the world: its box ticked and its close
        # button keep it away from the next entries (SHOW_MESSAGE_NOTICE "FALSE").
        log(session.wait(r"quests: announcement window drawn", 20, game, start=before_entry))
        notice_x, notice_y = w // 2 - 165, h // 2 - 256
        window.click(notice_x + 31, notice_y + 471)
        session.wait(r"quests: announcement box ticked", 10, game, start=before_entry)
        window.click(notice_x + 315, notice_y + 26)
        log(session.wait(r"quests: announcement closed, SHOW_MESSAGE_NOTICE = FALSE", 10, game, start=before_entry))
        session.seen = entered
        # The status window shows in the top left corner with the character's portrait, name,
        # level and health bar (the realm's 400 of 500 fills its red bar past the middle).
        entered_hud = session.seen
        log(session.wait(r"hud: status window shown with the character's portrait", 20, game, start=before_entry))
        session.wait(r"hud: window positions loaded: status window at 0, 0", 10, game, start=before_entry)
        drag_status_window(window, session, game)
        session.seen = entered_hud
        # The field map's banner and turning building went to the GPU as one buffer set.
        entered = session.seen
        log(session.wait(r"world objects on the GPU: props 1, animated buildings 1", 10, game, start=0))
        session.seen = entered
        ambient = session.wait(r"Ambient loop started: ", 10, game)
        log(ambient)
        # The spawn lies in the field map's music zone: its track, decoded aside, follows once
        # the selection music has faded out (three seconds).
        log(session.wait(r"Zone music started: ", 15, game))
        # The realm's skill use on the own character plays its cast cue and its voice (the
        # frame came with the world's first frames, before the music).
        after_music = session.seen
        session.seen = entered
        log(session.wait(r"world: skill 0511 skill 1 level 1 from \d+ on \d+: [1-9]\d* effect cues, [1-9]\d* sound cues", 10, game))
        # Its bolt (spell 29, 0x0517) on the second monster takes the first value from it.
        log(session.wait(r"skills: skill 29 took 25 from monster 7001 ", 10, game, start=entered))
        session.seen = max(session.seen, after_music)
        # The map's own effects stand ahead of the spawn; the realm's effect scene marks players
        # (their notice, then the mark that follows it) and levels the character up.
        log(session.wait(r"effects: map effects 5 from lakeside\.EFT", 10, game, start=entered))
        log(session.wait(r"effects: owner 9001 effect 262 attached 1", 10, game, start=entered))
        log(session.wait(r"effects: level up to \d+", 10, game, start=entered))
        # Player 9001 beside the character levels up too, announced: its own sparks.
        log(session.wait(r"effects: level up of 9001 to \d+", 10, game, start=entered))
        # Player 9001 falls to the character: its kill report says so on channel 17 (message 8).
        log(session.wait(r"world: kill report 9001 kind 1 by \d+: message 8", 10, game, start=entered))
        # A marked player who comes into view within 30 units flashes its mark again (264).
        try:
            log(session.wait(r"effects: owner 900[12] effect 264 attached 1", 10, game, start=entered))
        except Failure:
            # The players stood in view a frame before their marks came: the camera turns away
            # (a long right-button drag) and back (Home), and they come into view again.
            xdo("mousemove", "--window", window.id, w // 2, h // 2)
            xdo("mousedown", "3")
            for _ in range(12):
                xdo("mousemove_relative", "--", 80, "0")
                time.sleep(0.1)
            xdo("mouseup", "3")
            time.sleep(2)
            window.key("Home")
            log(session.wait(r"effects: owner 900[12] effect 264 attached 1", 15, game, start=entered))
        # The realm's spell 29 at the monster sends its bolt, which brings its hit there.
        # Once the character's Crimson skill skin (0xFE02) is known, the bolt flies as 56's
        # tinted variant 2 (key 0x4E020038).
        log(session.wait(r"effects: missile launched kind 2 effect (?:56|1308753976) from \d+ to \d+", 10, game,
                         start=entered))
        log(session.wait(r"effects: missile hit \d+ effect 104", 10, game, start=entered))
        # The character starts casting the spell: its ready cue sounds and its hands glow.
        log(session.wait(r"world: cast 0510 skill 29 level 1 by \d+: ready cue 33, hand effect 20", 10, game, start=entered))
        log(session.wait(r"effects: hand effect 20 on \d+", 10, game, start=entered))
        # The realm's armour (grades 70, 70, 70, 70 and 64) glows with its second tier.
        log(session.wait(r"effects: own armour glow tier 2", 10, game, start=entered))
        # The demo's monsters (type 1) carry the event set's group 1: motes rise over them.
        log(session.wait(r"effects: particles over monster \d+ group 1", 10, game, start=entered))
        # The wolves' heads carry their bone effect (emitter 0 of the monster effect file).
        log(session.wait(r"effects: bone effects on [1-9]\d* models", 15, game, start=entered))
        # The Lake Keeper offers a new quest: its marker (Quest.EFT) stands over its head.
        log(session.wait(r"effects: quest marker 2 over NPC \d+", 15, game, start=entered))
        # The effect scene's cosmetics: the runic aura under the own character and a player.
        log(session.wait(r"effects: runic aura under 9002", 10, game, start=entered))
        # The realm's hunter throws its javelin at monster 7001: the javelin itself (thrown model
        # 0, drawn as missile model 1) flies there, and its blow lands on arrival.
        log(session.wait(r"world: missile model 1 loaded", 15, game, start=entered))
        log(session.wait(r"effects: missile launched kind 1 effect 0 from 9011 to \d+", 15, game, start=entered))
        log(session.wait(r"effects: missile hit \d+ result 0", 10, game, start=entered))
        # Each throw plays the hunter's javelin motion (56) at its attack rate: speed class 6
        # against the javelin's speed 4 is 38 frames a second.
        log(session.wait(r"world: player 9011 plays attack motion 56 at 38 frames a second", 10, game, start=entered))
        # The guild scene names the character's guild: its name stands over the character.
        log(session.wait(r"world: guild names over [1-9]\d* characters", 10, game, start=entered))
        # A player of the other faction (the realm's scout) stands within 80 units: the battle
        # decision sees an enemy (the track itself comes in once the world music has faded,
        # which needs a sound device: here the music never plays, so it never fades).
        log(session.wait(r"world: an enemy is near \(faction 1, \d+ characters in view\)", 20, game, start=entered))
        # A few seconds in the realm's monster 7005 dies: its model's death cry and puff.
        log(session.wait(r"world: monster sound cue [0-9A-F]{8} mob_die001\.wav at", 15, game, start=entered))
        log(session.wait(r"effects: monster 7005 cue 3 played Start\.EFT", 10, game, start=entered))
        session.seen = max(session.seen, after_music)

        # The realm's players speak: a player in view reaches the chat log with label and name,
        # the other faction's speech reaches this GM ungarbled, a GM-form line carries "[GM] " or
        # the speaker's tag, and the speaker out of view is never shown.
        # The GM lines of a frame come before its chat, and the realm speaks as soon as the world
        # is entered (before the music above), so each line is looked for from the world's entry.
        after_music = session.seen
        said = session.wait(r"chat: \[34\] \[Normal\]Player2 : Hello from Player2", 20, game, start=entered)
        session.wait(r"chat: \[41\] \[GM\] \[Normal\]Player2 : Welcome, traveller", 10, game, start=entered)
        session.wait(r"chat: \[41\] \[Warden\] \[Normal\]Player1 : Mind the gate", 10, game, start=entered)
        session.wait(r"chat: \[31\] Your message was not delivered\.", 10, game, start=entered)
        # The realm refuses three lines (three refusal lines), a GM request of the character
        # fails, the authority is confirmed, and Player2's words stand over it in a bubble.
        session.wait(r"chat: \[31\] Your message was not delivered\.", 10, game)
        session.wait(r"chat: \[31\] Your message was not delivered\.", 10, game)
        session.wait(r"chat: \[45\] The GM move request failed\.", 10, game, start=entered)
        session.wait(r"chat: \[43\] Your authority has changed\.", 10, game, start=entered)
        session.wait(r"chat: speech bubble over 9002", 10, game, start=entered)
        # The character's own hits on the realm's monster 7005 rise over it as combat text.
        session.wait(r"world: combat text shown over 7005", 10, game, start=entered)
        # The realm's guild and community scene reaches the guild and community steps.
        session.wait(r'guild: \d+ frames applied, 3 members, guild "Dawnguard"', 10, game, start=entered)
        session.wait(r"community: 2 friends, 1 blocked", 10, game, start=entered)
        # The realm's rain starts the rain loop from the demo folder's sound; the sword taken out
        # of the warehouse and the realm's level-ups have their lines.
        session.wait(r"world: rain loop started", 10, game, start=entered)
        # The rain (kind 1, level 2) falls in front of the eye from the weather effect set.
        session.wait(r"effects: weather kind 1 level 2 shows 2 of 7 particle lists", 10, game, start=entered)
        session.wait(r"effects: weather particles falling \([1-9]\d*\)", 10, game, start=entered)
        session.wait(r"chat: \[18\] .+ came out of the warehouse\.", 10, game, start=entered)
        session.wait(r"chat: \[18\] You reached level \d+\.", 10, game, start=entered)
        session.wait(r"chat: \[25\] \[Notice\] Server restarts soon", 10, game, start=entered)
        session.wait(r"chat: \[43\] \[Map:3, 100, -5\]", 10, game, start=entered)
        if "Nobody sees me" in session.text or "Nobody hears me" in session.text:
            raise Failure("a line of a player out of view reached the chat log")
        log(f"received chat: {said}")
        session.seen = max(session.seen, after_music)

        # The character wears the realm's cloak: its cloth is stepped and drawn in the world.
        session.wait(r"world: cloth cloak drawn", 10, game, start=entered)
        # The own character and the monsters and NPCs in view stand on round shadows from the
        # world's first frames on.
        session.wait(r"world: round shadows drawn under [1-9]\d* casters", 10, game, start=0)
        # The monsters and NPCs within 10 units and the own character cast their projected
        # silhouettes on the terrain.
        session.wait(r"world: projected shadows drawn under [1-9]\d* casters", 30, game, start=0)
        session.wait(r"world: the own character casts its projected silhouette", 30, game, start=0)

        # The realm's third player changes into a rider: the cue sounds where it stands and its
        # mount, loaded in the background, stands under it.
        session.wait(r"world: transformation cue for 9002", 10, game, start=entered)
        session.wait(r"world: mount shown under 9002 \(family 1, record 0\)", 10, game, start=entered)
        # The stag's smouldering head: the mount's own effects move with its bones once drawn.
        session.wait(r"world: a mount's own effects move with its bones", 10, game, start=entered)
        # The effect scene's blows on the character hand its hit reaction to the drawing side, and
        # the effects in its hands hang on its hand bones.
        session.wait(r"world: hit reaction of \d+ \(mark [01]\)", 10, game, start=entered)
        session.wait(r"effects: hand effects of \d+ follow its hand bones", 10, game, start=entered)

        # The realm offers shoulder companions and names the character's night owl: the world
        # tick takes its companion messages and asks for the status once; Ctrl+H uses the owl,
        # whose answer (a rest) and flight the next ticks take.
        log(session.wait(r"companion: took \d+ answers", 10, game, start=entered))
        session.wait(r"companion: request 0 sent", 10, game, start=entered)
        realm_event(os.path.join(work, "realm.out"), r"companion-request 0", 10)
        # Its status panel shows once the server has answered.
        log(session.wait(r"companion: status panel drawn at \d+,\d+ \(ready\): Ready", 10, game, start=entered))
        # A use within 1.1 s of the query is not sent: the key again until one is.
        session.refresh()
        owl_used = len(session.text)
        session.after_presses(lambda: window.key("ctrl+h"), r"companion: request 1 sent", 1, 8, game, start=entered)
        realm_event(os.path.join(work, "realm.out"), r"companion-request 1", 10)
        log(session.wait(r"companion: took 1 answers, 1 flights, [01] marks", 10, game))
        # The owl rests after the use (its panel says so); the monsters its report marks carry its
        # pulsing diamonds once 6 s of the renderer's clock have passed (waited for further on).
        log(session.wait(r"companion: status panel drawn at \d+,\d+ \(not ready\): Resting \d+:\d\d", 10, game,
                         start=owl_used))
        session.seen = max(session.seen, after_music)

        # The skills scene: Demo Guard on the first bar's key 1 asks the realm for the skill (a
        # request from its slot 1); the realm's cast and result start its 5 s cooldown, so the
        # key pressed again at once asks nothing.
        log(session.wait(r"skills: 4 learned, \d+ debuffs, 5 quick-slot entries", 10, game, start=0))
        window.key("1")
        log(session.wait(r"skills: quick slot 1 skill 2 slot 1 sends 0x051[17] on \d+", 10, game))
        log(realm_event(os.path.join(work, "realm.out"), r"skill-use 051[17] slot 1 target \d+", 10))
        log(session.wait(r"skills: skill 2 cooldown [1-5]\d{3} ms", 10, game))
        # Its cell on the first bar counts the cooldown down over the icon (drawn in whichever
        # order with the result's lines below).
        cooling = session.seen
        log(session.wait(r"hud: quick-slot cell at -?\d+,-?\d+ counts down 00:0[1-5]", 10, game))
        session.seen = cooling
        # The guard's one-second cast fills the cast bar, with its glint (whether a drawn frame
        # catches the glint over the filled part depends on the frame times, so no wait on it).
        log(session.wait(r"skills: cast bar drawn \(\w+, with its glint, sweep -?\d+\)", 10, game, start=0))
        # The result's combat line in the chat: the own use of the guard.
        log(session.wait(r"skills: \d+ combat lines for skill 2 \(first 1100\)", 10, game))
        log(session.wait(r"chat: \[20\] You use Demo Guard\.", 10, game))
        # The guard's effect (the debuff the character brought into the world, renewed by the
        # use) shows on the effect bar.
        effect_bar = session.wait(r"skills: effect bar drawn \(1 effects\) at -?\d+,-?\d+", 10, game, start=0)
        log(effect_bar)
        window.key("1")
        log(session.wait(r"skills: quick slot 1 skill 2 not ready", 10, game))
        # The pointer on the guard's effect icon shows the guard's tooltip with its time left.
        icon = re.search(r"at (-?\d+),(-?\d+)", effect_bar)
        window.point(int(icon.group(1)) + 16, int(icon.group(2)) + 16)
        log(session.wait(r"skills: tooltip of skill 2 level \d+ drawn \(\d+ lines\)", 10, game))
        # A press on the icon starts moving the effect bar (the docked windows' drag): carried
        # 100 left and 60 down it stays there, and carried back it stands where it began.
        icon_x, icon_y = int(icon.group(1)), int(icon.group(2))
        for dx, dy in ((-100, 60), (100, -60)):
            xdo("mousemove", "--window", window.id, icon_x + 16, icon_y + 16)
            xdo("mousedown", "1")
            for step in range(1, 5):
                xdo("mousemove", "--window", window.id, icon_x + 16 + dx * step // 4, icon_y + 16 + dy * step // 4)
            xdo("mouseup", "1")
            started = session.wait(r"skills: effect bar drag started at -?\d+,-?\d+", 10, game)
            bar_x, bar_y = map(int, re.search(r"at (-?\d+),(-?\d+)", started).groups())
            log(session.wait(rf"hud: docked window 1 moved to {bar_x + dx},{bar_y + dy}(?!\d)", 10, game))
            icon_x, icon_y = icon_x + dx, icon_y + dy
        # K opens the skill window with the three learned skills (by id: Demo Strike, Demo
        # Guard, Demo Bolt): the pointer on a skill's icon shows its tooltip, a click on Demo
        # Guard's icon uses it, and its icon carried onto the first bar's fifth cell stays there
        # (a click on the cell uses it). K closes the window again.
        seen = session.seen
        bar = re.search(r"quick-slot bar drawn at (-?\d+),(-?\d+)",
                        session.wait(r"hud: quick-slot bar drawn at -?\d+,-?\d+", 10, game, start=0))
        session.seen = max(session.seen, seen)
        bar_x, bar_y = int(bar.group(1)), int(bar.group(2))
        window.key("k")
        log(session.wait(r"skills: skill window opened", 10, game))
        drawn = session.wait(r"skills: skill window drawn at -?\d+,-?\d+ \(3 skills\)", 10, game)
        log(drawn)
        place = re.search(r"drawn at (-?\d+),(-?\d+)", drawn)
        sheet_x, sheet_y = int(place.group(1)), int(place.group(2))
        window.point(sheet_x + 40, sheet_y + 115)
        log(session.wait(r"skills: tooltip of skill 1 level 1 drawn \(\d+ lines\)", 10, game))
        window.click(sheet_x + 40, sheet_y + 165)
        log(session.wait(r"skills: skill window skill 2 (slot 1 (sends|held back) 0x051[17] on \d+|not ready|"
                         r"refused, message 215)", 10, game))
        cell_x, cell_y = bar_x + 30 + 40 * 4 + 16, bar_y + 26
        window.drag(sheet_x + 40, sheet_y + 165, cell_x, cell_y)
        log(session.wait(r"skills: skill 2 put on quick-slot bar 1 cell 5", 10, game))
        window.click(cell_x, cell_y)
        log(session.wait(r"skills: quick slot 5 skill 2 (slot 1 (sends|held back) 0x051[17] on \d+|not ready)",
                         10, game))
        # The second tab lists Demo Focus, not learned yet: its learn button spends the realm's
        # one skill point (0x0209), and the realm's answer takes the point away.
        window.click(sheet_x + 145, sheet_y + 67)
        session.refresh()
        learn_mark = len(session.text)
        window.click(sheet_x + 393, sheet_y + 119)
        asked = session.wait(r"skills: learning skill 3 level 1 (asked|waits for the answer)", 10, game)
        log(asked)
        if "waits" in asked:
            window.click(*box_button(17, window.width, window.height))
        log(realm_event(os.path.join(work, "realm.out"), r"skill-learn 3 level 1 result 0", 10))
        log(session.wait(r"skills: learned skill 3 level 1, cost 1 points, 0 left", 10, game))
        # The skill learned lights up on the own character.
        log(session.wait(r"effects: owner \d+ effect 12 attached \d+", 10, game, start=learn_mark))
        window.click(sheet_x + 57, sheet_y + 67)
        window.key("k")
        log(session.wait(r"skills: skill window closed", 10, game))
        # The revolver: its expand button opens its page, Demo Guard's icon dragged from the
        # skill window onto the page's first cell stays there, and R fires it (a guard still
        # cooling down turns the revolver to its next cell, a ready one goes to the realm);
        # left Alt with R turns it back to its first cell.
        revolver = re.search(r"revolver drawn at (-?\d+),(-?\d+)",
                             session.wait(r"hud: revolver drawn at -?\d+,-?\d+ \(158x53, page 1", 10, game, start=0))
        rev_x, rev_y = int(revolver.group(1)), int(revolver.group(2))
        window.click(rev_x + 141 + 5, rev_y + 37 + 5)
        log(session.wait(r"skills: revolver button 2: page 1 cell 1, expanded, 156x106", 10, game))
        window.key("k")
        log(session.wait(r"skills: skill window opened", 10, game))
        window.drag(sheet_x + 40, sheet_y + 165, rev_x + 29 + 16, rev_y + 63 + 16)
        log(session.wait(r"skills: skill 2 put on revolver page 1 cell 1", 10, game))
        # The pointer resting on the filled cell shows the guard's tooltip.
        log(session.wait(r"skills: revolver cell shows the tooltip of skill 2 level \d+", 10, game))
        window.key("k")
        log(session.wait(r"skills: skill window closed", 10, game))
        window.key("r")
        log(session.wait(r"skills: revolver (skill 2 cools down, turns to cell 2"
                         r"|skill 2 slot 1 (sends|held back) 0x051[17] on \d+)", 10, game))
        window.key("alt+r")
        log(session.wait(r"skills: revolver shows page 1 from its first cell", 10, game))
        # Collapsed again, it leaves the world ahead free for the later clicks.
        window.click(rev_x + 141 + 5, rev_y + 37 + 5)
        log(session.wait(r"skills: revolver button 2: page 1 cell \d, collapsed, 158x53", 10, game))
        # B opens the basic actions window: a click on Victory (the sixth cell) plays its motion,
        # and Clap (the tenth) dragged onto the first bar's sixth cell stays there. X drinks the
        # potion of the second potion cell (the realm's stack in bag 1).
        window.key("b")
        log(session.wait(r"skills: basic actions window opened", 10, game))
        drawn = session.wait(r"skills: basic actions window drawn at -?\d+,-?\d+", 10, game)
        log(drawn)
        place = re.search(r"drawn at (-?\d+),(-?\d+)", drawn)
        actions_x, actions_y = int(place.group(1)), int(place.group(2))
        action_cell = lambda i: (actions_x + (46 if i % 2 == 0 else 159) + 16, actions_y + 58 + 44 * (i // 2) + 16)
        window.click(*action_cell(5))
        log(session.wait(r"skills: basic action 6 clicked", 10, game))
        log(session.wait(r"world: basic action 6, motion 116", 10, game))
        log(session.wait(r"world view: the own character plays emote 116", 10, game))
        # The emote takes the character's projected shadow away while it plays. Something the
        # world does to the character at that moment (a hit, a jump, a step) can cut it short
        # before it shows: then it is asked for again.
        for attempt in range(3):
            shown = session.wait(r"world: the own character casts no shadow in motion 116|"
                                 r"world view: the own character's emote 116 gave way.*", 10, game)
            log(shown)
            if "gave way" not in shown:
                break
            if attempt == 2:
                raise Failure("the own character's emote 116 gave way three times")
            window.click(*action_cell(5))
        window.drag(*action_cell(9), bar_x + 30 + 40 * 5 + 16, bar_y + 26)
        log(session.wait(r"skills: basic action 10 put on quick-slot bar 1 cell 6", 10, game))
        window.key("b")
        log(session.wait(r"skills: basic actions window closed", 10, game))
        play_items.quick_slot_item_steps(window, session, game, bar_x, bar_y)
        # A key pressed in the frame that closed the window can be lost on a busy machine.
        log(session.after_presses(lambda: window.key("x"), r"skills: potion cell 2 drinks bag 1 slot 0", 10, 3, game))
        # C sits the character down once the realm answers, and the own model plays its sit-down
        # clip; C again stands it up.
        window.key("c")
        log(session.wait(r"world: own character sits down \(clip 10\)", 10, game))
        window.key("c")
        log(session.wait(r"world: own character stands up \(clip 11\)", 10, game))
        # M opens the map board over the field: the player's arrow and the realm's three relics
        # (two obelisks and a portal) on the map's picture; a right click on the board shows the
        # country overview, a second one the map again, and M closes it.
        window.key("m")
        log(session.wait(r"world: map board opened", 10, game))
        drawn = session.wait(r"world: map board drawn at -?\d+,-?\d+ \(local, \d+ members, 3 relics\)", 10, game)
        log(drawn)
        place = re.search(r"drawn at (-?\d+),(-?\d+)", drawn)
        board_x, board_y = int(place.group(1)), int(place.group(2))
        window.click(board_x + 300, board_y + 300, button=3)
        log(session.wait(r"world: map board shows the region map", 10, game))
        # The second right click a little later: one within a double click's time would not
        # count as a new press.
        time.sleep(0.5)
        if args.pictures:
            grab_window(window.id, os.path.join(args.pictures, "map-board-regions.png"))
        window.click(board_x + 300, board_y + 300, button=3)
        log(session.wait(r"world: map board shows the local map", 10, game))
        # The radar's Filter button under the board's map opens the layer panel beside the board
        # (right of it when it fits the 1280-wide client, else left); its first row turns the
        # potion vendors off, and closing the panel saves the filter.
        time.sleep(0.5)
        window.click(board_x + 496, board_y + 567)
        log(session.wait(r"map radar: filter panel opened", 10, game))
        panel_x = board_x - 278 if board_x + 819 > 1280 and board_x >= 278 else board_x + 547
        time.sleep(0.5)
        edited = session.seen
        window.click(panel_x + 60, board_y + 43 + 60)
        log(session.wait(r"map radar: layer 0 off", 10, game))
        time.sleep(0.5)
        window.click(board_x + 496, board_y + 567)
        log(session.wait(r"map radar: filter panel closed", 10, game))
        # Saved 0.6 s after the edit or when the panel closes, whichever comes first.
        seen = session.seen
        log(session.wait(r"map radar: filter saved", 10, game, start=edited))
        session.seen = max(session.seen, seen)
        window.key("m")
        log(session.wait(r"world: map board closed", 10, game))
        # By now the renderer's clock (which a slow machine's frames hold back) has shown the
        # monsters the owl's report marked.
        seen = session.seen
        log(session.wait(r"companion: found-monster marker of report 1\d\d drawn over monster 700[135]", 30, game,
                         start=owl_used))
        session.seen = max(session.seen, seen)
        # The minimap at the right edge: its "M" button opens the board (M closes it), "!" on a
        # map without an invasion portal answers message 489 (the relic status window belongs to
        # the relic maps), "T" opens the server clock box (its time shown) and "x" closes it, and a press on the
        # map drags the minimap aside; V hides and shows it.
        seen = session.seen
        mini = re.search(r"minimap at (-?\d+),(-?\d+)",
                         session.wait(r"world: minimap at -?\d+,-?\d+ \(zoom [\d.]+, \d+ relic markers\)", 10, game,
                                      start=0))
        session.seen = max(session.seen, seen)
        mini_x, mini_y = int(mini.group(1)), int(mini.group(2))
        window.click(mini_x + 141, mini_y + 119)
        log(session.wait(r"world: map board opened", 10, game))
        window.key("m")
        log(session.wait(r"world: map board closed", 10, game))
        window.click(mini_x + 12, mini_y + 119)
        log(session.wait(r"world: invasion button \(portal 0, alert hidden\)", 10, game))
        # The realm's relic notices, sent with the relics at world entry: the obelisk's capture
        # names it from the monster table, and the portal notice is a message of the table.
        seen = session.seen
        log(session.wait(r"chat: \[22\] Southern Obelisk (now belongs to your faction|has fallen to the enemy)\.",
                         10, game, start=0))
        log(session.wait(r"chat: \[23\] The Ruruvivu za Revav's invasion portal has opened\.", 10, game, start=0))
        session.seen = max(session.seen, seen)
        window.click(mini_x + 126, mini_y + 137)
        log(session.wait(r"world: minimap clock box opened \(server \d\d\.\d\d \d\d:\d\d\)", 10, game))
        time.sleep(0.5)
        window.click(mini_x + 126, mini_y + 137)
        log(session.wait(r"world: minimap clock box closed", 10, game))
        window.drag(mini_x + 60, mini_y + 60, mini_x - 40, mini_y + 60)
        log(session.wait(r"world: minimap placed at %d,%d" % (mini_x - 100, mini_y), 10, game))
        window.drag(mini_x - 40, mini_y + 60, mini_x + 60, mini_y + 60)
        log(session.wait(r"world: minimap placed at %d,%d" % (mini_x, mini_y), 10, game))
        window.key("v")
        log(session.wait(r"world: minimap hidden", 10, game))
        window.key("v")
        log(session.wait(r"world: minimap shown", 10, game))
        # The target keys' markers: [ marks the ground under the pointer, ] the own character
        # (or the chosen target), and \ clears both groups; each shown marker is a ring (a chosen
        # monster keeps one of its own).
        window.point(w // 2 + 60, h // 2 + 40)
        window.key("bracketleft")
        log(session.wait(r"world: map marker (kept|sent): action 1 group \d slot 0", 10, game))
        log(session.wait(r"world: [1-9] marker indicators", 10, game))
        window.key("bracketright")
        log(session.wait(r"world: map marker (kept|sent): action 1 group \d slot [12]", 10, game))
        window.key("backslash")
        log(session.wait(r"world: map marker (kept|sent): action 3 group [01]", 10, game))
        log(session.wait(r"world: [01] marker indicators", 10, game))
        # Q tapped twice steps left and E twice steps back right (0x0506 codes 10 and 11). A
        # stalled frame on a busy machine can see the two releases more than 300 ms apart: then
        # the pair again, a moment later.
        def dodge(key, wanted):
            return session.after_presses(lambda: window.key(key, key), wanted, 5, 3, game, pause=1.0)
        log(dodge("q", r"world: dodge step 14, 0x0506 code 10"))
        time.sleep(1.0)
        log(dodge("e", r"world: dodge step 15, 0x0506 code 11"))

        # The HUD menu's character button opens the stat window: distribute, the automatic
        # preset of the demo's rogues (1, 0, 0, 3, 1, 0) spends 10 of the realm's 13 points and
        # confirm sends them; the realm takes them as asked.
        menu_x = lambda button: (w - 740) // 2 + 12 + 48 * button + 22
        window.click(menu_x(1), h - 68)
        log(session.wait(r"character: stat window opened", 10, game))
        # Its header carries the status window's live portrait.
        log(session.wait(r"character: stat window drawn at -?\d+,-?\d+ with the character's portrait", 10, game))
        for x, y in ((230, 165), (230, 165), (200, 405)):
            window.click(w - 596 + x, 150 + y)
            time.sleep(0.3)
        log(session.wait(r"character: stat points sent \((12|24) bytes\)", 10, game))
        log(realm_event(os.path.join(work, "realm.out"), r"stat-points 2 0 0 6 2 0", 10))
        window.click(menu_x(1), h - 68)
        log(session.wait(r"character: stat window closed", 10, game))
        # Its battlefield button: the realm's bracket for the character's level lies on another
        # map, so Enter asks to go (0x0233) and the realm's result 0 closes the window.
        window.click(menu_x(9), h - 68)
        log(session.wait(r"character: battlefield window drawn \(Available\)", 10, game))
        window.click((w - 380) // 2 + 200, (h - 188) // 2 + 188 - 20)
        log(realm_event(os.path.join(work, "realm.out"), r"battlefield-enter", 10))
        log(session.wait(r"character: battlefield move result 0", 10, game))
        log(session.wait(r"character: battlefield window closed", 10, game))
        # The menu's Social button opens the community window on the guild's members: a click
        # on Brin's row chooses him and Promote asks the realm, which tells his new rank back;
        # the Friends page shows the realm's friends; the close control shuts the window.
        window.click(menu_x(6), h - 68)
        log(session.wait(r"community: window opened \(3 guild members, 2 friends\)", 10, game))
        log(session.wait(r"community: window drawn on page 0 with 3 rows", 10, game))
        social_x, social_y = max(0, (w - 780) // 2), max(0, (h - 540) // 2)
        window.click(social_x + 250, social_y + 130 + 40 + 19)
        log(session.wait(r"community: Brin chosen \(level 55, rank 3\)", 10, game))
        window.click(social_x + 554 + 50, social_y + 244 + 15)
        log(realm_event(os.path.join(work, "realm.out"), r"guild-rank 0 9001 2", 10))
        __import__("play_dlg").expel_with_prompt(window, session, game, work, social_x, social_y, w, h)
        __import__("play_dlg").accept_applicant(window, session, game, work, social_x, social_y)
        window.click(social_x + 60, social_y + 130 + 19)
        log(session.wait(r"community: page 2 shown", 10, game))
        window.click(social_x + 250, social_y + 130 + 19)
        log(session.wait(r"community: Fenn chosen", 10, game))
        window.click(social_x + 742 + 13, social_y + 26 + 13)
        log(session.wait(r"community: window closed", 10, game))

        # The HUD menu's Rewards button opens the Reward Center, which asks for the wheel
        # (0xFE1D): the realm's wheel holds a prize won earlier, whose reveal comes first (Reveal
        # All, then Continue reports it, 0xFE21), and the delivery the realm sends then (five
        # cards). Claim All takes the three gift-bank cells one after the other (0xB102); the Loot
        # Wheel spins (0xFE1F) and lands on the realm's segment, whose card is opened in turn.
        realm_out = os.path.join(work, "realm.out")
        window.click(menu_x(10), h - 68)
        log(session.wait(r"shop: reward center opened", 10, game))
        log(realm_event(realm_out, r"wheel-request", 10))

        def open_reveal(cards, prize=None):
            log(session.wait(rf"shop: reward reveal shows {cards} cards", 15, game))
            pw, ph = max(340, min(cards, 4) * 162 + 34), (346 if cards < 5 else 556)
            bx, by = (w - pw) // 2 + pw // 2, (h - ph) // 2 + (302 if cards < 5 else 512) + 14
            # Reveal All, then Continue in the same place, each pressed again until the game
            # took it (on a busy machine a press can come before the frame that shows the popup).
            for stage in (rf"turns all {cards} cards", rf"of {cards} cards closed"):
                for _ in range(5):
                    session.refresh()
                    mark = len(session.text)
                    window.click(bx, by)
                    try:
                        session.wait(rf"shop: reward reveal {stage}", 4, game, start=mark)
                        break
                    except Failure:
                        pass
                else:
                    raise Failure(f"the reveal of {cards} cards took no press ({stage})")
            if prize is not None:
                log(realm_event(realm_out, rf"prize-opened {prize}", 10))

        open_reveal(1, 400)
        open_reveal(5)
        cx, cy = (w - 440) // 2, (h - 462) // 2
        log(session.wait(r"shop: reward windows drawn \(center 1", 10, game, start=0))
        window.click(cx + 270, cy + 436)
        for cell in (3, 7, 12):
            log(realm_event(realm_out, rf"gift-claim {cell}", 10))
        window.click(cx + 70, cy + 436)
        log(session.wait(r"shop: reward windows drawn \(center 1, skins 0, wheel 1", 10, game))
        wx, wy = (w - 420) // 2, (h - 520) // 2
        time.sleep(0.5)
        window.click(wx + 210, wy + 458)
        log(realm_event(realm_out, r"wheel-spin 0", 10))
        log(session.wait(r"shop: the wheel turns to segment 5", 10, game))
        if args.pictures:
            # The wheel mid-turn over the Reward Center (frames are slow to come on a software GPU).
            time.sleep(1.5)
            grab_window(window.id, os.path.join(args.pictures, "reward-center.png"))
        open_reveal(1, 500)
        open_reveal(5)
        # The rotation gift the realm started with the wheel is ready: a click claims it (0x1F04).
        log(session.wait(r"shop: rotation gift drawn at -?\d+,-?\d+", 10, game, start=0))
        rx, ry = w // 2 - 305, h - 80
        if h - 114 < ry + 56 and rx < (w - 740) // 2 + 740 and (w - 740) // 2 < rx + 236:
            ry = h - 170
        window.click(wx + 368, wy + 497)
        window.click(cx + 388, cy + 436)
        log(session.wait(r"shop: reward center closed", 10, game))
        time.sleep(0.5)
        window.click(rx + 100, ry + 20)
        log(realm_event(realm_out, r"rotation-claim", 10))
        # The RaraViv hub (the menu's button 13): the PvP Rewards tab's first reward is claimed
        # (0xC512) and its result shown.
        window.click(menu_x(13), h - 68)
        log(session.wait(r"shop: RaraViv opened", 10, game))
        log(session.wait(r"shop: RaraViv drawn at -?\d+,-?\d+", 10, game))
        log(realm_event(realm_out, r"raraviv-page 1", 10))
        hx, hy = max(0, (w - 780) // 2), max(0, (h - 540) // 2)
        window.click(hx + 100, hy + 56 + 46 * 2 + 20)
        log(realm_event(realm_out, r"raraviv-page 3", 10))
        # The page's rows come with the realm's answer: on a slow frame the first click can land
        # before they are drawn, so it is tried again.
        for attempt in range(4):
            time.sleep(0.5)
            window.click(hx + 700, hy + 135)
            try:
                log(realm_event(realm_out, r"raraviv-action 3 1 1", 4))
                break
            except Failure:
                if attempt == 3:
                    raise
        log(session.wait(r"shop: RaraViv status: Reward claimed\.", 10, game))
        # The Lucky Roulette tab's Spin asks the server (0xC512 action 3); the wheel runs its four
        # seconds and stops on the slot the answer named, whose prize the status line tells.
        window.click(hx + 100, hy + 56 + 46 * 3 + 20)
        log(session.wait(r"shop: RaraViv page 4 shown \(8 rows\)", 10, game))
        window.click(hx + 673, hy + 397)
        log(realm_event(realm_out, r"raraviv-action 4 3 0", 10))
        log(session.wait(r"shop: RaraViv status: You won .+!", 10, game))
        window.click(hx + 756, hy + 21)
        time.sleep(0.5)

        def leave_npc_alone(line):
            """A click that chose an NPC walks the character to it and opens its dialog: Tab
            chooses a monster instead, which ends the walk, and a dialog reached is closed."""
            if "target chosen, kind 2 " not in line:
                return
            chosen_at = session.seen
            window.key("grave")
            session.wait(r"world: target chosen by tab", 10, game, start=chosen_at)
            session.refresh()
            reached = session.text.rfind("npc: dialog opened", chosen_at)
            if reached >= 0 and session.text.find("npc: dialog closed", reached) < 0:
                window.click(w // 2 - 125 + 234, h // 2 - 191 + 21)
                session.wait(r"npc: dialog closed", 10, game, start=chosen_at)

        def cursor_now():
            """The world cursor the game showed last (its session log's last cursor line)."""
            session.refresh()
            found = re.findall(r"world: cursor (\d+)", session.text[-20000:])
            return int(found[-1]) if found else None

        def hovered_near(spot, cursor):
            """Points the pointer at the spot and a few points around it, as a player looks for
            the cursor that says what a click would do; the first point showing `cursor`, or None."""
            for dx, dy in ((0, 0), (0, 25), (0, -25), (-25, 0), (25, 0), (0, 50)):
                point = (int(spot[0] + dx), int(spot[1] + dy))
                xdo("mousemove", "--window", window.id, *point)
                # A frame or so first: until the game drew one, its last line is the cursor of the
                # pointer's earlier place.
                time.sleep(1.0 * session.slowness())
                deadline = time.monotonic() + 1.5 * session.slowness()
                while time.monotonic() < deadline:
                    if cursor_now() == cursor:
                        return point
                    time.sleep(0.1)
            return None

        def click_drawn(test, wanted, view=None, hover=None, pulsing=False, **area):
            """Clicks the largest drawn patch of the test's colour (find_colour in the area) until
            a click's line matches `wanted`; that (spot, line), or None. The looks start once the
            camera is at rest (the caller puts it there), and a patch is clicked only once two
            looks agree on it: what is looked for may move. A `pulsing` patch (a ground drop) is
            looked for over a whole pulse each look, so that its dim phase does not hide it.
            A click that misses walks to the ground: the next look waits for that walk to end
            (S held ends one that goes far), the camera back behind the character and at rest and
            then `view`, when given, to set the camera up again. A patch whose click chose nothing twice (the
            character's creature, drawn in a monster's colours at its feet) is left out after, and
            so is a spot whose click chose another figure (with `hover`, once that happened three times). With `hover`, a patch is clicked only
            where the pointer shows that cursor; one where it never does is left out."""
            session.refresh()
            mark = len(session.text)
            missed, missed_once, crossed = [], [], []
            # Thirty pairs of looks, and more until a bound stretched by the frame rate: the patch
            # may be covered for a while (the level-ups' sparks, a pulse's dim phase), and a busy
            # machine's frames are seconds apart. The two looks of a pair stay close together: a
            # hopping slime would not stand in the same place in both otherwise.
            deadline = time.monotonic() + bounded(60 * session.slowness())
            clicks, pairs, looks = 0, 0, []
            while clicks < 30 and (pairs < 30 or time.monotonic() < deadline):
                pairs += 1
                span = pulse_span(session) if pulsing else 0.0
                first = find_colour(window, test, avoid=missed, span=span, **area)
                time.sleep(0.15)
                spot = find_colour(window, test, avoid=missed, span=span, **area)
                looks = (looks + [(first, spot)])[-4:]
                if first and spot and abs(first[0] - spot[0]) <= 8 and abs(first[1] - spot[1]) <= 8:
                    clicks += 1
                    if hover is not None:
                        shown = hovered_near(spot, hover)
                        if shown is None:
                            missed.append(spot)
                            continue
                        spot = shown
                    window.click(*spot)
                    line = session.wait(r"world: (click chose nothing|target chosen, kind \d+ id \d+|"
                                        r"walking to drop \d+|walking to the ground at .*)", 10, game, start=mark)
                    if re.search(wanted, line):
                        return spot, line
                    if "click chose nothing" in line:
                        if any(abs(spot[0] - m[0]) <= 24 and abs(spot[1] - m[1]) <= 24 for m in missed_once):
                            missed.append(spot)
                        missed_once.append(spot)
                    elif "target chosen" in line:
                        # Another figure on the pointer's line took the click (a click chooses an
                        # NPC standing behind a monster first). The keepers stroll: where the
                        # pointer showed the monster, the spot is tried again a moment later,
                        # up to three times; another part of the patch after that.
                        crossed.append(spot)
                        near = [c for c in crossed if abs(spot[0] - c[0]) <= 24 and abs(spot[1] - c[1]) <= 24]
                        if hover is None or len(near) >= 3:
                            missed.append(spot)
                        else:
                            time.sleep(2.0 * session.slowness())
                    if "walking to the ground" in line:
                        try:
                            ended_walk(session, game, mark, f"a click at {spot} looking for /{wanted}/")
                        except WalkAsked:
                            raise
                        except Failure:
                            # Held over a few frames: the world reads the keys once a frame,
                            # and frames come slowly on a busy machine.
                            session.refresh()
                            held = len(session.text)
                            xdo("keydown", "s")
                            time.sleep(2.5)
                            xdo("keyup", "s")
                            session.wait(r"world: stopped at", 10, game, start=held)
                        camera_behind(window, session, game)
                        if view:
                            view()
                    leave_npc_alone(line)
                    session.refresh()
                    mark = len(session.text)
                time.sleep(0.1)
            # What the looks saw, and the window as it was, for the failure that follows.
            log(f"no click matched /{wanted}/: {clicks} clicks; the last looks found {looks}; "
                f"left out {missed}")
            grab_window(window.id, os.path.join(work, "click-drawn-failed.png"))
            return None

        # The merchant stands within reach ahead of the spawn on the left: a click on it talks
        # (the realm records the talk) and opens its greeting; its Trade button opens the shop
        # beside the bag window. The sword dragged onto the bags is bought at once; the potions
        # ask the amount, and "99999" gives the largest stack; the ring carried onto the shop is
        # sold after the yes/no box. The realm answers each.
        # The pointer goes to the merchant's drawn robe (the keeper model's purple) in the left
        # half of the view: the ferryman, in the same robe, stands on the right.
        camera_behind(window, session, game)
        chosen = click_drawn(robe, r"target chosen, kind 2 id 8100\b", top=0.1, right=0.5)
        if not chosen:
            raise Failure("no click on the drawn merchant chose it")
        session.wait(r"npc: talk request sent for NPC 8100 \(type 1 number 1\)", 10, game)
        log(session.wait(r"npc: dialog opened for Lake Keeper", 10, game))
        realm_event(os.path.join(work, "realm.out"), r"npc-talk 8100", 10)
        window.click(w // 2 - 125 + 85, h // 2 - 191 + 349)
        opened = session.wait(r"npc: shop opened with 3 items at -?\d+,-?\d+", 10, game)
        shop_x, shop_y = (int(v) for v in opened.rsplit(" at ", 1)[1].split(","))
        log(session.wait(r"npc: shop window drawn with 3 wares on page 1 of 1", 10, game))
        if args.pictures:
            time.sleep(0.5)
            grab_window(window.id, os.path.join(args.pictures, "npc-shop.png"))
        bag_x, bag_y = max(0, w - 452 - 16), min(max(h - 662 - 100, 0), 48)
        def carry_from_shop(cell):
            xdo("mousemove", "--window", window.id, shop_x + 20 + 39 * cell + 16, shop_y + 146 + 16)
            xdo("mousedown", "1")
            xdo("mousemove", "--window", window.id, bag_x + 226, bag_y + 300)
            xdo("mouseup", "1")
        carry_from_shop(0)
        session.wait(r"npc: buy request index 0 count 1", 10, game)
        realm_event(os.path.join(work, "realm.out"), r"shop-buy 0 1 status 0", 10)
        bought = session.wait(r"npc: shop reply buy status 0 bag 1 slot \d+ item 1/1 count 1", 10, game)
        sword_cell = int(re.search(r"slot (\d+) item", bought).group(1))
        log(session.wait(r"chat: \[18\] You got Demo Sword\.", 10, game))
        carry_from_shop(1)
        popup = session.wait(r"npc: quantity popup for purpose 2 at \d+,\d+, bound 50", 10, game)
        pop_x, pop_y = (int(v) for v in popup.split(" at ", 1)[1].split(",")[:2])
        # The shop's count is asked in the shared popup, drawn over the bag sheet.
        session.wait(rf"npc: quantity popup drawn at {pop_x},{pop_y}", 10, game)
        window.click(pop_x + 60, pop_y + 42)
        window.type("99999")
        window.key("Return")
        window.click(pop_x + 50, pop_y + 79)
        session.wait(r"npc: buy request index 1 count 50", 10, game)
        realm_event(os.path.join(work, "realm.out"), r"shop-buy 1 50 status 0", 10)
        log(session.wait(r"chat: \[18\] You got Demo Potion\.", 10, game))
        # The ring carried from the bags onto the shop's grid is sold after the box's yes.
        xdo("mousemove", "--window", window.id, bag_x + 55 + 58 * 2 + 20, bag_y + 360 + 20)
        xdo("mousedown", "1")
        xdo("mousemove", "--window", window.id, shop_x + 100, shop_y + 200)
        xdo("mouseup", "1")
        log(session.wait(r"npc: prompt 2 shown: Sell this item\?", 10, game))
        sold = session.seen
        window.click(*box_button(17, w, h))
        session.wait(r"npc: prompt 2 answered yes", 10, game)
        realm_event(os.path.join(work, "realm.out"), r"shop-sell 1 2 1 status 0", 10)
        log(session.wait(r"chat: \[18\] You sold Demo Ring\.", 10, game))

        # Brin, who saw the sale, asks to trade while the shop is still open: OK opens the
        # exchange beside the bag window with Brin's sword and 1500 gold. The bought sword carried
        # from the bag onto the own half is offered, 300 gold go in through the money entry (its
        # first OK ends the typing, the second sends), Confirm marks the offer ready and Brin
        # follows, and OK accepts: the realm settles, the gold and the bags change.
        # Brin's request may come in the frame that reads the sale, before its chat line.
        session.wait(r"world: confirm prompt 8 shown", 10, game, start=sold)
        window.click(*box_button(17, w, h))
        opened = session.wait(r"trade: window opened with 9301 at -?\d+,-?\d+", 10, game)
        trade_x, trade_y = (int(v) for v in opened.rsplit(" at ", 1)[1].split(","))
        session.wait(r"trade: window drawn", 10, game)
        xdo("mousemove", "--window", window.id, bag_x + 55 + 58 * (sword_cell % 6) + 20,
            bag_y + 360 + 58 * (sword_cell // 6) + 20)
        xdo("mousedown", "1")
        xdo("mousemove", "--window", window.id, trade_x + 25 + 16, trade_y + 293 + 16)
        xdo("mouseup", "1")
        session.wait(rf"trade: item at 1/{sword_cell} offered in cell 0", 10, game)
        realm_event(os.path.join(work, "realm.out"), rf"trade-offer 1 {sword_cell} 1 0", 10)
        # Brin's offered sword under the pointer shows its whole tooltip.
        xdo("mousemove", "--window", window.id, trade_x + 25 + 16, trade_y + 92 + 16)
        log(session.wait(r"trade: tooltip of .+ drawn \(\d+ elements\)", 10, game))
        window.click(trade_x + 120, trade_y + 387)
        popup_x, popup_y = w // 2 - 100, h // 2 - 55
        session.wait(rf"trade: money entry drawn at {popup_x},{popup_y}", 10, game)
        window.type("300")
        window.click(popup_x + 56, popup_y + 76)
        window.click(popup_x + 56, popup_y + 76)
        session.wait(r"trade: money 300 offered", 10, game)
        realm_event(os.path.join(work, "realm.out"), r"trade-money 300", 10)
        window.click(trade_x + 28 + 32, trade_y + 411 + 13)
        session.wait(r"trade: ready set", 10, game)
        realm_event(os.path.join(work, "realm.out"), r"trade-ready 1", 10)
        session.wait(r"trade: marks ready 1/1", 10, game)
        window.click(trade_x + 105 + 32, trade_y + 411 + 13)
        session.wait(r"trade: accept sent", 10, game)
        log(session.wait(r"trade: settled, money \d+", 10, game))
        session.wait(r"trade: window closed \(settled\)", 10, game)
        log(realm_event(os.path.join(work, "realm.out"), r"trade-settled \d+", 10))
        log("traded the bought sword and 300 gold for Brin's sword and 1500 gold")
        window.click(shop_x + 245, shop_y + 22)
        session.wait(r"npc: dialog closed", 10, game)
        window.key("i")
        session.wait(r"items: bag window closed", 10, game)
        log("talked to the merchant, bought a sword at once and a stack of potions, sold a ring after its prompt")

        # The merchant's quests: its quest button offers the first, Accept takes it (the realm
        # records it); asked again it is handed in at once, and the completion window shows the
        # experience ten times over with its separators, then leads to the follow-up's offer,
        # which the character leaves by walking away.
        dialog_x, dialog_y = w // 2 - 125, h // 2 - 191
        quest_x, quest_y = int((w - 252) * 0.5 + 256), int((h - 510) * 0.5)
        def talk_to_merchant():
            session.refresh()
            mark = len(session.text)
            # The character turned to the merchant as it came up to it, and the camera with it:
            # the robe is looked for again (the ferryman's stays right of the middle).
            window.click(*(find_colour(window, robe, top=0.1, right=0.55) or chosen[0]))
            session.wait(r"npc: dialog opened for Lake Keeper", 10, game, start=mark)
            window.click(dialog_x + 177, dialog_y + 349)
        talk_to_merchant()
        log(session.wait(r"quests: quest window kind 1 for quest 1: A walk by the lake", 10, game))
        session.wait(r"quests: quest window drawn", 10, game, start=0)
        window.click(quest_x + 86, quest_y + 479)
        session.wait(r"quests: accept request for quest 1", 10, game)
        realm_event(os.path.join(work, "realm.out"), r"quest-accept 1", 10)
        log(session.wait(r"quests: quest 1 accepted", 10, game))
        # The tracker lists the quest under way at the right edge; its body carries it 60 left
        # and 40 down, and back again.
        line = session.wait(r"quests: tracker drawn at -?\d+,-?\d+ with 1 quests", 10, game)
        tracker_x, tracker_y = map(int, re.search(r"drawn at (-?\d+),(-?\d+)", line).groups())
        for dx, dy in ((-60, 40), (60, -40)):
            window.drag(tracker_x + 100, tracker_y + 18, tracker_x + 100 + dx, tracker_y + 18 + dy)
            session.wait(r"quests: tracker drag started", 10, game)
            log(session.wait(rf"hud: docked window 6 moved to {tracker_x + dx},{tracker_y + dy}(?!\d)", 10, game))
            tracker_x, tracker_y = tracker_x + dx, tracker_y + dy
        # Its fold button folds it to its title bar and opens it again (the state is saved).
        for state in ("folded", "unfolded"):
            window.click(tracker_x + 220, tracker_y + 12)
            log(session.wait(rf"quests: tracker {state}", 10, game))
        session.refresh()
        handed_in = len(session.text)
        talk_to_merchant()
        session.wait(r"quests: hand-in request for quest 1", 10, game)
        realm_event(os.path.join(work, "realm.out"), r"quest-complete 1", 10)
        log(session.wait(r"quests: quest window kind 4 for quest 1", 10, game))
        log(session.wait(r"quests: reward Experience 12,340", 10, game))
        play_items.quest_effect_steps(session, game, handed_in, 1)
        window.click(quest_x + 123, quest_y + 479)
        log(session.wait(r"quests: quest window kind 1 for quest 2: Potions for the ferry", 10, game))
        play_items.walk_away_from_offer_steps(session, game, xdo, 8100, 2)
        log("took the merchant's quest, handed it in and walked away from the follow-up's offer")

        # W walks: the character moves and its movement records go out.
        def place(line):
            return line.split(" at ", 1)[1].split(",")[0]
        xdo("keydown", "w")
        moving = session.wait(r"world: moving at", 10, game)
        # Held until the game reports the character somewhere else.
        later = session.wait(r"world: moving at", 10, game)
        xdo("keyup", "w")
        stopped = session.wait(r"world: stopped at", 10, game)
        if place(moving) == place(later) or place(moving) == place(stopped):
            raise Failure(f"walking did not change the position: {moving} / {later} / {stopped}")
        log(f"walked from {place(moving)} to {place(stopped)}")
        # Stopped, it stands again (in its sword's combat stance, 34, within 10 s of a blow); on
        # the way it ran in the sword's run motion (40).
        log(session.wait(r"world view: the own character's base motion (0|34)\b", 10, game))
        log(session.wait(r"world view: the own character's base motion 40\b", 10, game, start=0))
        log(session.wait(r"keys: movement key down \(states 87 135\)", 10, game, start=0))
        if args.pictures:
            grab_window(window.id, os.path.join(args.pictures, "world.png"))

        # Tab toggles walking and running: the realm answers each toggle with the gait it gives,
        # and the character takes it; a second press goes back.
        for gait in ("walks", "runs"):
            window.key("Tab")
            session.wait(r"keys: walk/run toggle queued", 10, game)
            log(session.wait(r"world: the character " + gait, 10, game))
        log(realm_event(os.path.join(work, "realm.out"), r"walk-run walking", 10))
        # T opens the stat window and I the bag; Escape closes the bag, then the stat window.
        window.key("t")
        session.wait(r"character: stat window opened", 10, game)
        window.key("i")
        session.wait(r"items: bag window opened", 10, game)
        window.key("Escape")
        log(session.wait(r"keys: Escape closed window 1", 10, game))
        window.key("Escape")
        log(session.wait(r"keys: Escape closed window 0", 10, game))
        # U opens the quest journal, which Escape closes; F11 hides the interface and shows it again.
        window.key("u")
        session.wait(r"quests: journal opened", 10, game)
        window.key("Escape")
        log(session.wait(r"keys: Escape closed window 4", 10, game))
        window.key("F11")
        log(session.wait(r"keys: interface hidden", 10, game))
        window.key("F11")
        log(session.wait(r"keys: interface shown", 10, game))
        # F12: a numbered JPEG of the frame beside the game (not a managed install), named in
        # the chat.
        window.key("F12")
        line = session.wait(r"screenshot: \d+x\d+ written to .*", 20, game)
        found = re.search(r"screenshot: (\d+)x(\d+) written to (.*)$", line)
        shot = found.group(3)
        if os.path.basename(shot) != "Korvan0000.JPG" or os.path.basename(os.path.dirname(shot)) != "SCREENSHOT":
            raise Failure(f"the screenshot went to {shot}")
        if jpeg_size(shot) != (int(found.group(1)), int(found.group(2))):
            raise Failure(f"the screenshot {shot} is {jpeg_size(shot)}, not the frame's size")
        log(session.wait(r"chat: \[22\] The screenshot was saved as Korvan0000\.JPG\.", 10, game))

        # Back into the portal behind the spawn: the realm offers the area transfer, the confirm
        # prompt asks over the world, and its OK sends the confirmation the realm records.
        # A loaded machine draws few frames a second and the character covers less ground in
        # each second held, so the walk back may take a while.
        xdo("keydown", "s")
        try:
            session.wait(r"world: confirm prompt 6 shown", 45, game)
        finally:
            xdo("keyup", "s")
        shown = session.seen
        window.click(*box_button(17, w, h))
        log(session.wait(r"world: confirm prompt 6 answered yes", 10, game))
        log(realm_event(os.path.join(work, "realm.out"), r"portal-confirm 0", 10))
        # The key's release went to the box when the box opened first (the walk stops with the
        # answer; S once more makes sure), or to the world when the game drew the box after it
        # (the walk stopped then, before the answer): the stop is looked for from the prompt on.
        window.key("s")
        back = session.wait(r"world: stopped at", 10, game, start=shown)
        # Forward again to where the walk with W ended, so what lies ahead is where it was: in
        # short steps, each let go once the game reports the character under way. Held on, W
        # ran on between the movement lines (a second apart) and, on a slow machine, past the
        # gold lying ahead; the pick-up then turned the character back, the other drops behind
        # the camera. A press within 300 ms of the last release would start auto-run: the
        # steps keep further apart than that.
        # The walk with W itself may have ended past the gold on a loaded machine (held until
        # the second movement line, it covers more ground the slower the frames): the steps
        # then stop two units short of the gold (its place from the game's drop line), so
        # that the pick-up walks on ahead and leaves the character facing the other drops,
        # not turned back to the portal, where the looks for them would find only the portal.
        session.refresh()
        gold = re.search(r"world: drop 6001 of type \d+ at \S+ (\S+)", session.text)
        if not gold:
            raise Failure("the game logged no place for the gold lying ahead (drop 6001)")
        ahead_z = max(float(place(stopped).split()[2]), float(gold.group(1)) + 2.0)
        now_z = float(place(back).split()[2])
        steps = 0
        while now_z > ahead_z + 0.5:
            steps += 1
            if steps > 60:
                raise Failure(f"walking forward from the portal did not come back: at z {now_z}")
            time.sleep(0.45)
            session.refresh()
            step = len(session.text)
            xdo("keydown", "w")
            try:
                session.wait(r"world: moving at", 10, game, start=step)
                # Far off, held on a little: at most half the way left at a walk's 5 units a second.
                time.sleep(min(0.5, max(0.0, (now_z - ahead_z - 1.0) / 10)))
            finally:
                xdo("keyup", "w")
            now_z = float(place(session.wait(r"world: stopped at", 10, game, start=step)).split()[2])
        # A step whose release came late (a stalled machine held the road's key-up back for
        # seconds) walks on past the gold, and what lies ahead is then behind the camera: S walks
        # back, held until the game reports the character near where the steps meant to end.
        if now_z < ahead_z - 1.0:
            log(f"the last step walked on to z {now_z}, past {ahead_z}: back with S")
            session.refresh()
            step = len(session.text)
            xdo("keydown", "s")
            try:
                line = session.wait(r"world: (moving|stopped) at", 10, game, start=step)
                while "moving" in line and float(place(line).split()[2]) < ahead_z - 1.5:
                    line = session.wait(r"world: (moving|stopped) at", 10, game)
            finally:
                xdo("keyup", "s")
            now_z = float(place(session.wait(r"world: stopped at", 10, game, start=step)).split()[2])
        log(f"walked forward from the portal to z {now_z} in {steps} steps")

        # A right-button drag turns the camera.
        session.refresh()
        mark = len(session.text)  # the world label below may be met from here on
        xdo("mousemove", "--window", window.id, w // 2, h // 2)
        xdo("mousedown", "3")
        for step in (25,) * 6 + (-25,) * 6:
            xdo("mousemove_relative", "--", step, "0")
        xdo("mouseup", "3")
        # Each drag tells of its turn (an earlier one may have turned the camera in this stay).
        session.wait(r"world: camera moved by the mouse", 10, game, start=mark)
        log("turned the camera with the mouse")

        # The pointer over the demo map's world label ahead of the spawn (a tall box behind the
        # figures) shows its text. The box is not drawn: the pointer rests on a few places above
        # the figures, each until a frame has had time to see it.
        window.key("Home")
        for x, y in ((0.5, 0.15), (0.4, 0.2), (0.6, 0.2), (0.5, 0.1), (0.5, 0.25), (0.3, 0.15), (0.7, 0.15)):
            xdo("mousemove", "--window", window.id, int(w * x), int(h * y))
            try:
                session.wait(r"world: label under the pointer", 1, game, start=mark)
                break
            except Failure:
                pass
        label = session.wait(r"world: label under the pointer: Lakeside Market", 10, game, start=mark)
        log(f"hovered a world label: {label}")

        # The pick-up key (Z) walks the character to the nearest drop, the gold lying ahead, and
        # picks it up: the realm answers with the amount and takes the drop away.
        window.key("Home")
        window.key("z")
        picked = session.wait(r"world: walking to drop \d+", 10, game)
        drop = picked.rsplit(" ", 1)[1]
        session.wait(rf"world: pick-up asked for drop {drop}\b", 15, game)
        answer = session.wait(r"world: (picked up \d+ gold, money \d+|pick-up answered .*)", 10, game)
        log(f"the pick-up key walked to drop {drop} and picked it up: {answer}")
        if drop == "6001" and not re.search(r"picked up 1234567 gold, money (\d{7,})", answer):
            raise Failure(f"the gold did not raise the money: {answer}")

        # A click on an item lying ahead (its drop model drawn in the demo's cyan, pulsing) walks
        # the character to it and asks for it. The lake's lit blue passes the other tests but has
        # far more red against its green than the cyan: a click there walks into the lake.
        # The gold's pick-up walked the character there and turned it: the camera is put back
        # behind it and left to come to rest before the looks, or a click may land on ground the
        # view has already turned away from.
        camera_behind(window, session, game)
        black, red, green, blue = lifted(0), lifted(110), lifted(140), lifted(170)
        clicked = click_drawn(lambda r, g, b: r < red and g > green and b > blue and b + 10 >= g
                              and (r - black) * 2 < g - black, r"walking to drop \d+", pulsing=True)
        if not clicked:
            raise Failure("no click on the drawn item drops chose one")
        drop = clicked[1].rsplit(" ", 1)[1]
        session.wait(rf"world: pick-up asked for drop {drop}\b", 15, game)
        answer = session.wait(r"world: pick-up answered .*", 10, game)
        log(f"a click walked to drop {drop} and asked for it: {answer}")
        # The pointer over the drop showed the drop cursor.
        log(session.wait(r"world: cursor 176\b", 10, game, start=0))

        # A click on a monster (the demo's green slime) chooses it, a second click on it attacks.
        # The slime's green is purer than the green clothes of the players around the spawn.
        # The slime sits a few steps ahead of the drops, so from the camera behind and above,
        # the character (wings, cloak and the level-up's sparks) hides most of it: the camera
        # goes down to the ground first (Down held until the game tells the camera rests there:
        # a frame turns it by at most a tenth of a second's worth, so a hold of a set time left
        # it halfway up on a busy machine, the slime behind the character), and from there the
        # slime stands whole under the character.
        def camera_to_ground():
            session.refresh()
            held = len(session.text)
            xdo("keydown", "Down")
            try:
                session.wait(r"world: camera tilt at its limit \(down\)", 30, game, start=held)
                # The drawn camera glides after the eye for a few frames more.
                session.wait(r"world: camera at rest", 30, game)
            finally:
                xdo("keyup", "Down")
        # F10 frees the camera to look around and F9 puts it back behind the character: the
        # options keep the choice. The camera looks at the keys once a frame, so each is held
        # until the game tells of it.
        for key, told in (("F10", "free to look around"), ("F9", "behind the character")):
            session.refresh()
            mark = len(session.text)
            xdo("keydown", key)
            try:
                log(session.wait(rf"world: camera {told}", 10, game, start=mark))
            finally:
                xdo("keyup", key)
        camera_behind(window, session, game)
        camera_to_ground()
        session.refresh()
        struck = len(session.text)
        red, green = lifted(120), lifted(150)
        chosen = click_drawn(lambda r, g, b: r < red and g > green and g - b > 25 and g - r > 85, r"target chosen, kind 1 ",
                             view=camera_to_ground, hover=175, top=0.2)
        if not chosen:
            if args.pictures:
                grab_window(window.id, os.path.join(args.pictures, "slime-not-chosen.png"))
            raise Failure("no click on the slime chose a monster")
        log(f"chose: {chosen[1]}")
        monster = re.search(r"kind 1 id (\d+)", chosen[1]).group(1)
        # The pointer over a monster shows the monster cursor.
        log(session.wait(r"world: cursor 175 over monster \d+", 10, game, start=0))
        # And its name shows over it while the pointer stays (a monster's name shows only so).
        log(session.wait(r"interface: the name of monster \d+ shows under the pointer", 10, game, start=0))
        # The target bar measures the distance from the character to the chosen monster against the
        # reach; the slime was chosen on the screen, well within a hundred units.
        ranged = session.wait(rf"interface: the target bar's range line for target {monster}: \d+\.\d / \d+\.\d",
                              10, game, start=0)
        log(ranged)
        if float(re.search(r": (\d+\.\d) / ", ranged).group(1)) >= 100:
            raise Failure(f"the target bar measures the slime from elsewhere: {ranged.strip()}")
        if "(again: attack)" not in chosen[1]:
            session.refresh()
            mark = len(session.text)
            window.click(*chosen[0])
            log(session.wait(rf"world: target chosen, kind 1 id {monster} \(again: attack\)", 10, game, start=mark))
        else:
            # A keeper caught an earlier click and Tab (leaving it alone) chose the slime: the
            # click on the slime was already the second one, the attack.
            log("the click on the slime Tab had chosen attacked it")
        # The realm answers the strike at the fight's pace (--world-attack-pace): the own blow
        # first, the slime's blow back a while later, so that each swing plays out before the
        # next result. The strike is sent once the character has walked into reach (the walk
        # ends a hair inside it, and the slime stands on open ground).
        try:
            log(realm_event(os.path.join(work, "realm.out"), rf"^event attack {monster}\b", 20))
        except Failure as error:
            session.refresh()
            raise Failure(f"the strike on monster {monster} never reached the realm: {error}\n{session.tail()}")
        # The own blow plays the sword's attack motion at the character's attack rate, and
        # lands with the swing's end: its hit shows at the slime.
        log(session.wait(r"world: own attack motion \d+ at \d+ frames a second", 10, game, start=struck))
        # With its weapon out the status window's portrait ring pulses.
        log(session.wait(r"hud: status ring pulses \(in combat\)", 10, game, start=struck))
        log(session.wait(r"effects: blow effect \d+ kind 0 from player 101 at [-\d. ]+: [1-9]\d* shown", 15,
                         game, start=struck))
        # The slime swings its attack clip back; its heavy blow shows in front of the
        # character and is told in chat under its name.
        log(session.wait(rf"world: monster {monster} plays attack clip [234]", 15, game, start=struck))
        # Standing, it turns to face the character it strikes (walking, it keeps its way).
        log(session.wait(rf"world: monster {monster} (turns to face the target of its blow|strikes without "
                         r"turning)", 15, game, start=struck))
        log(session.wait(rf"effects: blow effect \d+ kind 1 from monster {monster} at [-\d. ]+: [1-9]\d* shown",
                         15, game, start=struck))
        log(session.wait(r"chat: \[16\] \S.* hits you critically for 3\.", 10, game, start=struck))
        window.key("Home")

        # F (the monsters' target key; ` takes the other country's players too) cycles the
        # monsters in view, nearest first, each press the next one farther.
        tabbed = []
        for _ in range(2):
            # Each press's own line (an earlier Tab may have chosen the slime).
            session.refresh()
            mark = len(session.text)
            window.key("f")
            line = session.wait(r"world: target chosen by target key 2, kind 1 id \d+", 10, game, start=mark)
            tabbed.append(line.split(" id ")[1].split()[0])
        if tabbed[0] == tabbed[1]:
            raise Failure(f"tab chose the same monster twice: {tabbed}")
        log(f"tab cycled the monsters: {tabbed}")
        __import__("play_dlg").target_bar_staff_label(session, game, tabbed[1])
        # The guard used on the monster chosen last puts its effect on the target bar; the
        # pointer on the effect's icon shows the skill's tooltip in its frame.
        for attempt in range(3):
            window.key("1")
            used = session.wait(rf"skills: quick slot 1 skill 2 (slot 1 (sends|held back) 0x0517 on {tabbed[1]}\b|not ready)",
                                10, game)
            if " sends " in used:
                break
            if " held back " in used:
                # Within a second of the last request: the game tells when the gate lets the
                # next one pass.
                log(session.wait(r"skills: the send gate lets skill requests pass again", 5, game))
            else:
                time.sleep(1)
        else:
            raise Failure(f"the guard was not sent to the monster: {used}")
        log(used)
        bar = re.search(r"drawn at (-?\d+),(-?\d+)",
                        session.wait(r"hud: target bar drawn at -?\d+,-?\d+ \([1-8] effects\)", 10, game))
        # A pointer that came to rest in a frame that missed it is moved on by a few pixels.
        for nudge in (0, 3, 6):
            window.point(int(bar.group(1)) + 12 + nudge, int(bar.group(2)) + 70 + nudge)
            try:
                log(session.wait(r"hud: target effect tooltip drawn \(Demo Guard[^,]*, \d+ lines\)", 10, game))
                break
            except Failure:
                if nudge == 6:
                    raise
        # A click on the ground walks the character there; W pressed twice runs on by itself
        # (auto-run) until S ends it.
        camera_behind(window, session, game)
        # A monster can stand where the click lands (the last one tabbed to is close ahead):
        # then the click attacks it, and another spot of ground is clicked.
        for spot in ((w // 2, int(h * 0.72)), (w // 4, int(h * 0.8)), (3 * w // 4, int(h * 0.8)),
                     (w // 2, int(h * 0.88))):
            session.refresh()
            mark = len(session.text)
            window.click(*spot)
            walk = session.wait(r"world: (walking to the ground at .*|target chosen, kind \d+ id \d+.*|"
                                r"click chose nothing)", 10, game, start=mark)
            if "walking to the ground" in walk:
                break
        else:
            raise Failure("no click on the ground walked there")
        log(walk)
        ended_walk(session, game, mark, f"the click on the ground at {spot}", 15)
        # A stalled frame on a busy machine can see the two releases more than 300 ms apart:
        # then the pair again, a moment later.
        for attempt in range(3):
            session.refresh()
            taps = len(session.text)
            # Both taps in one xdotool run: a second run started on a busy machine can let the
            # releases fall more than 300 ms apart. The game takes each key's own time.
            xdo("keydown", "w", "sleep", "0.08", "keyup", "w", "sleep", "0.08", "keydown", "w", "sleep", "0.08",
                "keyup", "w")
            try:
                session.wait(r"world: auto-run on", 5, game, start=taps)
                break
            except Failure:
                if attempt == 2:
                    raise
                time.sleep(0.5)
        session.wait(r"world: moving at", 10, game)
        xdo("keydown", "s")
        time.sleep(0.15)
        xdo("keyup", "s")
        session.wait(r"world: auto-run off", 10, game)
        session.wait(r"world: stopped at", 10, game)
        log("auto-run ran on after W twice and ended with S")
        # I opens the bag window (at the right edge, below the top). The second helmet is
        # carried from cell 1 to cell 7 and the realm moves it; Ctrl + right-click on it opens
        # its information; a single item dropped outside the window asks first.
        window.key("i")
        session.wait(r"items: bag window opened", 10, game)
        session.wait(r"items: bag window drawn \(bag 1\)", 10, game)
        # The character stands in the window's preview panel (said once a run, when the bags first
        # showed it).
        session.wait(r"items: bag window shows the character", 10, game, start=0)
        bag_x, bag_y = max(0, w - 452 - 16), min(max(h - 662 - 100, 0), 48)
        def bag_cell(i):
            return bag_x + 55 + 58 * (i % 6) + 20, bag_y + 360 + 58 * (i // 6) + 20
        # The pointer resting on the helmet shows its tooltip over the bags.
        xdo("mousemove", "--window", window.id, *bag_cell(1))
        log(session.wait(r"items: tooltip of .+ drawn", 10, game))
        if args.pictures:
            # The docs' picture of the world with the bag window open and the helmet's tooltip.
            time.sleep(0.5)
            grab_window(window.id, os.path.join(args.pictures, "bag-window.png"))
        xdo("mousedown", "1")
        xdo("mousemove", "--window", window.id, *bag_cell(7))
        xdo("mouseup", "1")
        realm_event(os.path.join(work, "realm.out"), r"inventory-move 1 1 1 7", 10)
        # The lock badge at the cell's top right corner locks the helmet.
        window.click(bag_x + 55 + 58 + 36, bag_y + 360 + 58 + 14)
        session.wait(r"chat: \[31\] Item locked\.", 10, game)
        # Ctrl + right-click on it opens its item menu at the click: "Unlock" sends the lock
        # request 0xFE07, "Find Source" lists who drops it, "Compare / Details" opens its
        # information.
        def item_menu(cell, label, group=1):
            """Opens the item menu of a bag cell (or, in group 0, a worn item's slot) and clicks
            the row of a label."""
            cx, cy = bag_cell(cell) if group >= 1 else (bag_x + 16 + 20, bag_y + 52 + 44 * cell + 20)
            xdo("mousemove", "--window", window.id, cx, cy)
            start = len(session.refresh() or session.text)
            xdo("keydown", "Control_L")
            try:
                xdo("click", "3")
                opened = session.wait(r"items: item menu of %d\.%d opened \((.+)\)" % (group, cell), 10, game,
                                      start=start)
            finally:
                xdo("keyup", "Control_L")
            session.wait(r"items: popup menu drawn", 10, game, start=start)
            if args.pictures and not os.path.exists(os.path.join(args.pictures, "item-menu.png")):
                # The docs' picture of the world with the first item menu open over the bags
                # (the drawn frame reaches the screen a frame later, well over a second when slow).
                time.sleep(2 * session.slowness())
                grab_window(window.id, os.path.join(args.pictures, "item-menu.png"))
            rows = re.search(r"opened \((.+)\)", opened).group(1).split(", ")
            height = 38 + sum(18 if row.startswith("[") else 22 for row in rows)
            left, top = min(max(cx, 0), max(w - 236, 0)), min(max(cy, 0), max(h - height, 0))
            y = top + 32
            for row in rows:
                if row == label:
                    window.click(left + 60, y + 11)
                    return opened
                y += 18 if row.startswith("[") else 22
            raise Failure("no row %s in the item menu: %s" % (label, opened))
        log(item_menu(7, "Unlock"))
        log(realm_event(os.path.join(work, "realm.out"), r"item-mark FE07 1 7 0", 10))
        session.wait(r"chat: \[31\] Item unlocked\.", 10, game)
        # (Not "List on Market" here: its registration panel puts the bags beside it in the
        # middle of the window, where on this small client the later steps' cells lie under the
        # HUD; the realm test of the market lists an item through the panel.)
        item_menu(7, "Lock")
        realm_event(os.path.join(work, "realm.out"), r"item-mark FE07 1 7 1", 10)
        session.wait(r"chat: \[31\] Item locked\.", 10, game)
        item_menu(7, "Find Source")
        realm_event(os.path.join(work, "realm.out"), r"item-source-request ", 10)
        log(session.wait(r"items: Find Source: .+ shown \(Dropped by", 10, game))
        window.key("Escape")
        # "Dye" on the worn upper armour opens the atelier on its place: the hue strip and the
        # grid pick the first region's colour, Apply sends it, the realm records the region dye
        # and answers, and Escape closes the atelier.
        item_menu(1, "Dye", group=0)
        drawn = session.wait(r"dye: atelier drawn at (-?\d+),(-?\d+) \(free colour\)", 10, game)
        log(drawn)
        place = re.search(r"drawn at (-?\d+),(-?\d+)", drawn)
        ax, ay = int(place.group(1)), int(place.group(2))
        window.click(ax + 600, ay + 278 + 7 * 14 + 3)
        window.click(ax + 332 + 14 * 12 + 6, ay + 278 + 14 * 2 + 6)
        window.click(ax + 700, ay + 520)
        log(realm_event(os.path.join(work, "realm.out"), r"dye-apply 1 01[0-9A-F]{6} 00000000 00000000", 10))
        log(session.wait(r"dye: Dye applied\.", 10, game))
        window.key("Escape")
        session.wait(r"keys: Escape closed window \d+ \(the atelier\)", 10, game)
        play_items.enhance_steps(window, session, game, xdo, item_menu, bag_x, bag_y, bag_cell,
                                 os.path.join(work, "realm.out"))
        play_items.link_steps(window, session, game, xdo, item_menu, bag_x, bag_y, bag_cell,
                              os.path.join(work, "realm.out"))
        play_items.recreate_steps(window, session, game, item_menu, bag_x, bag_y, os.path.join(work, "realm.out"))
        item_menu(7, "Compare / Details")
        session.wait(r"chat: \[31\] Item information: ", 10, game)
        session.wait(r"items: information window drawn", 10, game)
        # Ctrl+Space opens the universal search: "demo sw" finds the demo sword, and Enter shows
        # the first bag that holds one; the bag 1 tab brings the first bag back.
        window.key("ctrl+space")
        session.wait(r"search: box opened", 10, game)
        window.type("demo sw")
        log(session.wait(r'search: "demo sw" finds \d+, first Demo Sword', 10, game))
        log(session.wait(r"search: box drawn with [1-9]\d* rows", 10, game))
        window.key("Return")
        log(session.wait(r"search: Demo Sword shown in bag \d", 10, game))
        window.click(bag_x + 26 + 40, bag_y + 324 + 13)
        session.wait(r"items: press at \d+ \d+ in the bag window", 10, game)
        xdo("mousemove", "--window", window.id, *bag_cell(7))
        log("the item menu unlocked and locked the helmet and named its sources; Ctrl+Space found the demo sword")
        xdo("mousedown", "1")
        xdo("mousemove", "--window", window.id, 20, h // 2)
        xdo("mouseup", "1")
        # The drop asks in the yes/no box; its OK drops the item.
        session.wait(r"items: drop of 1 7 asked", 10, game)
        window.click(*box_button(17, w, h))
        session.wait(r"items: drop of 1 7 sent", 10, game)
        realm_event(os.path.join(work, "realm.out"), r"inventory-drop 1 7 1", 10)
        # The information window (at 40,60) stays open until its close button shuts it: it would
        # lie over the chat box's tabs.
        window.click(40 + 222 + 11, 60 + 3 + 11)
        log("carried an item to another bag cell, opened its information and dropped it")
        # Shift and a press on the mark badge of the empty last cell (23) reserves it, and Organize
        # names the reserved cell to the realm (bit 23 of bag 1). Sell junk asks the price of the
        # ring the realm keeps marked junk (cell 12); OK sells it.
        badge_x, badge_y = bag_x + 55 + 58 * 5 + 10 + 4, bag_y + 360 + 58 * 3 + 10 + 32 - 6
        xdo("mousemove", "--window", window.id, badge_x, badge_y)
        xdo("keydown", "Shift_L")
        try:
            xdo("click", "1")
            session.wait(r"items: slot 1 23 reserved", 10, game)
        finally:
            xdo("keyup", "Shift_L")
        # The tool row's lower part lies under the HUD menu's buttons on a small client: pressed
        # near its top.
        window.click(bag_x + 54 + 22, bag_y + 618 + 4)
        log(realm_event(os.path.join(work, "realm.out"), r"item-mark FE0F 0 \d+ \d+ reserved 800000 0 0 0 0", 10))
        session.wait(r"chat: \[31\] Inventory organized: ", 10, game)
        window.click(bag_x + 354 + 22, bag_y + 618 + 4)
        realm_event(os.path.join(work, "realm.out"), r"item-mark FE11 1 ", 10)
        session.wait(r"items: sell junk asks: Sell 1 junk item\(s\) for 25 gold\?", 10, game)
        window.click(*box_button(17, w, h))
        realm_event(os.path.join(work, "realm.out"), r"item-mark FE11 0 ", 10)
        log(session.wait(r"chat: \[31\] Sold 1 junk item\(s\) for 25 gold\.", 10, game))
        log("reserved a cell that the organize named, and sold the junk ring after the price was asked")
        # A right-click drinks a potion of cell 0: one use request, and its group cools two
        # seconds, during which a second right-click sends nothing; then the realm refuses the
        # sealed elixir of cell 5 with the refusal line and sound.
        xdo("mousemove", "--window", window.id, *bag_cell(0))
        xdo("click", "3")
        realm_event(os.path.join(work, "realm.out"), r"item-use 1 0", 10)
        session.wait(r"items: used 1 0, count \d+, group 11 cools 2000 ms", 10, game)
        # Brin beside the character sets off a firework (use kind 46): its effect shows on Brin
        # with the line naming Brin.
        realm_event(os.path.join(work, "realm.out"), r"item-use firework 9001", 10)
        log(session.wait(r"chat: \[23\] .* sets off a firework\.", 10, game))
        log(session.wait(r"items: use effect 212 on 9001", 10, game))
        # A few pixels aside, so that the second click is not taken as a double click.
        cell_x, cell_y = bag_cell(0)
        xdo("mousemove", "--window", window.id, cell_x + 8, cell_y + 8)
        xdo("click", "3")
        session.wait(r"items: use of 1 0 refused before sending", 10, game)
        session.wait(r"items: cooldown group 11 ready", 10, game)
        xdo("mousemove", "--window", window.id, *bag_cell(5))
        xdo("click", "3")
        realm_event(os.path.join(work, "realm.out"), r"item-use 1 5", 10)
        session.wait(r"items: interface sound 6", 10, game)
        session.wait(r"chat: \[31\] The item cannot be used now\.", 10, game)
        # The charm worn in slot 13, picked up and let go on its own slot, is used there: its
        # cast ends at the first saved place.
        xdo("mousemove", "--window", window.id, bag_x + 285 + 17, bag_y + 280 + 17)
        xdo("click", "1")
        realm_event(os.path.join(work, "realm.out"), r"state-item-use", 10)
        cast_start = session.seen
        session.wait(r"items: cast starts on", 10, game)
        # The cast bar shows the charm's use while it runs.
        seen = session.seen
        log(session.wait(r"skills: the cast bar shows an item's use of [1-9]\d* ms", 10, game, start=cast_start))
        session.seen = seen
        # The hunter casts along: its model plays the cast's motion 85 (a frame later or sooner
        # than the cues below, which are looked for from here on).
        seen = session.seen
        session.wait(r"world: player 9011 plays its recorded motion 85", 10, game)
        session.seen = seen
        # The cast's attribute cue: its sound at the character and effect 37 in its hands.
        session.wait(r"items: attribute cue on \d+", 10, game)
        cast_mark = session.seen
        session.wait(r"items: cast ends on \d+ at destination 1", 10, game)
        after_end = session.seen
        # The end lets the cast's held motion go, and the hunter's own end marks its record
        # changed (both logged in the frame of their end).
        session.wait(r"items: the cast's motion is let go", 10, game, start=cast_mark)
        session.wait(r"items: player 9011 changed with its cast's end", 10, game, start=cast_mark)
        session.seen = after_end
        # The record change that came with the cast sounds effect cue 35 at the character; the
        # changed state's end plays the transformation cue and rests the charm ten seconds.
        session.wait(r"items: state sound 35 on \d+", 10, game, start=0)
        session.wait(r"items: the changed state ended", 10, game)
        session.wait(r"items: state cooldown 10000 ms", 10, game)
        log("drank a potion that cooled two seconds, was refused the sealed elixir, and cast the charm to a saved place")
        # The satchel scroll of cell 22: the realm accepts its reading, which opens the store
        # without an NPC and puts the satchel's effect on the character; the store closes
        # again when the effect runs out eight seconds later.
        # The charm's cast motion holds the character a moment after the cast has ended, and an
        # item without a restoring value waits for it.
        xdo("mousemove", "--window", window.id, *bag_cell(22))
        session.after_presses(lambda: xdo("click", "3"), r"items: use request 1 22", 2, 5, game, pause=0.3)
        realm_event(os.path.join(work, "realm.out"), r"item-use 1 22", 10)
        session.wait(r"quests: portable store window opened", 10, game)
        session.wait(r"items: the store skill's effect is on \(skill 27\)", 10, game)
        session.wait(r"items: the store skill's effect ended with the store open", 20, game)
        session.wait(r"quests: portable store closed", 10, game)
        log("read the satchel scroll: the store opened without an NPC and closed with the satchel's effect")
        # The sheet's Craft button opens the Rizudiv Adaduv of bag 2 with the crafting panel
        # beside it; the realm's recipe chosen in the panel and its Craft button send the craft
        # (0x0832) after the square's animation, and the panel reports it on the chat.
        session.refresh()
        mark = len(session.text)
        window.click(bag_x + 154 + 22, bag_y + 618 + 4)
        opened = session.wait(r"items: crafting panel opened at -?\d+,-?\d+ beside the rizudiv adaduv at -?\d+,-?\d+",
                              10, game, start=mark)
        log(opened)
        numbers = re.findall(r"-?\d+", opened.split("opened at ", 1)[1])
        panel_x, panel_y, square_x, square_y = (int(v) for v in numbers[:4])
        realm_event(os.path.join(work, "realm.out"), r"chaotic-square 0", 10)
        session.wait(r"items: recipe list drawn at -?\d+,-?\d+ \(1 recipes\)", 10, game, start=mark)
        window.click(panel_x + 100, panel_y + 60 + 4)
        realm_event(os.path.join(work, "realm.out"), r"chaotic-square 1", 10)
        time.sleep(1)
        window.click(panel_x + 50, panel_y + 412)
        log(realm_event(os.path.join(work, "realm.out"), r"chaotic-square 2 1", 15))
        log(session.wait(r"chat: \[31\] Crafted 1, failed 0: done\.", 15, game, start=mark))
        log("crafted the realm's recipe once from the crafting panel beside the Rizudiv Adaduv")
        # The bags first (they may lie over the square's close button), then the square.
        window.key("i")
        session.wait(r"items: bag window closed", 10, game)
        window.click(square_x + 558 + 8, square_y + 19 + 8)
        time.sleep(0.5)
        # The last of the bag steps: "List on Market" on the elixir of cell 5 opens the market
        # board without its NPC (the realm offers the market from anywhere) with the registration
        # panel and the elixir placed on it. The panel moves the bags beside it, where their lower
        # cells may lie under the HUD: no bag step follows. Escape closes the panel, then the board.
        window.key("i")
        session.wait(r"items: bag window opened", 10, game)
        session.refresh()
        listing = len(session.text)
        item_menu(5, "List on Market")
        log(session.wait(r"auction: board opened without an NPC", 10, game, start=listing))
        session.wait(r"auction: board drawn \(tab 0\)", 10, game, start=listing)
        session.wait(r"auction: registration panel opened", 10, game, start=listing)
        session.wait(r"auction: panel 6 drawn", 10, game, start=listing)
        session.wait(r"items: bag sheet placed at -?\d+,-?\d+", 10, game, start=listing)
        log(session.wait(r"auction: bag 1 cell 5 placed for listing", 10, game, start=listing))
        if args.pictures:
            time.sleep(0.5)
            grab_window(window.id, os.path.join(args.pictures, "market-listing.png"))
        session.after_toggle(lambda: window.key("Escape"), r"auction: house closed", 3, 3, game)
        window.key("i")
        session.wait(r"items: bag window closed", 10, game)
        log("listed the elixir on the market board opened from its item menu")

        # O opens the options window, its menu at the right edge. Graphics, the cloaks box and
        # OK save the cloak switch; "D3D12 renderer" opens the renderer page, whose "Screen"
        # section shows the display rows, and its OK writes the page and closes the window.
        # Opening it loads the options again, and with them the sheath table beside the game.
        session.refresh()
        opening = len(session.text)
        window.key("o")
        session.wait(r"options: window opened", 10, game)
        log(session.wait(r"weapon sheath table: \d+ rows", 10, game, start=opening))
        session.wait(r"options: window drawn \(Options\)", 10, game)
        reference_x = max(0, w - 316)
        window.click(reference_x + 16 + 134, 56 + 15)
        session.wait(r"options: window drawn \(Graphics\)", 10, game)
        page_x = min(max(0, reference_x - 70), max(0, w - 440))
        # The colour depth's drop-down is dimmed: a press on it opens no list.
        window.click(page_x + 344 + 30, 70 + 12)
        log(session.wait(r"options: the colour depth \(\d+-bit\) is the display's; its list stays closed", 10, game))
        # The resolution list's fourth row is the window's own 1280 x 720 (OK sizes the window to
        # the chosen resolution); the pointer over it previews it, the press takes it.
        window.click(page_x + 120 + 65, 70 + 12)
        window.click(page_x + 120 + 65, 96 + 22 * 3 + 11)
        window.click(page_x + 24 + 20, 364 + 9)
        window.click(page_x + 328 + 48, 426 + 14)
        session.wait(r"options: client size 1280x720", 10, game)
        log(session.wait(r"options: character options saved \(gamma 2, cloaks hidden, shadows on\)", 10, game))
        # Graphics again, the water and shadow boxes (the first two graphic flags) and OK: the
        # world's water mirrors the world and the actors cast no shadows; the same again brings
        # the original water and the shadows back for the rest of the road.
        saved = session.seen
        for water_on in (True, False):
            window.click(reference_x + 16 + 134, 56 + 15)
            session.wait(r"options: window drawn \(Graphics\)", 10, game)
            window.click(page_x + 224 + 20, 336 + 9)
            window.click(page_x + 24 + 20, 336 + 9)
            window.click(page_x + 328 + 48, 426 + 14)
            session.wait(r"options: character options saved \(gamma 2, cloaks hidden, shadows %s\)"
                         % ("off" if water_on else "on"), 10, game)
            if water_on:
                log(session.wait(r"world: the water mirrors the world \(\d+x\d+ reflection\)", 10, game,
                                 start=saved))
                # The characters drawn in the frame stand in the reflection too.
                log(session.wait(r"world: the water mirrors [1-9]\d* characters", 10, game, start=saved))
        # User, "My name" and OK: the own nameplate goes; the same again brings it back.
        for own in ("off", "on"):
            session.refresh()
            mark = len(session.text)
            window.click(reference_x + 16 + 134, 56 + 34 * 2 + 15)
            page = session.wait(r"options: window drawn \((?!Options\))[^)]*\) at -?\d+,-?\d+", 10, game, start=mark)
            ux, uy = map(int, re.search(r"at (-?\d+),(-?\d+)", page).groups())
            window.click(ux + 24 + 20, uy + 186 + 9)
            window.click(ux + 408 + 48, uy + 366 + 14)
            log(session.wait(r"interface: names over heads: own %s, players on" % own, 10, game, start=mark))
        window.click(reference_x + 16 + 134, 382 + 15)
        session.wait(r"options: window drawn \(D3D12 renderer\)", 10, game)
        window.click(page_x + 234 + 26, 52 + 13)
        # The first section's VSync box off: OK's frames present without waiting for the blank.
        window.click(page_x + 12 + 28, 52 + 13)
        window.click(page_x + 24 + 10, 422 + 9)
        applied = len(session.text)
        window.click(page_x + 328 + 48, 596 + 14)
        log(session.wait(r"options: renderer options saved", 10, game))
        # OK hands the page's frame latency to the swap chain.
        log(session.wait(r"renderer: the swap chain queues at most [123] frames", 10, game, start=applied))
        log(session.wait(r"renderer: frames present with VSYNC 0 and ALLOW_TEARING 0", 10, game, start=applied))
        # And VSync on again for the rest of the road.
        window.key("o")
        session.wait(r"options: window opened", 10, game)
        window.click(reference_x + 16 + 134, 382 + 15)
        session.wait(r"options: window drawn \(D3D12 renderer\)", 10, game)
        window.click(page_x + 12 + 28, 52 + 13)
        window.click(page_x + 24 + 10, 422 + 9)
        applied = len(session.text)
        window.click(page_x + 328 + 48, 596 + 14)
        session.wait(r"renderer: frames present with VSYNC 1 and ALLOW_TEARING 0", 10, game, start=applied)
        # The menu's empty top moves the window; the renderer page then opens beside its new
        # place, and Escape closes the window.
        window.key("o")
        session.wait(r"options: window opened", 10, game)
        xdo("mousemove", "--window", window.id, reference_x + 150, 20)
        xdo("mousedown", "1")
        xdo("mousemove", "--window", window.id, 200, 24)
        xdo("mousemove", "--window", window.id, 300, 20)
        xdo("mouseup", "1")
        window.click(150 + 16 + 134, 382 + 15)
        session.wait(r"options: window drawn \(D3D12 renderer\)", 10, game)
        if args.pictures:
            # Taken once the page's frame stands where the menu was not (its lower left corner).
            deadline = time.monotonic() + bounded(10)
            while max(window_pixels(window.id, 80 + 8, 630, 1, 1)[0][0]) > lifted(60):
                if time.monotonic() > deadline:
                    raise Failure("the renderer page is not drawn")
                time.sleep(0.1)
            grab_window(window.id, os.path.join(args.pictures, "options-renderer.png"))
        window.key("Escape")
        session.wait(r"options: window closed", 10, game)
        log("the options window saved the cloak switch and the renderer page, and closed")
        # The menu's "NPC guide" shows the help pages from the guide's artwork: the third tab,
        # then its last topic, each drawn with its page; Escape closes the window.
        window.key("o")
        menu = session.wait(r"options: window drawn \(Options\) at -?\d+,-?\d+", 10, game)
        menu_x, menu_y = map(int, re.search(r"at (-?\d+),(-?\d+)", menu).groups())
        mark = session.seen
        window.click(menu_x + 16 + 134, menu_y + 56 + 34 * 5 + 15)
        guide = session.wait(r"options: window drawn \(NPC guide\) at -?\d+,-?\d+", 10, game, start=mark)
        guide_x, guide_y = map(int, re.search(r"at (-?\d+),(-?\d+)", guide).groups())
        log(session.wait(r"options: NPC guide drawn \(category 0, topic 0\)", 10, game, start=mark))
        mark = session.seen
        window.click(guide_x + 288 + 43, guide_y + 63 + 11)
        log(session.wait(r"options: NPC guide drawn \(category 2, topic 0\)", 10, game, start=mark))
        window.click(guide_x + 373 + 23, guide_y + 134 + 11)
        log(session.wait(r"options: NPC guide drawn \(category 2, topic 8\)", 10, game, start=mark))
        window.key("Escape")
        session.wait(r"options: window closed", 10, game)

        # Enter opens the chat input; the typed line leaves on Enter and the realm says it back
        # (the account is a GM's: the GM form). The guild scene offers fast movement, so the
        # GM's "/extremespeed on" reaches the realm and its answer shows; "off" takes it back.
        after_chat = after_typing = session.seen
        for line, sent in (("hello realm", r"chat F101 hello realm"), ("/extremespeed on", r"fast-move on")):
            window.key("Return")
            session.wait(r"chat: input opened", 10, game, start=after_chat)
            window.type(line)
            window.key("Return")
            session.wait(r"chat: input submitted", 10, game, start=after_chat)
            log(realm_event(os.path.join(work, "realm.out"), sent, 10))
            after_chat = session.seen
        log(session.wait(r"chat: \[\d+\] \[GM\] \[Normal\]Aria : hello realm", 10, game, start=after_typing))
        log(session.wait(r"chat: \[\d+\] .*EXTREMELY FAST Enabled", 10, game, start=after_typing))
        # The granted speed reaches the own character's movement.
        log(session.wait(r"world: fast movement at 12\.0 units a second", 10, game, start=after_typing))
        after_fast = session.seen
        window.key("Return")
        window.type("/extremespeed off")
        window.key("Return")
        realm_event(os.path.join(work, "realm.out"), r"fast-move off", 10)
        log(session.wait(r"world: fast movement off", 10, game, start=after_fast))
        log("typed a chat line and the fast-movement command into the chat input")

        # The GM's own display commands change the client: the camera may move out to 40, the
        # world's fog closes in, and the weapon shows a kept level; a ban waits for the realm's
        # result before its text shows.
        for line, said in (("/camlimit on", r"gm: camera limit on, the camera reaches 40"),
                           ("/fogstart 30", r"gm: fog start 30\.0"), ("/fogend 160", r"gm: fog end 160\.0"),
                           ("/itemlv 7", r"gm: item level 7 shown"), ("/ban Bob", r"chat: \[44\] Bob is banned\."),
                           ("/mmake 5 2", r"gm: request 0xF704 050002"),
                           ("/bmove 100 200 3", r"gm: request 0xFA0A 0000c842000048430300"),
                           # The item list shows what the item table names so; the line then
                           # goes on, and no other command takes it.
                           ('/itemlist "Sword"', r"chat: \[34\] +1 +1 Demo Sword"),
                           ("/cwatch Bob", r"chat: \[41\] \[Listen\] Bob : meet me by the well")):
            # Typed only once the input is open: on a busy machine a Return can wait a frame or
            # two, and letters typed before it went to the world (pressed again if it was lost).
            session.after_toggle(lambda: window.key("Return"), r"chat: input opened", 5, 2, game)
            window.type(line)
            window.key("Return")
            log(session.wait(said, 10, game, start=after_typing))
        realm_event(os.path.join(work, "realm.out"), r"gm-request F805 0000426f62", 10)
        realm_event(os.path.join(work, "realm.out"), r"gm-request F704 050002", 10)
        log(session.wait(r"chat: \[44\] Night Owl was made\.", 10, game, start=after_typing))
        log(session.wait(r"chat: \[44\] \[map3, 100,200\] Moving there\.", 10, game, start=after_typing))
        log("the GM's camera, fog, item level, ban, spawn and move commands took effect")
        # H shows the GM's live panel, with the session's latency and the monsters and NPCs in
        # view counted apart, and hides it again.
        window.key("h")
        log(session.wait(r"gm: live panel on", 10, game))
        log(session.wait(r"gm: live panel drawn at \d+,\d+: FPS \d+; Ping \d+ ms; Map .*#\d+; .*"
                         r"Nearby \d+ mobs .* \d+ NPCs .*; Packets \d+ / s in; Character ID [1-9]", 10, game))
        window.key("h")
        log(session.wait(r"gm: live panel off", 10, game))

        # The chat box in its corner (its top left at the height less 380; five rows in each
        # pane): "+" beside the first tab adds a second, which becomes current; the first tab is
        # chosen and the second again; the filter button ("F", under the panes) opens its popup,
        # whose "Status" box hides that kind of line on this tab, and the popup's close button
        # shuts it; the strip right of the tabs carries the box 100 pixels right and 40 up. Each
        # change is kept at once; a restart of the game finds them again (hud_restart).
        box_x, box_y = 0, h - 380
        chat_box_steps(window, session, game, box_x, box_y, args.pictures)

        # Escape's options menu opens the countdown, drawn over the world with its Cancel, which
        # the pointer clicks; the menu opens it again and Escape cancels it; once more leaves.
        open_leave_countdown(window, session, game)
        session.wait(r"world: leave countdown shown", 20, game)
        left, top, cancel = countdown_box(w, h)
        # The panel's frame (the demo artwork's rose border) stands over the world on its left edge.
        deadline = time.monotonic() + bounded(10)
        while True:
            edge = [row[0] for row in window_pixels(window.id, left, top + 40, 1, 120)]
            rose = sum(1 for r, g, b in edge
                       if abs(r - lifted(200)) < 40 and abs(g - lifted(120)) < 40 and abs(b - lifted(120)) < 40)
            if rose > len(edge) * 0.8:
                break
            if time.monotonic() > deadline:
                raise Failure(f"the countdown box is not drawn over the world (its edge: {edge[:4]} ...)")
            time.sleep(0.1)
        window.click(*cancel)
        session.wait(r"world: leave cancelled", 10, game)
        log("the leave countdown showed over the world and its Cancel was clicked")
        open_leave_countdown(window, session, game)
        session.wait(r"world: leave countdown shown", 20, game)
        window.key("Escape")
        session.wait(r"world: leave cancelled", 10, game)
        log("the options menu opened the leave countdown and Escape cancelled it")
        leave_world(window, session, game)
        log("left the world to the character screen")
        # The leave saved the quick slots (the realm's four skill cells, the cell the skill
        # window's drag filled, the basic action and the potion dragged onto the bar, the potion
        # cell, the revolver's cell and the bar pages).
        log(realm_event(os.path.join(work, "realm.out"), r"quick-slot-save 10", 10))

        # Escape signs out; the login screen takes the typed account and password.
        window.key("Escape")
        session.wait(r"screen: character screen left for login", 30, game)
        # The login form takes letters once it has been drawn: a frame or two on a busy machine.
        time.sleep(1.5 * session.slowness())
        window.type(ACCOUNT)
        window.key("Tab")
        window.type(PASSWORD)
        window.key("Return")
        session.wait(r"screen: login accepted, server selection", 30, game)
        session.wait(r"screen: server list shown, 1 servers", 30, game)
        # Down marks the first server, Enter chooses it.
        window.key("Down", "Return")
        session.wait(r"screen: server 1 chosen", 10, game)
        session.wait(r"screen: character selection", 30, game)
        log("signed out and in again by typing")

        window.key("Return")
        session.wait(r"screen: enter world, slot 0", 10, game)
        session.wait(r"screen: world entered", 90, game)
        log("Start entered the world again")
        # The realm invites the player once more; this time Cancel refuses.
        session.wait(r"world: confirm prompt 4 shown", 15, game)
        window.click(*box_button(18, w, h))
        session.wait(r"world: confirm prompt 4 answered no", 10, game)

        # To the spawn's right stands a stone block. Forward and right together run at its face
        # at a slant: the character stops there and slides along it to the ladder at its foot,
        # climbs while forward is held (the realm records the climb), leaves it on the block's
        # top, walks off its far edge and falls (the camera behind it stops at the block), and
        # runs on into the steep ridge beyond, which it slides down. Space then jumps.
        session.refresh()
        mark = len(session.text)
        xdo("keydown", "w", "e")
        try:
            wall = session.wait(r"world: (sliding along|stopped by) a wall at", 30, game, start=mark)
            log(f"walked into the wall: {wall}")
            climb = session.wait(r"world: climbing a ladder at its lower end", 10, game, start=mark)
            log(climb)
            # F10 held on the ladder: the camera keys wait while the character moves along it.
            xdo("keydown", "F10")
            try:
                log(session.wait(r"world view: the own character climbs with motion \d+", 10, game, start=mark))
                realm_event(os.path.join(work, "realm.out"), r"event climb ", 10)
                left = session.wait(r"world: left the ladder at", 15, game, start=mark)
            finally:
                xdo("keyup", "F10")
            climbed = session.text[mark:session.text.find(left, mark)]
            if re.search(r"world: camera (free to look around|behind the character)", climbed):
                raise Failure("F10 changed the camera while the character climbed")
            session.wait(r"world view: the own character leaves the climbing motion", 10, game, start=mark)
            log("climbed the ladder; the realm recorded the climb")
            session.wait(r"world: falling at", 10, game, start=mark)
            session.wait(r"world: camera stopped at a wall", 10, game, start=mark)
            session.wait(r"world: landed at", 10, game, start=mark)
            log("fell off the block; the camera stopped at its wall")
            session.wait(r"world: sliding down a slope at", 15, game, start=mark)
            log("slid down the steep ridge")
        finally:
            xdo("keyup", "w", "e")
        session.wait(r"world: slope slide ended at", 15, game, start=mark)
        # A sliding character cannot jump: Space again until the slide has settled.
        for attempt in range(10):
            window.key("space")
            try:
                session.wait(r"world: jump at", 1, game, start=mark)
                break
            except Failure:
                if attempt == 9:
                    raise
        # The jump's rise and fall take their steps a frame at a time (a frame's step is
        # bounded): on a machine drawing a frame a second they take many seconds.
        session.wait(r"world: landed at", 40, game)
        log("jumped and landed")
        leave_world(window, session, game)

        leave_to_login_and_quit(window, session, game, w, h)
    finally:
        stop(game, 30)
        stop(realm, 10)
    played_report(game, session, report_path, PLAY_REPORT_CHECKS)
    verified_frames(report_path, capture)


# The UI-only snapshot regions of the world's panels: the status window, the stat window, the bag
# (16 on its first page, 17 on another) and the target window.
WORLD_REGIONS = {14: "status window", 15: "stat window", 16: "bag", 17: "bag", 18: "target window"}


def verified_frames(report_path, capture):
    """A run that verified its frames: the world's panels were copied from frames that showed them
    (each region's hash and visible pixels), every screen change's check passed and the final
    frame was written as a bitmap of the render size."""
    report = json.load(open(report_path))
    w, h = report["resolution"]["width"], report["resolution"]["height"]
    hashes, visible = report["ui_snapshot_hashes"], report["ui_snapshot_visible_pixels"]
    shown = {region: (hashes[region], visible[region]) for region in WORLD_REGIONS}
    missing = [f"{region} ({WORLD_REGIONS[region]})" for region in (14, 15, 18) if not all(shown[region])]
    if not (all(shown[16]) or all(shown[17])):
        missing.append("16 or 17 (bag)")
    if missing:
        raise Failure(f"the run's frames never showed the world regions {', '.join(missing)}: "
                      f"hashes {hashes}, visible pixels {visible}")
    if report["preview_raster_verified"] is not True or not report["world_depth_verified_geometry_pixels"]:
        raise Failure(f"the world frame was not verified: preview_raster_verified "
                      f"{report['preview_raster_verified']}, world depth {report['world_depth_verified_geometry_pixels']}")
    if os.path.getsize(capture) != 54 + w * h * 4:
        raise Failure(f"the final frame's bitmap holds {os.path.getsize(capture)} bytes, not a {w} x {h} frame")
    others = {region: visible[region] for region in range(14) if visible[region]}
    log(f"verified frames: world regions {', '.join(f'{region} {visible[region]} px' for region in WORLD_REGIONS if visible[region])}; "
        f"front-end regions {others}; world depth {report['world_depth_verified_geometry_pixels']} px")


# The report fields each road's run must show: the play road walks, turns the camera, chooses and
# fights in the world; the services road walks and chooses too, and its keepers walk and load on
# the guild grounds, but nothing there turns the camera.
PLAY_REPORT_CHECKS = ("status", "world_entered", "world_movement_packets_sent", "world_camera_changes",
                      "target_selections", "world_presented_frames", "world_running_frames",
                      "nearby_entity_gpu_visible_frames", "nearby_monster_gpu_visible_frames", "audio_device",
                      "audio_selection_music", "audio_ambient", "nearby_npcs_loaded_at_exit",
                      "nearby_npc_moving_gpu_visible_frames", "nearby_player_model_uploads")
SERVICES_REPORT_CHECKS = tuple(name for name in PLAY_REPORT_CHECKS
                               if name not in ("world_camera_changes", "nearby_player_model_uploads"))


def played_report(game, session, report_path, names):
    """The game's exit, its console and the run report's fields named (of those below) once a
    road's game has ended."""
    output = game_output(game)
    if game.returncode != 0:
        raise Failure(f"the game exited with {game.returncode}:\n{output}\n{session.tail()}")
    quiet_audio(output, session)

    report = json.load(open(report_path))
    # The sound is no key of the report: the run's end leaves it in the session log.
    session.refresh()
    audio = logged_run_facts(session.text, "audio")
    def field(name):
        if name in audio:
            return audio[name]
        def find(d):
            if isinstance(d, dict):
                if name in d:
                    return d[name]
                for value in d.values():
                    found = find(value)
                    if found is not None:
                        return found
            return None
        return find(report)
    checks = {
        "status": field("status") == "success",
        "world_entered": field("world_entered") is True,
        "world_movement_packets_sent": (field("world_movement_packets_sent") or 0) > 0,
        "world_camera_changes": (field("world_camera_changes") or 0) > 0,
        "target_selections": (field("target_selections") or 0) >= 1,
        "world_presented_frames": (field("world_presented_frames") or 0) > 0,
        # Only the frames whose tick moved the character in run mode count as run.
        "world_running_frames": 0 < (field("world_running_frames") or 0) < (field("world_presented_frames") or 0),
        # The monsters and NPCs were drawn (with the stand-in figure).
        "nearby_entity_gpu_visible_frames": (field("nearby_entity_gpu_visible_frames") or 0) > 0,
        "nearby_monster_gpu_visible_frames": (field("nearby_monster_gpu_visible_frames") or 0) > 0,
        "audio_device": bool(field("audio_device")),
        "audio_selection_music": (field("audio_selection_music") or "").startswith("BGM_select0"),
        "audio_ambient": field("audio_ambient") == "amb_revav.wav",
        # The keepers came as their own models from their NPC table and walked there (with the
        # stay, the registrar and the store keeper of the guild grounds, after the change of map).
        "nearby_npcs_loaded_at_exit": (field("nearby_npcs_loaded_at_exit") or 0) >= 1,
        "nearby_npc_moving_gpu_visible_frames": (field("nearby_npc_moving_gpu_visible_frames") or 0) > 0,
        # The realm's players in view were drawn with models of their own.
        "nearby_player_model_uploads": (field("nearby_player_model_uploads") or 0) > 0,
    }
    checks = {name: checks[name] for name in names}
    failed = [name for name, good in checks.items() if not good]
    if failed:
        raise Failure("report fields not as played: " +
                      ", ".join(f"{name}={field(name)!r}" for name in failed))
    log("report: " + ", ".join(f"{name}={field(name)!r}" for name in checks))



def leave_to_login_and_quit(window, session, game, w, h, status_at="40, 40"):
    """Escape on the character screen goes back to the login screen, whose Cancel ends the game;
    the shutdown saves the status window where the stays left it (status_at)."""
    window.key("Escape")
    session.wait(r"screen: character screen left for login", 10, game)
    window.click(*plain_button(2, w, h))
    session.wait(r"quit requested: LoginCancel", 10, game)
    session.wait(rf"hud: window positions saved: status window at {status_at}", 30, game)
    game.wait(timeout=bounded(60))


def services(args, work):
    """The NPC services by the spawn on a world entry of their own, so that their walks move
    nothing the play road's steps need: the realm serves them from the first entry, and the
    player settings say what the play road's first stay leaves there (the announcement kept away,
    the store's question asked). The stay ends on the guild grounds with the registrar and the
    guild storage; the character screen then creates a character, and the login screen's Cancel
    ends the game."""
    game_dir = os.path.join(work, "game")
    prepare_folder(args, game_dir, args.address)
    realm = start_realm(args.realm, args.address, work, services_entry=1,
                        extra=("--portal-answer", "5", "--world-gm-console", "on", "--world-remaker-service", "on"))
    report_path = os.path.join(work, "services.json")
    game = start_game(game_dir, work, report_path)
    session = SessionLog(game_dir)
    try:
        window = Window(game)
        w, h = window.width, window.height
        session.wait(r"auto-login done: character selection reached", 60, game)
        interface_settings(work, {"SHOW_MESSAGE_NOTICE": "FALSE", "SHOW_MESSAGE_STORE": "TRUE"})
        session.after_presses(lambda: window.key("Return"), r"screen: enter world, slot 0", 10, 3, game)
        session.wait(r"screen: world entered", 90, game)
        session.wait(r"world: confirm prompt 4 shown", 15, game)
        window.click(*box_button(18, w, h))
        session.wait(r"world: confirm prompt 4 answered no", 10, game)
        npc_services(window, session, game, work, w, h, args.pictures)
        leave_world(window, session, game)

        # Create on the character screen opens the creation: a class, a typed name (a bad one
        # refused by the name rules first), Check Name, Continue, the basic mode and Create.
        session.after_presses(lambda: window.click(*ostrel_button(19, w, h)), r"screen: character creation for slot",
                              10, 3, game)
        choose_creation_class(window, session, game, w, h)
        session.after_presses(lambda: window.click(*creation_control("name", w, h)), r"creation: name field focused",
                              10, 3, game)
        window.type("x!y")
        window.click(*creation_control("check", w, h))
        refusal = session.wait(r"creation message 5040|screen: box 6 open", 10, game)
        log(f"a bad name refused: {refusal}")
        window.key("Return")
        session.wait(r"screen: box closed", 10, game)
        session.after_presses(lambda: window.click(*creation_control("name", w, h)), r"creation: name field focused",
                              10, 3, game)
        window.type("Corin")
        window.click(*creation_control("check", w, h))
        session.wait(r"creation message 5580", 20, game)
        window.key("Return")
        session.wait(r"screen: box closed", 10, game)
        session.after_presses(lambda: window.click(*creation_control("continue", w, h)), r"creation: mode page shown",
                              10, 3, game)
        session.after_presses(lambda: window.click(*creation_control("basic", w, h)), r"creation: mode 2 chosen", 10,
                              3, game)
        session.after_presses(lambda: window.click(*creation_control("create", w, h)), r"screen: character created",
                              30, 3, game)
        log("created a character with a typed name")

        # No stay of this road moved the status window: it is saved where it was loaded.
        leave_to_login_and_quit(window, session, game, w, h, status_at="0, 0")
    finally:
        stop(game, 30)
        stop(realm, 10)
    played_report(game, session, report_path, SERVICES_REPORT_CHECKS)


def interface_settings(work, values):
    """Puts the values into the [INTERFACE] table of the game's player settings (the file the
    game made at its start, or a new one where it makes it), each in place of its old value; the
    game reads them from the file when it asks."""
    settings = os.path.join(work, "xdg_data_home", "Quillmere", "game.toml")
    for root, _, files in os.walk(work):
        if "game.toml" in files:
            settings = os.path.join(root, "game.toml")
            break
    os.makedirs(os.path.dirname(settings), exist_ok=True)
    lines = open(settings).read().splitlines() if os.path.exists(settings) else []
    lines = [line for line in lines if line.split("=", 1)[0].strip() not in values]
    if "[INTERFACE]" not in lines:
        lines += ["", "[INTERFACE]"]
    at = lines.index("[INTERFACE]") + 1
    lines[at:at] = [f"{name} = '{value}'" for name, value in values.items()]
    with open(settings, "w") as f:
        f.write("\n".join(lines) + "\n")


def launcher_play(args, work):
    """The launcher's part: the real LumarisLauncher against the test site, its native sign-in
    fields typed into, the two-factor code step, and Play: the site answers with a one-time code
    for the game, which the launcher starts in its own folder in the auto-login form, and the
    game signs in with that code at the test realm (into the world of the character the page
    chose, left again by Escape's countdown) and ends by Exit. The site's
    request log (one line a request) says what the launcher asked for; the game's session log
    says how it was started and what it did."""
    folder = os.path.join(work, "lumaris")
    # The launcher's game folder is its own folder when it runs from a folder of its own; it
    # finds the game there by its own name.
    prepare_folder(args, folder, args.address, ostrel=True)
    # This machine has no graphics card, and the game draws on the software adapter only when
    # told (--warp), as every other start in this suite tells it: the `game` the launcher finds
    # is a starter that puts --warp before the launcher's own arguments.
    os.rename(os.path.join(folder, "game"), os.path.join(folder, "korvan-game"))
    with open(os.path.join(folder, "game"), "w") as f:
        f.write('#!/bin/sh\nexec "$(dirname "$0")/korvan-game" --warp "$@"\n')
    os.chmod(os.path.join(folder, "game"), 0o755)
    shutil.copy(args.launcher, os.path.join(folder, "LumarisLauncher"))
    # The site lists each one-time code it hands out where the test realm takes it.
    codes = os.path.join(work, "game-codes.txt")
    realm = start_realm(args.realm, args.address, work, output="realm-launcher.out", extra=("--one-time-codes", codes))
    site_out = child_output(os.path.join(work, "site.out"))
    # The site's patch list names the folder's files as they are now (the build carries the
    # list's key: LUMARIS_PATCH_LIST_KEYS).
    # It ends itself after its lifetime should the suite die without stopping it: as long as
    # the road's own time limit, not a set two minutes a loaded machine's road outlasts.
    site = subprocess.Popen([args.test_site, "--lifetime", str(int(bounded(600) * 1000)), "--request-log",
                             "--game-codes", codes,
                             "--user", f"{ACCOUNT}:{PASSWORD}:{TWO_FACTOR_CODE}", "--patch-folder", folder],
                            stdout=site_out, stderr=subprocess.STDOUT)
    requests = SiteLog(site_out, site)
    launcher = game_pid = window = None
    try:
        url = requests.wait(r"^site (\S+)", 20).split()[1]
        # A file the list names, changed since: the launcher's update check must put the listed
        # bytes back before Play (here the realm's address, without which the game cannot sign in).
        listed_settings = os.path.join(folder, "client.toml")
        with open(listed_settings, "rb") as f:
            listed_bytes = f.read()
        with open(listed_settings, "wb") as f:
            f.write(b'[Network]\nLoginAddress = "127.0.0.1"\n# changed after the release\n')
        environment = dict(os.environ)
        for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"):
            environment[name] = os.path.join(work, "launcher-" + name.lower())
            os.makedirs(environment[name], mode=0o700, exist_ok=True)
        launcher = subprocess.Popen([os.path.join(folder, "LumarisLauncher"), f"--site={url}"],
                                    cwd=folder, env=environment,
                                    stdout=open(os.path.join(work, "launcher.out"), "w"),
                                    stderr=subprocess.STDOUT)
        window = LauncherWindow(launcher)
        w, h = window.width, window.height
        log(f"launcher window {window.id}: {w} x {h}")

        # The sign-in opens with the focus in the username field.
        requests.wait(r"^request GET /api/launcher/feed", 30, launcher)
        window.wait_pixels("the username field's focus ring", w - 220, 212, lambda p: p[1] > 150 and p[2] > 130)
        # A key sent while the window is still taking the keyboard can be lost: the pointer
        # puts the keyboard in each field, as a player's would.
        xdo("windowfocus", "--sync", window.id)
        window.click(w - 220, 232)
        window.type(ACCOUNT)
        window.click(w - 220, 308)
        # The password goes in once its field has the keyboard: the page rings it when the
        # launcher reports the focus there.
        window.wait_pixels("the password field's focus ring", w - 220, 288, lambda p: p[1] > 150 and p[2] > 130)
        window.type(PASSWORD)
        window.key("Return")
        requests.wait(r"^request POST /api/launcher/login$", 20, launcher)
        # The site asks for the code: the code step shows its Verify code button where the
        # password step has its links.
        window.wait_pixels("the Verify code button", w - 380, 452, is_gold)
        window.click(w - 220, 300)  # the authentication code field
        window.type(TWO_FACTOR_CODE)
        window.key("Return")
        requests.wait(r"^request POST /api/launcher/login/two-factor$", 20, launcher)
        requests.wait(r"^request GET /api/launcher/me$", 20, launcher)
        requests.wait(r"^request GET /api/launcher/roster$", 20, launcher)
        log("signed in at the launcher with the password and the two-factor code")

        # Play, once the play bar says the client is ready (its bar full and green). The line
        # under the bar that tells what the check downloaded moves the bar up a little, so the
        # bar is looked for along a short column.
        deadline = time.monotonic() + bounded(30)
        while True:
            column = [row[0] for row in window_pixels(window.id, w // 2, h - 60, 1, 30)]
            if any(p[1] > 170 and p[1] > p[0] + 40 for p in column):
                break
            if launcher.poll() is not None or time.monotonic() > deadline:
                raise Failure(f"the play bar's ready bar did not show within 30 s (column {column[::6]} at x {w // 2})")
            time.sleep(0.05)
        window.wait_pixels("the Play button", w - 250, h - 48, is_gold)
        # The update check read the signed list and fetched the changed file alone; the folder
        # holds the listed bytes again, and the launcher's record of the installed files.
        requests.wait(r"^request GET /launcher/manifest\.sig$", 5, launcher)
        requests.wait(r"^request GET /launcher/files/client\.toml$", 5, launcher)
        with open(listed_settings, "rb") as f:
            if f.read() != listed_bytes:
                raise Failure("the update check left client.toml as it was changed")
        with open(os.path.join(folder, "launcher-installed.txt"), encoding="utf-8", errors="replace") as f:
            installed = f.read()
        if "client.toml" not in installed or "game.ini" not in installed:
            raise Failure(f"the installed list does not name the folder's files:\n{installed[:2000]}")
        log("the update check put the listed client.toml back and recorded the installed files")
        window.click(w - 145, h - 56)
        requests.wait(r"^request POST /api/launcher/play$", 20, launcher)
        log("Play asked the site for the game's sign-in")

        session = SessionLog(folder)
        started = session.wait(r"(?m)startup: game SHA-256 .*; command line .*/korvan-game --warp --auto-login \S+\r?$", 30,
                               launcher)
        game_pid = int(re.search(r"\[(\d+)\]", started).group(1))
        log("the launcher started the game: " + started.split("command line ", 1)[1])
        # The game signs in at the test realm with the site's one-time code: with the page's
        # character chosen it enters the world, else it shows its character screen.
        reached = session.wait(r"screen: enter world|auto-login done: character selection reached|RunClient end: .*",
                               60, launcher)
        if "RunClient end" in reached:
            raise Failure(f"the launcher's game ended: {reached}\n{session.tail()}")
        log(f"the game signed in with the site's one-time code: {reached.split('] ', 1)[1]}")
        game = GameWindowOf(launcher)
        if "enter world" in reached:
            # In the newer look the map's own loading picture takes the loading screen.
            shown = session.wait(r"screen: map loading picture .* shown|screen: map loading picture not shown.*", 30,
                                 launcher)
            if "not shown" in shown:
                raise Failure(f"the map's loading picture was refused: {shown}")
            log(shown.split("] ", 1)[1])
            # Drawn over the whole window under the loading texts' dark box: the demo's
            # picture, its gold title across the upper middle, not a plain rectangle.
            w, h = game.width, game.height
            contrast, loading = 0, False
            while not loading or contrast < 60:
                strip = window_pixels(game.id, w // 4, h * 42 // 100, w // 2, 1)[0]
                luminance = [(r * 3 + g * 6 + b) // 10 for r, g, b in strip]
                contrast = max(luminance) - min(luminance)
                box = window_pixels(game.id, w // 2 - 240, h - h // 12 - 70, 8, 1)[0]
                loading = all((r * 3 + g * 6 + b) // 10 < lifted(30) for r, g, b in box)
                session.refresh()
                if "screen: world entered" in session.text[session.seen:]:
                    raise Failure(f"the map's loading picture was not seen while the world loaded (contrast {contrast})")
            log(f"the map's loading picture showed (contrast {contrast} across the title)")
            if args.pictures:
                grab_window(game.id, os.path.join(args.pictures, "launcher-loading.png"))
            session.wait(r"screen: world entered", 60, launcher)
            leave_world(game, session, launcher)
        # Exit on the character screen ends the game, and the launcher sees it end.
        game.click(*ostrel_button(7, game.width, game.height))
        session.wait(r"quit requested: character screen Exit", 10, launcher)
        session.wait(r"process exit", 20, launcher)
        game_pid = None
        log("Exit ended the launcher's game")
    except Failure as error:
        # What the launcher showed and said when the step failed, beside the site's request log.
        if window is not None and launcher.poll() is None:
            grab_window(window.id, os.path.join(work, "launcher-failed.png"))
        with open(os.path.join(work, "launcher.out"), encoding="utf-8", errors="replace") as f:
            said = f.read()[-3000:]
        raise Failure(f"{error}\nthe launcher's output:\n{said}") from error
    finally:
        if game_pid is not None:
            try:
                os.kill(game_pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        if launcher is not None:
            stop(launcher, 20)
        stop(site, 10)
        stop(realm, 10)


TWO_FACTOR_CODE = "246810"


def is_gold(pixel):
    r, g, b = pixel
    return r > 170 and 130 < g < 200 and b < 130


def find_window(name, seconds, process=None):
    deadline = time.monotonic() + bounded(seconds)
    while True:
        ids = visible_windows(name)
        if ids:
            return ids[0]
        if process is not None and process.poll() is not None:
            raise Failure(f"{process.args[0]} ended (exit {process.returncode}) before its window /{name}/ showed")
        if time.monotonic() > deadline:
            raise Failure(f"no window /{name}/ within {seconds} s")
        time.sleep(0.1)


class SiteLog:
    """The test site's output: its address, then one line a request as it arrives."""

    def __init__(self, out, process):
        self.out = out
        self.process = process
        self.seen = 0

    def wait(self, pattern, seconds, other=None):
        regex = re.compile(pattern, re.M)
        deadline = time.monotonic() + bounded(seconds)
        while True:
            self.out.flush()
            self.out.seek(0)
            text = self.out.read()
            match = regex.search(text, self.seen)
            if match:
                end = text.find("\n", match.end())
                self.seen = len(text) if end < 0 else end + 1
                return match.group(0)
            for process in (self.process, other):
                if process is not None and process.poll() is not None:
                    raise Failure(f"{process.args[0]} ended (exit {process.returncode}) before /{pattern}/\n"
                                  f"{text[-2000:]}")
            if time.monotonic() > deadline:
                raise Failure(f"the site saw no /{pattern}/ within {seconds} s:\n{text[-2000:]}")
            time.sleep(0.05)


class GameWindowOf(Window):
    """The window of a game that another program started (the launcher's Play)."""

    def __init__(self, starter):
        self.process = starter
        self.adopt(find_window("^Korvan$", 60))


class LauncherWindow(Window):
    def __init__(self, process):
        self.process = process
        self.adopt(find_window("^Lumaris$", 60, process))

    def wait_pixels(self, what, x, y, good, seconds=30):
        """Until the window's pixel at (x, y) is as good() says: the page drawn as expected."""
        deadline = time.monotonic() + bounded(seconds)
        while True:
            pixel = window_pixels(self.id, x, y, 1, 1)[0][0]
            if good(pixel):
                return
            if self.process.poll() is not None:
                raise Failure(f"the launcher ended (exit {self.process.returncode}) before {what} showed")
            if time.monotonic() > deadline:
                raise Failure(f"{what} did not show within {seconds} s (pixel {pixel} at {x}, {y})")
            time.sleep(0.05)


def start_display(screen="1408x900x24"):
    """A private X server on a display number it picks itself (-displayfd), so that runs side by
    side never share or race for one.

    It never resets (-noreset). An X server resets when its last client leaves, and a client
    that connects while it does is let in but never served: its connection setup waits for
    ever. Before the program under test has its own connection, every xdotool that looks for
    its window is such a last client, so the program's own connection raced those resets and
    now and then hung (a launcher or game window that never showed)."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen,
                               "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    # The server names its display once it has compiled its keymap (a child program of its own).
    # A machine that stalls every program for a while (20 s and more beside other work) stalls
    # the suite too: the time the suite's own short looks overslept is the machine's, not the
    # server's, and moves the bound on.
    deadline = time.monotonic() + 20
    stalled = 0.0
    while not number.endswith(b"\n"):
        looked = time.monotonic()
        ready, _, _ = select.select([read_end], [], [], 0.1)
        stalled += max(0.0, time.monotonic() - looked - 0.5)
        if not ready:
            if time.monotonic() > deadline + stalled:
                server.kill()
                raise Failure(f"Xvfb did not report its display within 20 s (and {stalled:.0f} s the machine stalled)")
            continue
        chunk = os.read(read_end, 16)
        if not chunk:
            raise Failure(f"Xvfb ended (exit {server.wait()}) before reporting its display")
        number += chunk
    os.close(read_end)
    display = ":" + number.decode().strip()
    # The server names its display once it listens; a client is let in once it has set up its
    # screen. The road's programs start only once a connection of the suite's own was let in.
    import ctypes
    import ctypes.util

    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    while True:
        connection = x11.XOpenDisplay(display.encode())
        if connection:
            x11.XCloseDisplay(connection)
            break
        if server.poll() is not None or time.monotonic() > deadline + 20:
            server.kill()
            raise Failure(f"Xvfb on {display} let no client in (exit {server.poll()})")
        time.sleep(0.1)
    os.environ["DISPLAY"] = display
    return server


def hud_road(args, work):
    hud_first_stay(args, work)
    hud_restart(args, work)


def launcher_road(args, work):
    if not (args.launcher and args.test_site):
        raise Failure("the launcher road needs --launcher and --test-site")
    launcher_play(args, work)


def front_road(args, work):
    import play_front_end

    play_front_end.road(args, work)


def world_road(args, work):
    import play_world_faults

    play_world_faults.road(args, work)


def windows_road(args, work):
    import play_windows

    play_windows.road(args, work)


# The roads, each from a fresh game folder, realm and display of its own: none needs another's
# leftovers, so ctest runs them side by side (one test each, --road NAME).
ROADS = {
    "play": play,
    "services": services,
    "hud": hud_road,
    "union": union_road,
    "boxes": character_boxes,
    "launcher": launcher_road,
    "front": front_road,
    "world": world_road,
    "windows": windows_road,
}


def run_road(name, args):
    """One road in a work folder and (with --own-display) on an X server of its own, its realm on
    an address of its own; the work folder, or None when the road failed (kept, and named)."""
    work = tempfile.mkdtemp(prefix=f"korvan-play-{name}-")
    server = None
    started = time.monotonic()
    try:
        args.address = free_login_address(ROAD_ADDRESS_BLOCKS[name])
        if args.own_display:
            server = start_display(ROAD_SCREENS.get(name, "1408x900x24"))
        log(f"road {name}: work folder {work}, realm at {args.address}, display {os.environ.get('DISPLAY')}")
        ROADS[name](args, work)
    except (Failure, subprocess.TimeoutExpired) as error:
        print(f"FAILED: road {name} after {time.monotonic() - started:.1f} s: {error}", file=sys.stderr)
        print(f"work folder: {work}", file=sys.stderr)
        return None
    finally:
        if server is not None:
            server.terminate()
            server.wait(timeout=20)
        while RESERVED_ADDRESSES:
            RESERVED_ADDRESSES.pop().close()
    log(f"road {name}: played in {time.monotonic() - started:.1f} s")
    log_pauses(name)
    return work


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--realm", required=True)
    parser.add_argument("--demo-folder", required=True)
    parser.add_argument("--launcher", help="LumarisLauncher, for the launcher's road")
    parser.add_argument("--test-site", help="lumaris-test-site, the site the launcher signs in at")
    parser.add_argument("--road", action="append", choices=sorted(ROADS),
                        help="the road to play (again for more); all of them by default, one after another")
    parser.add_argument("--keep", action="store_true", help="keep the work folders")
    parser.add_argument("--pictures", help="a folder for pictures of the window along the road")
    parser.add_argument("--own-display", action="store_true",
                        help="run each road on a private Xvfb rather than on DISPLAY")
    parser.add_argument("--slowness", type=float, default=1.0,
                        help="how many times slower than an optimized build this build's programs run "
                             "(a sanitized build's); every wait's bound is stretched by it")
    args = parser.parse_args()
    global SLOWNESS
    SLOWNESS = max(1.0, args.slowness)
    if args.pictures:
        os.makedirs(args.pictures, exist_ok=True)
    if shutil.which("xdotool") is None or (args.own_display and shutil.which("Xvfb") is None) or \
            (not args.own_display and not os.environ.get("DISPLAY")):
        print("needs xdotool and an X display (or Xvfb with --own-display)", file=sys.stderr)
        return 77
    roads = args.road or [name for name in ROADS if name != "launcher" or (args.launcher and args.test_site)]
    started = time.monotonic()
    for name in roads:
        work = run_road(name, args)
        if work is None:
            return 1
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    log(f"played {', '.join(roads)} in {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    # The roads kept in files of their own import this file as play_suite: one module, one state.
    sys.modules["play_suite"] = sys.modules[__name__]
    sys.exit(main())
