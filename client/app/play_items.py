"""The item steps of the play suite's `play` road (play_suite.py), played as the player meets
them: a bag item carried onto a quick-slot bar stays there and is used from it, a quest handed
in shows its completion on the own character, walking away from a quest offer ends the talk,
the sword of the second bag is enhanced, linked with a Tessera and emptied again by the Item
Automation, and its bonus stats are rerolled with a Recreation Rune. Each step waits on the game's session log.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(__file__))
import play_suite as ps  # noqa: E402

log = ps.log


def quick_slot_item_steps(window, session, game, bar_x, bar_y):
    """I opens the bag; the potion stack of the first cell carried onto the first bar's seventh
    cell stays there (the carry ends on the bar, no drop is asked) and shows the potion's tooltip
    under the pointer, and a click on that cell uses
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
    # The pointer rests on the cell: it shows the potion's tooltip.
    log(session.wait(r"items: quick-slot cell shows the tooltip of item 1 0", 10, game, start=mark))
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


def walk_away_from_offer_steps(session, game, xdo, npc, quest):
    """W held with a quest offer open carries the character more than 3 units from the NPC: the
    offered quest is not one started by talking, so the talk ends and the window with it, and
    nothing is accepted."""
    session.refresh()
    mark = len(session.text)
    xdo("keydown", "w")
    try:
        log(session.wait(rf"npc: walked away from NPC {npc}", 45, game, start=mark))
    finally:
        xdo("keyup", "w")
    session.wait(r"npc: dialog closed", 10, game, start=mark)
    session.refresh()
    if re.search(rf"quests: accept request for quest {quest}", session.text[mark:]):
        raise ps.Failure(f"walking away from the offer of quest {quest} accepted it")
    log("walking away from the follow-up's offer ended the talk without taking the quest")


def sword_item_window(window, session, game, item_menu, bag_x, bag_y, entry, opened):
    """Shows the second bag, chooses `entry` in its sword's item menu and waits for the line of
    the window it opens: the session's mark before the press and the window's logged corner."""
    session.refresh()
    mark = len(session.text)
    window.click(bag_x + 26 + 80 + 40, bag_y + 324 + 13)  # the second bag's tab
    session.wait(r"items: press at \d+ \d+ in the bag window", 10, game, start=mark)
    item_menu(0, entry, group=2)
    line = session.wait(opened, 10, game, start=mark)
    x, y = map(int, re.search(r"at (-?\d+),(-?\d+)", line).groups())
    return mark, x, y


def enhance_steps(window, session, game, xdo, item_menu, bag_x, bag_y, bag_cell, realm_out):
    """The second bag's sword is enhanced without an NPC: "Enhance" in its item menu opens the
    window left of the bags with the sword in it, right-clicks lay in its Varudez and its stones
    (the stack asks how many), and the Enhance button sends the attempt; the realm's answer
    raises the sword a step and says so in the chat. The close button shuts the window."""
    mark, origin_x, origin_y = sword_item_window(window, session, game, item_menu, bag_x, bag_y, "Enhance",
                                                 r"items: enhance window at -?\d+,-?\d+")
    log(session.wait(r"items: enhance target 2 0, material 25/3", 10, game, start=mark))
    xdo("mousemove", "--window", window.id, *bag_cell(1))
    xdo("click", "3")
    session.wait(r"items: enhance Varudez 2 1", 10, game, start=mark)
    xdo("mousemove", "--window", window.id, *bag_cell(2))
    xdo("click", "3")
    popup = session.wait(r"npc: quantity popup for purpose 5 at \d+,\d+, bound 4", 10, game, start=mark)
    pop_x, pop_y = (int(v) for v in popup.split(" at ", 1)[1].split(",")[:2])
    window.click(pop_x + 50, pop_y + 79)
    session.wait(r"items: enhance material 2 2 x4", 10, game, start=mark)
    window.click(origin_x + 348 + 32, origin_y + 374 + 13)
    log(session.wait(r"items: enhance request for 2 0 \(Varudez 2 1, material 2 2 x4\)", 10, game, start=mark))
    log(ps.realm_event(realm_out, r"^event enhance$", 10))
    log(session.wait(r"items: enhance answer for 2 0: enhanced at step 4", 10, game, start=mark))
    log(session.wait(r"chat: \[18\] Demo Sword is now enhanced to \+4\.", 10, game, start=mark))
    window.click(origin_x + 468 + 11, origin_y + 12 + 11)
    session.wait(r"items: enhance window closed", 10, game, start=mark)
    log("enhanced the sword of the second bag with its Varudez and stones, without an NPC")
    # The Varudez Cube of the same bag, right-clicked, opens in the middle of the window; the two
    # Varudez left, right-clicked, go in, and Combine turns them into one of the next level.
    session.refresh()
    mark = len(session.text)
    xdo("mousemove", "--window", window.id, *bag_cell(8))
    xdo("click", "3")
    placed = session.wait(r"items: varudez cube window at -?\d+,-?\d+", 10, game, start=mark)
    cube_x, cube_y = map(int, re.search(r"at (-?\d+),(-?\d+)", placed).groups())
    session.wait(r"items: varudez cube opened on bag 2 slot 8", 10, game, start=mark)
    xdo("mousemove", "--window", window.id, *bag_cell(1))
    xdo("click", "3")
    log(session.wait(r"items: varudez cube takes 2 1, 2 needed", 10, game, start=mark))
    window.click(cube_x + 266 + 32, cube_y + 208 + 13)
    log(ps.realm_event(realm_out, r"^event varudez-cube 0 1$", 10))
    log(session.wait(r"chat: \[5\] You got Demo Varudez II\.", 10, game, start=mark))
    window.click(bag_x + 26 + 40, bag_y + 324 + 13)
    log("the Varudez Cube made a Varudez of the next level from the two left")


