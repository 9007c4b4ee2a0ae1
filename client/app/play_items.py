"""The item steps of the play suite's `play` road (play_suite.py), played as the player meets
them: a bag item carried onto a quick-slot bar stays there and is used from it, and a quest
handed in shows its completion on the own character. Each step waits on the game's session log.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(__file__))
import play_suite as ps  # noqa: E402

log = ps.log


def quick_slot_item_steps(window, session, game, bar_x, bar_y):
    """I opens the bag; the potion stack of the first cell carried onto the first bar's seventh
    cell stays there (the carry ends on the bar, no drop is asked), and a click on that cell uses
    the potion: the request goes out and the realm's answer comes back. I closes the bag."""
    session.refresh()
    mark = len(session.text)
    window.key("i")
    drawn = session.wait(r"items: bag window drawn \(bag \d\) at -?\d+,-?\d+", 10, game, start=mark)
    sheet_x, sheet_y = map(int, re.search(r"at (-?\d+),(-?\d+)", drawn).groups())
    if "(bag 1)" not in drawn:
        window.click(sheet_x + 26 + 40, sheet_y + 324 + 13)  # the first bag's tab
    cell_x, cell_y = bar_x + 30 + 40 * 6 + 16, bar_y + 26
    window.drag(sheet_x + 55 + 26, sheet_y + 360 + 26, cell_x, cell_y)
    log(session.wait(r"items: bag item 1 0 put on quick-slot bar 1 cell 7", 10, game, start=mark))
    session.refresh()
    if re.search(r"items: drop of 1 0 asked", session.text[mark:]):
        raise ps.Failure("the potion carried onto the bar also asked to be dropped")
    window.key("i")
    session.wait(r"items: bag window closed", 10, game, start=mark)
    session.refresh()
    mark = len(session.text)
    window.click(cell_x, cell_y)
    log(session.wait(r"items: use request 1 0 \(item \d+/\d+\)", 10, game, start=mark))
    log(session.wait(r"items: used 1 0, count \d+", 10, game, start=mark))
    log("the potion carried from the bag onto the bar was used from it")


def quest_effect_steps(session, game, mark, quest):
    """A quest handed in draws the own character anew and shows the quest-complete effect on it."""
    log(session.wait(rf"npc: quest {quest} completed, its effect queued", 10, game, start=mark))
    log(session.wait(r"effects: owner \d+ effect 12 attached \d+", 10, game, start=mark))
