"""The sound steps of the play suite, called from the world road (play_world_faults.py): the
game runs with the recording sink (KORVAN_AUDIO_OUTPUT=record), which plays nothing aloud and
writes every sound the audio engine starts to the session log as "audio: played <role> <file>".
The steps match what the realm's scene does with what the engine was asked to play for it:

- the character screen's selection music and the map's ambient loop;
- the cast of spell 29: its ready cue (effect cue sound 33, interface slot 73);
- a skill's attack voice (effect cue sound 38, slot 78) as the realm's skill frames come;
- a dying creature's death cry through its model's sound group;
- the rain's loop;
- a thrown javelin that lands: its hit sound;
- a monster's blow on the character: the monster hit sound, its hit effect and its chat line.

Each sound is looked for beside the line of the event that played it.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(__file__))
import play_suite as ps  # noqa: E402

log = ps.log
Failure = ps.Failure

PLAYED = r"audio: played "


def start_game(folder, work, report_path):
    """The game as ps.start_game starts it, with the recording sink asked in its environment
    alone (the suite's other roads run on the machine's own output)."""
    before = os.environ.get("KORVAN_AUDIO_OUTPUT")
    os.environ["KORVAN_AUDIO_OUTPUT"] = "record"
    try:
        return ps.start_game(folder, work, report_path)
    finally:
        if before is None:
            del os.environ["KORVAN_AUDIO_OUTPUT"]
        else:
            os.environ["KORVAN_AUDIO_OUTPUT"] = before


def heard_with(session, game, event, role, name, seconds=20):
    """The event's session-log line, and the sound the engine started for it in the same frame:
    a few lines before the event's (a sound played as the event is applied) or after it (one
    played once the frame's effects have moved)."""
    line = session.wait(event, seconds, game, start=0)
    at = session.text.find(line)
    sound = re.compile(PLAYED + role + r" " + name + r"(?:\n|$)")
    before = session.text[:at].splitlines()[-8:]
    heard = [b for b in before if sound.search(b + "\n")]
    if not heard:
        after = session.wait(PLAYED + role + r" " + name + r"\r?\n", 10, game, start=at)
        between = session.text[at:session.text.find(after, at)].count("\n")
        if between > 12:
            raise Failure(f"/{event}/ came without the sound /{role} {name}/ in its frame: the first such "
                          f"sound came {between} lines later")
        heard = [after]
    log(f"{line.strip()}\n  {heard[-1].strip()}")


def steps(window, session, game):
    # The sounds are looked for from the start of the log; the road's later steps go on from
    # where it had got to.
    reached = session.seen
    # What the character screen and the world's entry started.
    heard_with(session, game, r"Selection music started: BGM_select0[12]\.wav", r"music", r"BGM_select0[12]\.wav")
    heard_with(session, game, r"Ambient loop started: amb_revav\.wav", r"ambient", r"amb_revav\.wav")
    # The spell's cast sounds its ready cue (effect cue sound 33) from slot 73.
    heard_with(session, game, r"world: cast 0510 skill 29 level 1 by \d+: ready cue 33", r"interface 73",
               r"ch_maready01\.wav")
    # The realm's skill on the character sounds the skill's attack voice (cue sound 38, slot 78).
    heard_with(session, game, r"world: skill 0511 skill 1 level 1 from \d+ on \d+: [1-9]\d* effect cues, [1-9]\d* sound cues",
               r"interface 78", r"ch_buattack01\.wav")
    # A dying creature cries through its model's sound group.
    heard_with(session, game, r"world: monster sound cue [0-9A-F]{8} mob_die001\.wav at", r"group [0-9A-F]{8}",
               r"mob_die001\.wav")
    # The rain's loop on the queued ambient voice.
    heard_with(session, game, r"world: rain loop started", r"queued ambient", r"Rain\.wav")
    # The realm's hunter throws its javelin at a monster: where it lands, the javelin's hit sound
    # (damage sounds 13 to 15, slots 102 to 104).
    heard_with(session, game, r"effects: missile hit \d+ result 0", r"interface 10[234]", r"ch_hit_javelin00[123]\.wav",
               seconds=30)
    # The realm's monster 7005 strikes the character (blows of no damage): each lands with the
    # monster's swing, sounds its hit (sounds 13 and 14 through their groups) and shows it in
    # front of the character; the chat tells it under the monster's name.
    # The sound plays as the combat step lands the blow, the effect a little later in the same
    # frame, after the frame's other combat lines.
    blow = session.wait(r"effects: blow effect 1 kind 0 from monster 7005 at [-\d. ]+: [1-9]\d* shown", 40, game,
                        start=0)
    before = session.text[:session.text.find(blow)].splitlines()[-40:]
    heard = [b for b in before if re.search(PLAYED + r"group 000[DE]0010 mob_hit00[12]\.wav\b", b)]
    if not heard:
        raise Failure(f"/{blow.strip()}/ came without the monster hit sound in its frame")
    log(f"{blow.strip()}\n  {heard[-1].strip()}")
    log(session.wait(r"chat: \[16\] \S.* hits you for 0\.", 10, game, start=0))
    session.refresh()
    unnamed = [line for line in session.text.splitlines() if PLAYED in line and "(unnamed)" in line]
    if unnamed:
        raise Failure(f"{len(unnamed)} sounds played without their file, the first: {unnamed[0]}")
    log(f"the recording sink wrote {session.text.count(PLAYED)} sounds played")
    session.seen = max(session.seen, reached)
