"""The play suite's road `windows` (play_suite.py --road windows): the world's windows as a player
handles them, through the window system's keyboard and mouse (xdotool) on the real `game` against
the test realm, each step waiting on the game's session log:
- G opens the community window and closes it again;
- the community window's X and its Esc key cap close it, its X also where the window lies over
  the minimap after a drag by its header;
- with the community window and then the bag open, Escape closes the bag, then the community
  window, then (nothing open, the target cleared) opens the options; Escape closes those;
- Escape closes the basic actions window (B) rather than opening the options;
- the bag dragged by a bare part of its body, the skill, stat, basic actions and community windows,
  the map board and the quest journal dragged by their titles move there, and after a restart of the game they stand where they were left; so
  do the item mall and its gift box, which the window manager drags by a bare corner (the mall closed with
  Escape);
- the mall's purchase question, a message box over the mall, is closed by Escape before the mall;
- two overlapping windows are drawn in their order: a press on the lower one (the bag under the
  stat window) brings it over the other, pixel for pixel, and Escape closes it first;
- in the realm's union, which the player leads, the union panel dragged by a bare corner beside its
  group tabs and the union information panel dragged anywhere move there, and after the restart
  they stand where they were left;
- the party map, a docked window beside the party bar, opened by its tab and dragged by its map,
  moves there (its dock entry with it), and after the restart stands where it was left;
- the world-entry announcement dragged by a bare part moves there (the NOTICE dock entry with it),
  and after the restart opens where it was left.
"""

import json
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import play_suite as ps  # noqa: E402

Failure = ps.Failure
log = ps.log

# The realm's item mall, opened from the HUD menu.
MALL = ("--world-item-mall", "on")

# The realm's union party around the character, which the player leads, in both runs.
UNION = ("--world-union-scene", "on", "--world-union-stays", "on")

# The pause between a window drag's moves: the window manager carries a window by each move
# the game reads, however close together they come (the moves of a slow frame are read together).
DRAG_PACE = 0.1

# The open party map's width (its tab beside the map).
PARTY_MAP_W = 227

# The community window's size; it opens centred the first time.
SOCIAL_W, SOCIAL_H = 780, 540


def press(window, session, game, keys, pattern, seconds=10):
    """Keys, then the session-log line they lead to (after the press)."""
    session.refresh()
    mark = len(session.text)
    window.key(*keys)
    return session.wait(pattern, seconds, game, start=mark)


def click(window, session, game, x, y, pattern, seconds=10):
    session.refresh()
    mark = len(session.text)
    window.click(x, y)
    return session.wait(pattern, seconds, game, start=mark)


def enter_world(window, session, game):
    """Enter on the character screen enters the world of the chosen character."""
    session.wait(r"auto-login done: character selection reached", 60, game)
    window.key("Return")
    session.wait(r"screen: world entered", 90, game)
    log("in the world")


def community_steps(window, session, game):
    """G opens and closes the community window; it opens again on the guild whatever page it
    was left on; its X and its Esc cap close it."""
    log(press(window, session, game, ["g"], r"community: window opened"))
    x, y = (window.width - SOCIAL_W) // 2, (window.height - SOCIAL_H) // 2
    log(click(window, session, game, x + 60, y + 130 + 19, r"community: page 2 shown"))
    log(press(window, session, game, ["g"], r"community: window closed"))
    log(press(window, session, game, ["g"], r"community: window drawn on page 0 with \d+ rows"))
    log(press(window, session, game, ["g"], r"community: window closed"))
    press(window, session, game, ["g"], r"community: window opened")
    log(click(window, session, game, x + 742 + 13, y + 26 + 13, r"community: window closed"))
    press(window, session, game, ["g"], r"community: window opened")
    log(click(window, session, game, x + 743, y + 512, r"community: window closed"))
    # Dragged by its header until its X lies over the minimap (150 x 150 at the right edge, 128
    # down): the X, on top, still takes the press.
    press(window, session, game, ["g"], r"community: window opened")
    minimap_x = window.width - 256
    nx = min(minimap_x + 40 - 755, window.width - SOCIAL_W)
    ny = 128 + 40 - 39
    session.refresh()
    mark = len(session.text)
    window.drag(x + 300, y + 40, nx + 300, ny + 40, pace=DRAG_PACE)
    session.wait(r"windows: community window dragged by its title", 10, game, start=mark)
    moved = session.wait(r"windows: community window moved to -?\d+,-?\d+", 10, game, start=mark)
    place = tuple(int(v) for v in re.search(r"moved to (-?\d+),(-?\d+)", moved).groups())
    if abs(place[0] - nx) > 8 or abs(place[1] - ny) > 8:
        raise Failure(f"the community window was dragged toward {nx},{ny} but stands at {place}")
    log(f"the community window moved to {place[0]},{place[1]}")
    log(click(window, session, game, nx + 742 + 13, ny + 26 + 13, r"community: window closed"))
    return place


