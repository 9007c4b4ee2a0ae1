"""Skill uses the world road plays (play_world_faults.py calls `steps`): a spell on a monster
beyond its reach walks the character up to the monster first, and the spell leaves only once
the monster is within reach; the realm records it on that monster. A monster's skill on the
character makes it flinch and lose the skill's value. A skill laid on the ground
waits for the click on the ground and goes out on that point. A pushed character's bar keys are
refused. A duel agreed on the spot shows its marker, and its end takes the effect bound to it.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(__file__))
import play_suite as ps  # noqa: E402

Failure = ps.Failure
log = ps.log


def duel_match_steps(session, game, begin):
    """The duel match the realm announces at world entry (--world-duel-match): its Guild.EFT
    marker at the match's point, its music while the count runs (before the fight begins), the
    result ending it with the marker cleared. The match runs beside the road's other steps; the
    lines are looked for from `begin` and the session's place is kept."""
    seen = session.seen
    try:
        log(session.wait(r"duel: Guild\.EFT marker at -?[\d.]+,-?[\d.]+", 20, game, start=begin))
        started = session.text.find("duel: match against", begin)
        if started < 0:
            raise Failure("the duel match placed its marker but never started")
        ended = session.wait(r"duel: match ended", 20, game, start=begin)
        fight = session.text.find("duel: fight begins", begin)
        music = session.text.find("duel: music bgm_vs.wav started", started)
        if music < 0 or fight < 0 or music > fight:
            raise Failure(f"the duel match's music did not start during its count (music at {music}, fight at {fight})")
        log("the duel match's music started during its count")
        log(ended)
        log(session.wait(r"duel: marker cleared", 10, game, start=session.text.find(ended, begin)))
    finally:
        session.seen = max(session.seen, seen)


def far_monster_steps(window, session, game, work):
    """The monsters' target key (F) chooses the nearest monster (well beyond the bare reach of
    Demo Bolt, key 2); the bolt walks there first, then goes out as 0x0517 on that monster."""
    line = session.after_presses(lambda: window.key("f"), r"world: target chosen by target key 2, kind 1 id \d+", 10,
                                 3, game, pause=1.0)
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


