"""Steps of the application's own rules met on the front road (play_front_end.py calls them): the
renderer settings that Alt+Space offers on the character screen (the window menu's entry)."""

import os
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
        ps.log(session.wait(r"options: window drawn \(D3D12 renderer\) at -?\d+,-?\d+", 10, game, start=mark))
        session.refresh()
        mark = len(session.text)
        window.key("Escape")
        ps.log(session.wait(r"options: window closed by Escape", 10, game, start=mark))
        ps.log("Alt+Space opened the renderer page over the older roster")
    finally:
        ps.stop(game, 30)
        ps.stop(realm, 10)