def escape_steps(window, session, game):
    """Two windows open: Escape closes the one on top, then the other, then opens the options."""
    press(window, session, game, ["g"], r"community: window opened")
    press(window, session, game, ["i"], r"items: bag window opened")
    log(press(window, session, game, ["Escape"], r"keys: Escape closed window \d+ \(the [a-z ]+\)"))
    session.refresh()
    first = session.text.rfind("keys: Escape closed window")
    if "(the bag window)" not in session.text[first:first + 80]:
        raise Failure("Escape closed another window than the bag opened last:\n" + session.tail())
    line = press(window, session, game, ["Escape"], r"keys: Escape closed window \d+ \(the [a-z ]+\)")
    if "(the community window)" not in line:
        raise Failure(f"the second Escape closed another window than the community window: {line}")
    log(line)
    # Nothing open: a chosen target goes first, then the options open.
    for _ in range(2):
        line = press(window, session, game, ["Escape"],
                     r"options: window drawn \(Options\)|keys: Escape cleared the target|keys: Escape closed")
        if "keys: Escape closed" in line:
            raise Failure(f"Escape closed a window though none was open: {line}")
        if "options: window drawn" in line:
            break
    else:
        raise Failure("Escape with nothing open did not open the options")
    log("with nothing open Escape opened the options")
    log(press(window, session, game, ["Escape"], r"options: window closed"))
    # The basic actions window, which Escape used to pass over for the options.
    press(window, session, game, ["b"], r"skills: basic actions window opened")
    log(press(window, session, game, ["Escape"], r"keys: Escape closed window 3 \(the basic actions window\)"))


def interface_steps(window, session, game):
    """F11 hides the interface (the SHOW_INTERFACE option) and shows it again."""
    log(press(window, session, game, ["F11"], r"keys: interface hidden"))
    log(press(window, session, game, ["F11"], r"keys: interface shown"))


# A bare point of the bag's body, off its cells, tabs, buttons and equipment slots: the figure's
# panel, relative to the bag's corner.
BAG_BODY = (220, 150)


def drag_bag(window, session, game):
    """The bag dragged by a bare part of its body lands where the pointer left it; the place is
    kept."""
    session.refresh()
    mark = len(session.text)
    window.key("i")
    line = session.wait(r"items: bag window drawn \(bag \d\) at -?\d+,-?\d+", 10, game, start=mark)
    x, y = (int(v) for v in re.search(r"at (-?\d+),(-?\d+)", line).groups())
    target_x, target_y = max(x - 300, 20), y + 40
    session.refresh()
    mark = len(session.text)
    window.drag(x + BAG_BODY[0], y + BAG_BODY[1], target_x + BAG_BODY[0], target_y + BAG_BODY[1], pace=DRAG_PACE)
    session.wait(r"windows: bag window dragged by its title", 10, game, start=mark)
    moved = session.wait(r"windows: bag window moved to -?\d+,-?\d+", 10, game, start=mark)
    mx, my = (int(v) for v in re.search(r"moved to (-?\d+),(-?\d+)", moved).groups())
    if abs(mx - target_x) > 8 or abs(my - target_y) > 8:
        raise Failure(f"the bag was dragged from {x},{y} toward {target_x},{target_y} but stands at {mx},{my}")
    log(f"the bag moved from {x},{y} to {mx},{my}")
    press(window, session, game, ["i"], r"items: bag window closed")
    return mx, my


