"""The characters' and models' steps of the play suite, called from the world road
(play_world_faults.py): what the realm's scene shows of the bodies around the character, each
step waiting on the game's session log.

- a slime placed in view sounds its model's appearance (the demo catalog names the sound);
- another player's shoulder companion (the third player carries the night owl) is drawn on its
  shoulder from the cosmetic its appearance names.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import play_suite as ps  # noqa: E402

log = ps.log


def appearance_sound_step(session, game):
    """A monster placed with its model sounds the model's appearance once, as a group cue of
    event 4 of its template."""
    line = session.wait(r"world: monster sound cue [0-9A-F]{4}0004 mob_slime_appear\.wav at [0-9.]+ units",
                        30, game, start=0)
    log(f"a placed slime sounded its appearance: {line.strip()}")


def other_companion_step(session, game):
    """Another player's companion cosmetic brings its model up and draws it on that player."""
    line = session.wait(r"world: companion model 4157 shown", 30, game, start=0)
    if 'nameplate "Night Owl"' not in line:
        raise ps.Failure(f"the companion model did not take its monster's nameplate row: {line.strip()}")
    log(f"the companion model carries its nameplate: {line.strip()}")
    line = session.wait(r"world: companion 4001 drawn on character 9003 \(template 4157\)", 30, game, start=0)
    log(f"another player's shoulder companion is drawn: {line.strip()}")


def steps(window, session, game):
    appearance_sound_step(session, game)
    other_companion_step(session, game)