def ground_skill_steps(window, session, game, work):
    """Demo Quake (key 8) is laid on the ground: its key only arms it, and the next click on the
    ground sends it (0x0517) on the clicked point, which the realm records."""
    w, h = window.width, window.height
    # Ground below the character, clear of the bars; other spots when a window took the click.
    spots = [(w // 2, h * 2 // 3), (w // 2 - 120, h * 3 // 5), (w // 2 + 120, h * 3 // 5)]
    for attempt in range(3):
        log(session.after_toggle(lambda: window.key("8"), r"skills: quick slot 8 ground skill 53 slot 4 armed",
                                 5, 6, game))
        tried = iter(spots)

        def click(tried=tried):
            window.click(*next(tried))

        placed = session.after_presses(
            click, r"skills: ground skill 53 slot 4 (placed|held back) at -?[\d.]+ -?[\d.]+ \(ground (\d+)\)",
            5, len(spots), game, pause=0.5)
        log(placed)
        if "placed" in placed:
            break
        if attempt == 2:
            raise Failure(f"the ground skill was held back three times: {placed}")
        # Within a second of the bolt the request throttle drops the point: the key arms it anew
        # once the game tells that the second has passed.
        log(session.wait(r"skills: the send gate lets skill requests pass again", 5, game))
    ground = re.search(r"\(ground (\d+)\)", placed).group(1)
    log(ps.realm_event(os.path.join(work, "realm.out"), rf"skill-use 0517 slot 4 target {ground}\b", 10))


def control_effect_steps(window, session, game, work):
    """Said "shove me", the realm shoves the character (Demo Shove, a push of 3 s): while it is
    pushed, a bar key is refused with message 487 and asks the realm nothing."""
    mark = say(window, session, game, work, "shove me")
    log(session.wait(r"world: forced movement pushed", 10, game, start=mark))
    session.refresh()
    pressed = len(session.text)
    window.key("1")
    used = session.wait(r"skills: quick slot 1 (refused under a control effect|skill 2 .*)", 5, game, start=pressed)
    if "refused under a control effect" not in used:
        raise Failure(f"a bar key while pushed was not refused: {used}")
    log(used)


def say(window, session, game, work, words):
    """Types a chat line and waits until the realm has it; answers where the log stood before."""
    session.refresh()
    mark = len(session.text)
    window.key("Return")
    session.wait(r"chat: input opened", 10, game, start=mark)
    window.type(words)
    window.key("Return")
    log(ps.realm_event(os.path.join(work, "realm.out"), rf"chat F101 {words}", 10))
    return mark


def duel_steps(window, session, game, work):
    """Said "duel me", the realm calls the character onto the duel ground (open ground clear of the
    scene's figures), agrees a duel there and puts Demo Vow, a skill bound to the duel, on the
    character; the duel's marker stands at its centre. The
    opponent, two units away, is chosen by a click and its menu opens on a right click (within
    reach, of the own side); Escape closes it, and its Inspect asks for the opponent's card and
    names the opponent in the card's text panel. Said "duel over", the realm ends the duel: its marker goes and the
    effect bound to it ends with it."""
    # Once the shove has ended (it would carry the character on from the duel ground).
    log(session.wait(r"world: forced movement ended at", 10, game, start=0))
    mark = say(window, session, game, work, "duel me")
    duel_start = mark
    log(session.wait(r"world: placed on this map at 140\.0 [\d.]+ 334\.0", 10, game, start=mark))
    log(session.wait(r"duel: Duel\.EFT marker at -?[\d.]+,-?[\d.]+", 10, game, start=mark))
    line = session.wait(r"world: player 9030 stands beside the character at -?\d+,-?\d+ on the screen", 10, game,
                        start=mark)
    log(line)
    x, y = (int(v) for v in re.search(r" at (-?\d+),(-?\d+) on", line).groups())
    log(session.after_presses(lambda: window.click(x, y), r"world: target chosen, kind 0 id 9030", 5, 3, game,
                              pause=0.5))
    def open_menu(at_x):
        line = session.after_presses(lambda: window.click(at_x, y, button=3),
                                     r"player menu: opened on character 9030 \(\d+ entries: [\d ]+\)", 5, 3, game,
                                     pause=0.5)
        log(line)
        return re.search(r"entries: ([\d ]+)\)", line).group(1).split()

    open_menu(x)
    window.key("Escape")
    log(session.wait(r"player menu: closed by its key", 10, game, start=mark))
    # Inspect (entry 9): the opponent stands within three units, so the card is asked for and its
    # text panel names the character. The menu opens again on a right click three pixels aside:
    # two right presses within half a second and two pixels of each other are a double click,
    # which turns the camera instead. Entry i lies 15 pixels a row below the menu's top, which is
    # ten pixels above and left of the click.
    x += 3
    entries = open_menu(x)
    if "9" not in entries:
        raise Failure(f"the opponent's menu offers no Inspect: {entries}")
    # No second duel is offered while this one runs.
    if "6" in entries:
        raise Failure(f"the opponent's menu offers a duel during the duel: {entries}")
    row = entries.index("9")
    window.click(x + 35, y + 15 * row + 7)
    log(session.wait(r"player menu: entry 9 chosen for character 9030 \(request sent\)", 10, game, start=mark))
    log(session.wait(r"inspect: player card text for character 9030 \(\d+ rows\)", 10, game, start=mark))
    # The duel's music starts when its five-second countdown ends: the duel is ended only after it.
    log(session.wait(r"duel: music bgm_vs\.wav started", 15, game, start=duel_start))
    mark = say(window, session, game, work, "duel over")
    log(session.wait(r"duel: marker cleared", 10, game, start=mark))
    log(session.wait(r"skills: 1 effects ended by the duel's end", 10, game, start=mark))
    # The duel's music (the demo folder's bgm_vs.wav) plays on the battle-music voice; the
    # battle-music decision waits while the duel lasts, so it starts once.
    starts = session.text.count("duel: music bgm_vs.wav started", duel_start)
    if starts != 1:
        raise Failure(f"the duel's music started {starts} times in one duel")
    log("the duel's music started once")


def monster_skill_steps(session, game):
    """The realm's monster skill on the character (0x060B, with the world's first frames): the
    lines that tell it and its number, then what it does: the character flinches and loses the
    value, and the monster swings its skill's attack clip."""
    reached = session.seen
    log(session.wait(r"skills: monster 7001 skill 1 on \d+: 2 lines, 1 numbers", 10, game, start=0))
    log(session.wait(r"skills: monster 7001 skill 1 on \d+: reaction values motion 2", 10, game, start=0))
    session.seen = max(session.seen, reached)


def steps(window, session, game, work):
    monster_skill_steps(session, game)
    far_monster_steps(window, session, game, work)
    ground_skill_steps(window, session, game, work)
    control_effect_steps(window, session, game, work)
    duel_steps(window, session, game, work)