def drag_skill_window(window, session, game):
    """The skill window (K) stands at the right edge; dragged by the name of its first row (any part
    of the sheet that is not a control grips it) it moves too."""
    press(window, session, game, ["k"], r"skills: skill window opened")
    x, y = window.width - 476, 150
    target_x, target_y = x - 250, y - 100
    session.refresh()
    mark = len(session.text)
    window.drag(x + 150, y + 113, target_x + 150, target_y + 113, pace=DRAG_PACE)
    session.wait(r"windows: skill window dragged by its title", 10, game, start=mark)
    moved = session.wait(r"windows: skill window moved to -?\d+,-?\d+", 10, game, start=mark)
    mx, my = (int(v) for v in re.search(r"moved to (-?\d+),(-?\d+)", moved).groups())
    if abs(mx - target_x) > 8 or abs(my - target_y) > 8:
        raise Failure(f"the skill window was dragged toward {target_x},{target_y} but stands at {mx},{my}")
    log(f"the skill window moved from {x},{y} to {mx},{my}")
    press(window, session, game, ["k"], r"skills: skill window closed")
    return mx, my


def drag_stat_window(window, session, game):
    """The stat window (T) dragged by a bare part of its top moves there."""
    press(window, session, game, ["t"], r"character: stat window opened")
    x, y = window.width - 596, 150
    target_x, target_y = x - 300, y + 20
    session.refresh()
    mark = len(session.text)
    window.drag(x + 100, y + 10, target_x + 100, target_y + 10, pace=DRAG_PACE)
    session.wait(r"windows: stat window dragged by its title", 10, game, start=mark)
    moved = session.wait(r"windows: stat window moved to -?\d+,-?\d+", 10, game, start=mark)
    place = tuple(int(v) for v in re.search(r"moved to (-?\d+),(-?\d+)", moved).groups())
    if abs(place[0] - target_x) > 8 or abs(place[1] - target_y) > 8:
        raise Failure(f"the stat window was dragged toward {target_x},{target_y} but stands at {place}")
    log(f"the stat window moved from {x},{y} to {place[0]},{place[1]}")
    press(window, session, game, ["t"], r"character: stat window closed")
    return place


def drag_basic_actions(window, session, game):
    """The basic actions window (B) dragged by a bare part of its header moves there."""
    session.refresh()
    mark = len(session.text)
    window.key("b")
    drawn = session.wait(r"skills: basic actions window drawn at -?\d+,-?\d+", 10, game, start=mark)
    x, y = (int(v) for v in re.search(r"at (-?\d+),(-?\d+)", drawn).groups())
    target_x, target_y = max(x - 300, 0), y + 100
    mark = len(session.text)
    window.drag(x + 150, y + 30, target_x + 150, target_y + 30, pace=DRAG_PACE)
    session.wait(r"windows: basic actions window dragged by its title", 10, game, start=mark)
    moved = session.wait(r"windows: basic actions window moved to -?\d+,-?\d+", 10, game, start=mark)
    place = tuple(int(v) for v in re.search(r"moved to (-?\d+),(-?\d+)", moved).groups())
    if abs(place[0] - target_x) > 8 or abs(place[1] - target_y) > 8:
        raise Failure(f"the basic actions window was dragged toward {target_x},{target_y} but stands at {place}")
    log(f"the basic actions window moved from {x},{y} to {place[0]},{place[1]}")
    press(window, session, game, ["b"], r"skills: basic actions window closed")
    return place


def drag_map_board(window, session, game):
    """The map board (M) dragged by its bare left border moves there; M closes it."""
    session.refresh()
    mark = len(session.text)
    window.key("m")
    drawn = session.wait(r"world: map board drawn at -?\d+,-?\d+", 10, game, start=mark)
    x, y = (int(v) for v in re.search(r"at (-?\d+),(-?\d+)", drawn).groups())
    target_x, target_y = max(x - 200, 0), max(y - 100, 0)
    mark = len(session.text)
    window.drag(x + 8, y + 300, target_x + 8, target_y + 300, pace=DRAG_PACE)
    session.wait(r"windows: map board dragged by its title", 10, game, start=mark)
    moved = session.wait(r"windows: map board moved to -?\d+,-?\d+", 10, game, start=mark)
    place = tuple(int(v) for v in re.search(r"moved to (-?\d+),(-?\d+)", moved).groups())
    if abs(place[0] - target_x) > 8 or abs(place[1] - target_y) > 8:
        raise Failure(f"the map board was dragged toward {target_x},{target_y} but stands at {place}")
    log(f"the map board moved from {x},{y} to {place[0]},{place[1]}")
    press(window, session, game, ["m"], r"world: map board closed")
    return place


