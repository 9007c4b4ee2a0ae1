"""Skill uses the world road plays (play_world_faults.py calls `far_monster_steps`): a spell on a
monster beyond its reach walks the character up to the monster first, and the spell leaves
only once the monster is within reach; the realm records it on that monster.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(__file__))
import play_suite as ps  # noqa: E402

Failure = ps.Failure
log = ps.log


def far_monster_steps(window, session, game, work):
    """The target key chooses the nearest monster (well beyond the bare reach of Demo Bolt, key
    2); the bolt walks there first, then goes out as 0x0517 on that monster."""
    line = session.after_presses(lambda: window.key("grave"), r"world: target chosen by tab, kind 1 id \d+", 10, 3,
                                 game, pause=1.0)
    monster = re.search(r" id (\d+)", line).group(1)
    log(line)
    # The bolt may still be cooling down from the entry: its key is only early then.
    used = session.after_presses(
        lambda: window.key("2"),
        rf"skills: quick slot 2 skill 29 (walks to monster {monster} first|slot 2 (sends|held back) 0x0517 on {monster}\b)",
        5, 6, game, pause=1.0)
    if "walks to" not in used:
        raise Failure(f"the bolt left at once for a monster beyond its reach: {used}")
    log(used)
    log(session.wait(rf"world: skill 29 slot 2 on monster {monster} in reach", 60, game))
    log(ps.realm_event(os.path.join(work, "realm.out"), rf"skill-use 0517 slot 2 target {monster}\b", 10))
