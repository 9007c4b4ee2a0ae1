"""Steps of the application's own rules met on the roads (play_front_end.py and play_world_faults.py
call them): the renderer settings that Alt+Space offers on the character screen (the window menu's
entry), and the log line of a world left for the character screen."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(__file__))
import play_suite as ps  # noqa: E402


def renderer_page_by_alt_space(args, work, start):
    """On the character screen of the older look Alt+Space picks the window menu's renderer entry:
    the options window opens on its renderer page, drawn over the roster, and Escape closes it."""
    realm, game, session, window = start(args, work, "renderer", ["0:101:Aria:0:2:7"], [])
    try:
        session.refresh()
        mark = len(session.text)
        window.key("alt+space")
        ps.log(session.wait(r"window menu: the renderer settings entry is enabled", 10, game, start=mark))
        ps.log(session.wait(r"options: the window menu's renderer settings opened", 10, game, start=mark))
        # VSync is on, so "Allow tearing" is drawn dimmed.
        ps.log(session.wait(r"options: window drawn \(D3D12 renderer\) at -?\d+,-?\d+; "
                            r"dimmed: Allow tearing \(VSync off\)", 10, game, start=mark))
        session.refresh()
        mark = len(session.text)
        window.key("Escape")
        ps.log(session.wait(r"options: window closed by Escape", 10, game, start=mark))
        ps.log("Alt+Space opened the renderer page over the older roster")
    finally:
        ps.stop(game, 30)
        ps.stop(realm, 10)


def world_steps(session, game, start):
    """What a world entered and left again shows (start: the log's length before the entry): the
    sheets of pet sizes and item add options written into the shared definitions, the dungeon
    minimap list read with the world's artwork, the character screen renderer's occlusion
    statistics collected as the world's renderer took its place, the frame heartbeat's stage
    times, and the log line of the world left for the character screen, with the world's error (none here) and the last opcodes sent
    and received, and the heads-up windows' places saved on the way."""
    session.refresh()
    for table in (r"tables: \d+ pet size rows written into \d+ monster definitions",
                  r"tables: \d+ item add option rows written into \d+ item definitions",
                  r"world artwork: \d+ maps with a dungeon minimap; map \d+ has (one|none)",
                  # The roster's figure drew samples in the queries that prove it on screen.
                  r"renderer statistics: character screen renderer, character [1-9]\d* of \d+ frames visible"):
        if not re.search(table, session.text):
            raise ps.Failure(f"no line /{table}/ since the game started\n" + session.tail())
    # The world's frame heartbeat names the stage times of the frame before it, the renderer's
    # own among them (a frame is never recorded in no time at all).
    stages = re.findall(r"heartbeat frame fps \S+ last ([\d.]+) ms update [\d.]+ pace [\d.]+ fence [\d.]+ "
                        r"record ([\d.]+) present ([\d.]+)", session.text[start:])
    if not any(float(last) > 0 and float(record) > 0 for last, record, _ in stages):
        raise ps.Failure("no frame heartbeat of the world names the frame's stage times\n" + session.tail())
    ps.log(f"the world's frame heartbeat names the stages: last {stages[-1][0]} ms, record {stages[-1][1]} ms")
    ps.log(session.wait(r"world left for character selection: world error none; sent .+; received .+", 10, game,
                        start=start))
    # The heads-up windows' places are kept as the world is left, not only when the game ends.
    ps.log(session.wait(r"hud: window positions saved: status window at -?\d+, -?\d+", 10, game, start=start))