def drag_quest_journal(window, session, game):
    """The quest journal (U) opens at the quest sheet's place; dragged by its bare header it moves
    there, and U closes it."""
    opened = press(window, session, game, ["u"], r"windows: quest journal opened at -?\d+,-?\d+")
    x, y = (int(v) for v in re.search(r"at (-?\d+),(-?\d+)", opened).groups())
    target_x, target_y = max(x - 300, 0), y + 80
    session.refresh()
    mark = len(session.text)
    window.drag(x + 260, y + 20, target_x + 260, target_y + 20, pace=DRAG_PACE)
    session.wait(r"windows: quest journal dragged by its title", 10, game, start=mark)
    moved = session.wait(r"windows: quest journal moved to -?\d+,-?\d+", 10, game, start=mark)
    place = tuple(int(v) for v in re.search(r"moved to (-?\d+),(-?\d+)", moved).groups())
    if abs(place[0] - target_x) > 8 or abs(place[1] - target_y) > 8:
        raise Failure(f"the quest journal was dragged from {x},{y} toward {target_x},{target_y} but stands at {place}")
    log(f"the quest journal moved from {x},{y} to {place[0]},{place[1]}")
    press(window, session, game, ["u"], r"quests: journal closed")
    return place


def open_item_mall(window, session, game):
    """The HUD menu's first button opens the item mall; where it is drawn."""
    session.refresh()
    mark = len(session.text)
    window.click((window.width - 740) // 2 + 12 + 22, window.height - 70)
    drawn = session.wait(r"shop: item mall drawn at -?\d+,-?\d+", 10, game, start=mark)
    return tuple(int(v) for v in re.search(r"drawn at (-?\d+),(-?\d+)", drawn).groups())


def drag_gift_box(window, session, game, mall, bag):
    """The mall's gift box, beside the bag, dragged by a bare corner lands there; its close box goes
    back to the mall."""
    session.refresh()
    mark = len(session.text)
    window.click(mall[0] + 16 + 48, mall[1] + 530 + 15)
    session.wait(r"shop: gift box drawn", 10, game, start=mark)
    x = bag[0] - 333 if bag[0] >= 333 else bag[0] + 452
    y = bag[1]
    target_x, target_y = max(x - 100, 0), y + 200
    mark = len(session.text)
    window.drag(x + 6, y + 6, target_x + 6, target_y + 6, pace=DRAG_PACE)
    session.wait(r"windows: gift box dragged by its title", 10, game, start=mark)
    moved = session.wait(r"windows: gift box moved to -?\d+,-?\d+", 10, game, start=mark)
    place = tuple(int(v) for v in re.search(r"moved to (-?\d+),(-?\d+)", moved).groups())
    if abs(place[0] - target_x) > 8 or abs(place[1] - target_y) > 8:
        raise Failure(f"the gift box was dragged from {x},{y} toward {target_x},{target_y} but stands at {place}")
    log(f"the gift box moved from {x},{y} to {place[0]},{place[1]}")
    session.refresh()
    mark = len(session.text)
    window.click(place[0] + 313, place[1] + 21)
    session.wait(r"shop: item mall drawn at", 10, game, start=mark)
    return place


def drag_item_mall(window, session, game, bag):
    """The item mall dragged by a bare corner lands there, and so does its gift box; Escape closes
    the mall."""
    x, y = open_item_mall(window, session, game)
    target_x, target_y = max(x - 200, 0), y + 60
    session.refresh()
    mark = len(session.text)
    window.drag(x + 8, y + 8, target_x + 8, target_y + 8, pace=DRAG_PACE)
    session.wait(r"windows: item mall dragged by its title", 10, game, start=mark)
    moved = session.wait(r"windows: item mall moved to -?\d+,-?\d+", 10, game, start=mark)
    place = tuple(int(v) for v in re.search(r"moved to (-?\d+),(-?\d+)", moved).groups())
    if abs(place[0] - target_x) > 8 or abs(place[1] - target_y) > 8:
        raise Failure(f"the item mall was dragged from {x},{y} toward {target_x},{target_y} but stands at {place}")
    log(f"the item mall moved from {x},{y} to {place[0]},{place[1]}")
    gifts = drag_gift_box(window, session, game, place, bag)
    log(press(window, session, game, ["Escape"], r"shop: item mall closed by Escape"))
    # The gift box opened the bag beside it; I closes it.
    press(window, session, game, ["i"], r"items: bag window closed")
    return place, gifts


def modal_steps(window, session, game, mall):
    """The item mall's purchase question is a message box over the mall: Escape answers it as
    its Cancel, before the mall, which the next Escape closes."""
    x, y = mall
    # The fourth tab, its first product, then Buy.
    window.click(x + 224 + 86 * 4 + 20, y + 64)
    time.sleep(0.3)  # two clicks apart, not one double click
    session.refresh()
    mark = len(session.text)
    window.click(x + 224 + 40, y + 92 + 20)
    session.wait(r"point shop select: tab 4 product 0", 10, game, start=mark)
    window.click(x + 452 + 30, y + 530 + 12)
    log(session.wait(r"shop: dialog 14 asked", 10, game, start=mark))
    log(press(window, session, game, ["Escape"], r"keys: Escape closed window 17 \(the message box\)"))
    log(press(window, session, game, ["Escape"], r"shop: item mall closed by Escape"))


def tiles(window, area, size=40):
    """The mean colours of the squares of an area (left, top, width, height) of the window, by
    their top-left corners."""
    left, top, width, height = area
    rows = ps.window_pixels(window.id, left, top, width, height)
    means = {}
    for ty in range(0, height - size + 1, size):
        for tx in range(0, width - size + 1, size):
            pixels = [p for row in rows[ty:ty + size] for p in row[tx:tx + size]]
            means[(left + tx, top + ty)] = tuple(sum(p[i] for p in pixels) / len(pixels) for i in range(3))
    return means


def apart(a, b):
    return sum(abs(x - y) for x, y in zip(a, b))


def rounded(colour):
    return tuple(round(v) for v in colour)


def settled(window, session, game, area, what, seconds=10):
    """The area's squares once two looks at least two frames apart agree (a window fades in when
    it opens; the bag's figure may still turn in a few squares). Looks closer together than a
    frame would agree on one picture mid-fade on a busy machine."""
    started = time.monotonic()
    slowness = 1.0
    before = tiles(window, area)
    while True:
        session.refresh()
        time.sleep(max(0.2, 2 * session.frame_seconds()))
        now = tiles(window, area)
        still = [t for t in now if apart(now[t], before[t]) < 12]
        if len(still) * 20 >= len(now) * 19:
            return now
        if game.poll() is not None:
            raise Failure(f"the game ended (exit {game.returncode}) before {what} settled")
        slowness = max(slowness, session.slowness())
        if time.monotonic() > started + ps.bounded(seconds * slowness):
            raise Failure(f"{what} did not settle within {seconds} s (x{slowness:.1f} for the frame rate; "
                          f"{len(still)} of {len(now)} squares still)")
        before = now


def stack_steps(window, session, game, bag):
    """Two overlapping windows are drawn as they are stacked: the stat window carried over the
    bag's body covers it there; a press on the bag's uncovered title brings the bag over it (the
    bag's own colours come back in the overlap), and Escape then closes the bag before the stat
    window."""
    bx, by = bag
    session.refresh()
    mark = len(session.text)
    window.key("i")
    session.wait(r"items: bag window drawn", 10, game, start=mark)
    # The pointer kept off the windows: a hovered control changes its colours.
    window.point(window.width - 5, window.height - 5)
    bag_area = (bx, by + 60, 452, min(600, window.height - by - 60))
    bag_alone = settled(window, session, game, bag_area, "the bag")
    session.refresh()
    mark = len(session.text)
    window.key("t")
    drawn = session.wait(r"character: stat window drawn at -?\d+,-?\d+", 10, game, start=mark)
    x, y = (int(v) for v in re.search(r"at (-?\d+),(-?\d+)", drawn).groups())
    # Carried below the bag's title strip and over the left of its body.
    mark = len(session.text)
    window.drag(x + 100, y + 10, max(bx - 380, 0) + 100, by + 80 + 10, pace=DRAG_PACE)
    moved = session.wait(r"windows: stat window moved to -?\d+,-?\d+", 10, game, start=mark)
    sx, sy = (int(v) for v in re.search(r"moved to (-?\d+),(-?\d+)", moved).groups())
    window.point(window.width - 5, window.height - 5)
    # The squares of the overlap where the stat window's colours replaced the bag's.
    inside = [t for t in bag_alone if sx <= t[0] and t[0] + 40 <= sx + 580 and sy <= t[1] and t[1] + 40 <= sy + 539]
    if not inside:
        raise Failure(f"the stat window at {sx},{sy} does not overlap the bag at {bx},{by}")
    covered = settled(window, session, game, bag_area, "the stat window over the bag")
    changed = [t for t in inside if apart(covered[t], bag_alone[t]) >= 60]
    if len(changed) < max(4, len(inside) // 4):
        raise Failure(f"the stat window at {sx},{sy} does not show over the bag at {bx},{by} "
                      f"({len(changed)} of {len(inside)} squares changed)")
    log(f"the stat window covers {len(changed)} of {len(inside)} squares of the bag")
    # The bag's title strip, left of its search field: a press there raises the bag.
    session.refresh()
    mark = len(session.text)
    window.click(bx + 100, by + 20)
    session.wait(r"windows: bag window dragged by its title", 10, game, start=mark)
    window.point(window.width - 5, window.height - 5)
    # Most of those squares show the bag's colours again (its figure may have turned meanwhile).
    started = time.monotonic()
    slowness = 1.0
    while True:
        now = tiles(window, bag_area)
        back = [t for t in changed if apart(now[t], bag_alone[t]) * 3 < apart(now[t], covered[t])]
        if len(back) * 4 >= len(changed) * 3:
            break
        if game.poll() is not None:
            raise Failure(f"the game ended (exit {game.returncode}) before the bag came over the stat window")
        session.refresh()
        slowness = max(slowness, session.slowness())
        if time.monotonic() > started + ps.bounded(10 * slowness):
            # The window as it was, beside the squares' colours, for the failure that follows.
            picture = os.path.join(os.path.dirname(session.folder), "bag-over-stat-failed.png")
            ps.grab_window(window.id, picture)
            left = sorted(set(changed) - set(back))
            raise Failure(f"after a press on the bag only {len(back)} of {len(changed)} squares show the bag "
                          f"over the stat window (x{slowness:.1f} for the frame rate; {picture}); not back: "
                          + "; ".join(f"{t} bag {rounded(bag_alone[t])} covered {rounded(covered[t])} now {rounded(now[t])}"
                                      for t in left[:12]))
        time.sleep(0.1)
    log(f"the pressed bag is drawn over the stat window ({len(back)} of {len(changed)} squares)")
    log(press(window, session, game, ["Escape"], r"keys: Escape closed window 1 \(the bag window\)"))
    log(press(window, session, game, ["Escape"], r"keys: Escape closed window 0 \(the stat window\)"))


def drag_window(window, session, game, name, corner, grip, target):
    """A window dragged by a point of it (relative to its corner) from its corner toward the target
    lands there; where it stands."""
    session.refresh()
    mark = len(session.text)
    window.drag(corner[0] + grip[0], corner[1] + grip[1], target[0] + grip[0], target[1] + grip[1], pace=DRAG_PACE)
    try:
        session.wait(rf"windows: {name} dragged by its title", 10, game, start=mark)
    except Failure as failure:
        # Where the press fell, when a window took it without carrying it.
        fell = re.findall(r"windows: press at -?\d+,-?\d+ on the [^\n]*", session.text[mark:])
        raise Failure(f"{failure}\npresses on windows since the drag began: {fell or 'none'}") from None
    moved = session.wait(rf"windows: {name} moved to -?\d+,-?\d+", 10, game, start=mark)
    place = tuple(int(v) for v in re.search(r"moved to (-?\d+),(-?\d+)", moved).groups())
    if abs(place[0] - target[0]) > 8 or abs(place[1] - target[1]) > 8:
        raise Failure(f"the {name} was dragged from {corner} toward {target} but stands at {place}")
    log(f"the {name} moved from {corner[0]},{corner[1]} to {place[0]},{place[1]}")
    return place


def drag_union_windows(window, session, game):
    """The union panel (at its default place) dragged by the bare corner left of its group tabs, and
    the information panel (the leader's, 85 high, at its default place) dragged by its middle."""
    session.refresh()
    entered = session.text.rfind("screen: world entered")
    log(session.wait(r"union: drawn \(window 0, information 1, setup 0\)", 20, game, start=entered))
    panel = drag_window(window, session, game, "union panel", (25, 150), (8, 12), (25 + 200, 150 + 60))
    info_x = window.width - 272 if window.width < 792 else 520
    info_y = 421 - 85 if window.height > 420 else window.height - 85
    info = drag_window(window, session, game, "union information panel", (info_x, info_y), (130, 40),
                       (max(info_x - 200, 0), info_y + 150))
    return panel, info


def drag_party_map(window, session, game):
    """The party map (shown folded in the union) opened by its tab's lower half and dragged by its
    map, below the minimap that covers the map's upper part: it moves by the drag, and its dock
    entry with it."""
    session.refresh()
    entered = session.text.rfind("screen: world entered")
    tab = session.wait(r"party: party map shown \(folded\), its tab at -?\d+,-?\d+", 20, game, start=entered)
    tab_x, tab_y = (int(v) for v in re.search(r"tab at (-?\d+),(-?\d+)", tab).groups())
    opened = click(window, session, game, tab_x + 14, tab_y + 72, r"party: party map opened, its map at -?\d+,-?\d+")
    log(opened)
    map_x, map_y = (int(v) for v in re.search(r"map at (-?\d+),(-?\d+)", opened).groups())
    # The open map's corner is the panel's (the tab on its left) and the dock's place.
    corner = (window.width - PARTY_MAP_W, window.height // 2 - 96)
    session.refresh()
    mark = len(session.text)
    place = drag_window(window, session, game, "party map", corner, (map_x - corner[0] + 60, map_y - corner[1] + 150),
                        (corner[0] - 240, corner[1] + 60))
    session.wait(rf"hud: docked window 5 moved to {place[0]},{place[1]}(?!\d)", 10, game, start=mark)
    return place


def announcement_place(window, session, game):
    """The announcement the world opened with, drawn: where it opened."""
    session.refresh()
    entered = session.text.rfind("screen: world entered")
    opened = session.wait(r"quests: announcement opened \(\d+ lines\) at -?\d+,-?\d+", 20, game, start=entered)
    session.wait(r"quests: announcement window drawn", 20, game, start=entered)
    return tuple(int(v) for v in re.search(r"at (-?\d+),(-?\d+)", opened).groups())


def drag_announcement(window, session, game, corner, target):
    """The announcement dragged by a bare part at the left of its title (not its close button, its
    box or its scroll bar) from its corner toward the target: it moves there, and its dock entry
    with it. The union panel, left below the announcement's place in the first stay, lies over its
    lower left part after the restart whenever the union's frames open the panel after the
    announcement (the later window on top): the title's corner stays clear of it."""
    session.refresh()
    mark = len(session.text)
    place = drag_window(window, session, game, "announcement", corner, (12, 30), target)
    session.wait(rf"hud: docked window 4 moved to {place[0]},{place[1]}(?!\d)", 10, game, start=mark)
    return place


def report_count(path, key):
    """A counter of the game's run report, wherever its section holds it."""
    def find(node):
        if isinstance(node, dict):
            if key in node:
                return node[key]
            for value in node.values():
                found = find(value)
                if found is not None:
                    return found
        return None
    with open(path, encoding="utf-8") as report:
        return find(json.load(report))


def quit_game(window, session, game):
    ps.xdo("windowclose", window.id)
    session.wait(r"quit requested: WM_CLOSE", 20, game)
    game.wait(timeout=ps.bounded(60))


def road(args, work):
    game_dir = os.path.join(work, "game")
    ps.prepare_folder(args, game_dir, args.address)
    realm = ps.start_realm(args.realm, args.address, work, extra=MALL + UNION)
    game = ps.start_game(game_dir, work, os.path.join(work, "first.json"))
    session = ps.SessionLog(game_dir)
    try:
        window = ps.Window(game)
        enter_world(window, session, game)
        ps.answer_guild_invitation(window, session, game)
        notice_home = announcement_place(window, session, game)
        notice_place = drag_announcement(window, session, game, notice_home,
                                         (max(notice_home[0] - 150, 0), notice_home[1] + 30))
        ps.close_announcement(window, session, game)
        community_place = community_steps(window, session, game)
        escape_steps(window, session, game)
        interface_steps(window, session, game)
        place = drag_bag(window, session, game)
        skill_place = drag_skill_window(window, session, game)
        mall_place, gifts_place = drag_item_mall(window, session, game, place)
        stat_place = drag_stat_window(window, session, game)
        actions_place = drag_basic_actions(window, session, game)
        board_place = drag_map_board(window, session, game)
        journal_place = drag_quest_journal(window, session, game)
        panel_place, info_place = drag_union_windows(window, session, game)
        party_map_place = drag_party_map(window, session, game)
        quit_game(window, session, game)
        # Closed in the world, the game sent the quick slots back on its way out.
        log(ps.realm_event(os.path.join(work, "realm.out"), r"quick-slot-save \d+", 10))
    finally:
        ps.stop(game, 20)
        ps.stop(realm, 10)

    realm = ps.start_realm(args.realm, args.address, work, output="realm-again.out", extra=MALL + UNION)
    session.refresh()
    begin = len(session.text)
    game = ps.start_game(game_dir, work, os.path.join(work, "again.json"))
    try:
        window = ps.Window(game)
        enter_world(window, session, game)
        line = session.wait(r"windows: \d+ saved place\(s\) put back, bag window at -?\d+,-?\d+, "
                            r"skill window at -?\d+,-?\d+", 30, game, start=begin)
        log(line)
        skill_at = tuple(int(v) for v in re.search(r"skill window at (-?\d+),(-?\d+)", line).groups())
        if skill_at != skill_place:
            raise Failure(f"after the restart the skill window stands at {skill_at}, not at {skill_place}")
        for name, left in (("stat window", stat_place), ("gift box", gifts_place),
                           ("basic actions window", actions_place), ("quest journal", journal_place),
                           ("union panel", panel_place), ("union information panel", info_place),
                           ("party map", party_map_place), ("community window", community_place),
                           ("announcement", notice_place)):
            found = re.search(rf"{name} at (-?\d+),(-?\d+)", line)
            if not found or tuple(int(v) for v in found.groups()) != left:
                raise Failure(f"after the restart the {name} is not where it was left ({left}): {line}")
        ps.answer_guild_invitation(window, session, game)
        # The announcement opens where it was left: a press there (outside its first place) grips it.
        announcement_place(window, session, game)
        drag_announcement(window, session, game, notice_place, notice_home)
        log(f"after a restart the announcement opened where it was left ({notice_place[0]},{notice_place[1]})")
        ps.close_announcement(window, session, game)
        session.refresh()
        mark = len(session.text)
        window.key("i")
        drawn = session.wait(r"items: bag window drawn \(bag \d\) at -?\d+,-?\d+", 10, game, start=mark)
        at = tuple(int(v) for v in re.search(r"at (-?\d+),(-?\d+)", drawn).groups())
        if at != place:
            raise Failure(f"after the restart the bag opened at {at[0]},{at[1]}, not where it was left "
                          f"({place[0]},{place[1]})")
        log(f"after a restart the bag opened where it was left ({at[0]},{at[1]})")
        mall_at = open_item_mall(window, session, game)
        if mall_at != mall_place:
            raise Failure(f"after the restart the item mall opened at {mall_at}, not where it was left {mall_place}")
        log(f"after a restart the item mall opened where it was left ({mall_at[0]},{mall_at[1]})")
        modal_steps(window, session, game, mall_at)
        press(window, session, game, ["i"], r"items: bag window closed")
        stack_steps(window, session, game, place)
        drawn = press(window, session, game, ["m"], r"world: map board drawn at -?\d+,-?\d+")
        board_at = tuple(int(v) for v in re.search(r"at (-?\d+),(-?\d+)", drawn).groups())
        if board_at != board_place:
            raise Failure(f"after the restart the map board opened at {board_at}, not where it was left {board_place}")
        log(f"after a restart the map board opened where it was left ({board_at[0]},{board_at[1]})")
        press(window, session, game, ["m"], r"world: map board closed")
        quit_game(window, session, game)
        # Escape closed the bag and the stat window once each in this run: the report counts both.
        counts = [report_count(os.path.join(work, "again.json"), key)
                  for key in ("inventory_escape_closes", "player_sheet_escape_closes")]
        if counts != [1, 1]:
            raise Failure(f"the run report counts {counts} closes of the bag and the stat window by Escape, not 1 each")
        log("the run report counts the bag and the stat window closed by Escape")
    finally:
        ps.stop(game, 20)
        ps.stop(realm, 10)
