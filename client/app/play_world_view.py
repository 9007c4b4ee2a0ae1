"""The world road's view steps: the stored view distance reaches the world view's far plane, the
stored glow level reaches the world frames and the world's time of day follows the server's clock
(all said by the session log)."""

import re

import play_suite as ps


def view_steps(session, game, range_level=1, glow_level=2):
    # The test folder's options leave VIDEO RANGE at its default (MIDDLE, level 1) and
    # GLOW_LEVEL at 2; the world drawn the original way keeps scale 1.
    line = session.wait(r"world view: view distance level \d at scale [\d.]+, far plane \d+, "
                        r"(field|dungeon with sky|dungeon)", 60, game, start=0)
    found = re.search(r"level (\d) at scale ([\d.]+), far plane (\d+)", line)
    level, scale, far = int(found.group(1)), float(found.group(2)), int(found.group(3))
    if level != range_level:
        raise ps.Failure(f"the world view took view distance level {level}, not {range_level}: {line}")
    expected = (200, 300, 400)[level] * scale
    if abs(far - expected) > 0.5:
        raise ps.Failure(f"the far plane {far} is not level {level}'s {expected:.0f}: {line}")
    ps.log(f"the view distance option set the far plane: {line.strip()}")
    line = session.wait(r"glow: world frames glow at level \d", 60, game, start=0)
    if f"level {glow_level}" not in line:
        raise ps.Failure(f"the world frames glow other than GLOW_LEVEL {glow_level}: {line}")
    ps.log(f"GLOW_LEVEL reaches the world frames: {line.strip()}")
    # The world's time of day is the clock moved by the server's offset (the realm's clock is this
    # machine's, so the offset is a second or so when it is told at all).
    line = session.wait(r"world view: time of day \d\d:\d\d", 60, game, start=0)
    stamp = re.match(r"(\d\d):(\d\d):", line)
    shown = re.search(r"time of day (\d\d):(\d\d)", line)
    offset = 0
    told = re.search(r"world: server clock offset (-?\d+) s", session.text)
    if told:
        offset = int(told.group(1))
    expected = (int(stamp.group(1)) * 60 + int(stamp.group(2)) + round(offset / 60)) % 1440
    minute = int(shown.group(1)) * 60 + int(shown.group(2))
    if min((minute - expected) % 1440, (expected - minute) % 1440) > 1:
        raise ps.Failure(f"the world's time of day is not the server's clock (offset {offset} s): {line}")
    ps.log(f"the world's time of day follows the server's clock: {line.strip()}")