def link_steps(window, session, game, xdo, item_menu, bag_x, bag_y, bag_cell, realm_out):
    """The second bag's sword takes a Tessera without an NPC: "Link Tessera" in its item menu
    opens the Link window with the sword in it, a right-click lays in the Tessera of cell 3, and
    Link asks the realm for the rate; the confirmation's OK links the Tessera into the first
    socket, which the chat reports. Then "Extract All..." opens the Item Automation on the sword,
    whose Start takes the Tessera out again in one run."""
    w, h = window.width, window.height
    mark, origin_x, origin_y = sword_item_window(window, session, game, item_menu, bag_x, bag_y, "Link Tessera",
                                                 r"items: link window at -?\d+,-?\d+")
    log(session.wait(r"items: link target 2 0", 10, game, start=mark))
    xdo("mousemove", "--window", window.id, *bag_cell(3))
    xdo("click", "3")
    log(session.wait(r"items: link Tessera 2 3 for socket 0", 10, game, start=mark))
    window.click(origin_x + 274 + 62, origin_y + 406 + 13)
    log(ps.realm_event(realm_out, r"^event link-rate$", 10))
    log(session.wait(r"items: link message kind 1: .*37", 10, game, start=mark))
    window.click((w - 253) // 2 + 46 + 32, (h - 215) // 2 + 175 + 12)
    log(session.wait(r"items: link request for 2 0 \(Tessera 2 3\)", 10, game, start=mark))
    log(ps.realm_event(realm_out, r"^event link$", 10))
    log(session.wait(r"items: link answer for 2 0: success", 10, game, start=mark))
    log(session.wait(r"chat: \[18\] .*Demo Sword", 10, game, start=mark))
    window.click(origin_x + 468 + 11, origin_y + 12 + 11)
    session.wait(r"items: link window closed", 10, game, start=mark)
    log("linked a Tessera into the sword's first socket after the rate was confirmed")
    session.refresh()
    mark = len(session.text)
    item_menu(0, "Extract All...", group=2)
    opened = session.wait(r"items: item automation opened in mode 2 on bag 2 slot 0 at -?\d+,-?\d+ with \d+ rows", 10,
                          game, start=mark)
    log(opened)
    x, y, rows = map(int, re.search(r"at (-?\d+),(-?\d+) with (\d+) rows", opened).groups())
    band = y + 190 + 25 * rows + 12
    window.click(x + 237, band)
    started = session.wait(r"items: item automation (run started in mode 2|asks: .+)", 10, game, start=mark)
    if "asks" in started:
        # A risky run asks in the message box first; its OK starts the run.
        log(started)
        window.click(w // 2 - 80 + 33, h // 2 - 14 + 13)
        log(session.wait(r"items: item automation start answered yes", 10, game, start=mark))
        session.wait(r"items: item automation run started in mode 2", 10, game, start=mark)
    log(ps.realm_event(realm_out, r"^event extract$", 10))
    log(session.wait(r"items: extract answer for 2 0: success", 10, game, start=mark))
    log(session.wait(r"chat: \[18\] Complete\. 1 attempt\(s\): 1 succeeded, 0 failed\.", 10, game, start=mark))
    # The emptied sword has no rows left: the window is 224 high and centred again.
    window.click(x + 347, max(0, (h - 224) // 2) + 190 + 12)
    window.click(bag_x + 26 + 40, bag_y + 324 + 13)  # the first bag's tab
    log("the Item Automation took the linked Tessera out of the sword in one run")


def recreate_steps(window, session, game, item_menu, bag_x, bag_y, realm_out):
    """"Reroll Stats" in the second bag's sword's item menu opens the Recreate window without an
    NPC with the sword and the first Recreation Rune of the bags in it; the roll button spends
    the rune and the realm's new bonus stats are written into the sword. The close button shuts
    the window."""
    mark, origin_x, origin_y = sword_item_window(window, session, game, item_menu, bag_x, bag_y, "Reroll Stats",
                                                 r"items: recreate window at -?\d+,-?\d+ in mode 0")
    session.wait(r"items: recreate cell 0 holds 2 0", 10, game, start=mark)
    log(session.wait(r"items: recreate cell 1 holds 2 7", 10, game, start=mark))
    window.click(origin_x + 342 + 32, origin_y + 379 + 13)
    log(session.wait(r"items: rune roll request for 2 0 \(rune 2 7\)", 10, game, start=mark))
    log(ps.realm_event(realm_out, r"^event recreate 0 rune 2\.7 left 2$", 10))
    log(session.wait(r"items: recreate answer for 2 0: STR [1-9]\d*", 10, game, start=mark))
    window.click(origin_x + 468 + 11, origin_y + 12 + 11)
    session.wait(r"items: recreate window closed", 10, game, start=mark)
    window.click(bag_x + 26 + 40, bag_y + 324 + 13)  # the first bag's tab
    log("rerolled the sword's bonus stats with a Recreation Rune, without an NPC")
