"""The world road's view steps: the stored view distance reaches the world view's far plane and
the stored glow level reaches the world frames (both said by the session log)."""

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
