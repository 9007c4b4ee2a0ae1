"""The play suite's road `world` (play_suite.py --road world): world faults a player met, played
again as the player meets them: the real `game` in a window (a private Xvfb with --own-display)
against the test realm on the demo folder, driven through the window system's input (xdotool),
each step waiting on the game's session log or on the window's pixels. It shares the play suite's helpers (play_suite.py beside it).

The road, on a realm that never answers the sit request:
- the bag opens with the character's gold from the first status (not 0), its items drawn as icons;
- a monster chosen with the target key is named in the target bar;
- the merchant's shop shows its wares as icons;
- the graphics page's OK after a checkbox leaves the window's size as it was;
- the leave asked from the options menu says that it waits for the character to sit, then that
  the realm has not answered; Cancel stays in the world; a view key held as that box opened and
  let go under it is let go in the world too;
- a spell on a monster beyond its reach walks the character up to it first, then leaves; a
  skill laid on the ground goes out on the point clicked after its key (play_skills.py);
- along the whole road the game asked the message table for no id it lacks.
Then, on a realm that answers: an item's information window opened in the world is gone after
the return to the character screen and the next entry, and again at the third.
"""

import json
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import play_hud  # noqa: E402
import play_suite as ps  # noqa: E402
import play_chars  # noqa: E402
import play_fx  # noqa: E402
import play_front  # noqa: E402
import play_skills  # noqa: E402
import play_world_view  # noqa: E402
import play_found  # noqa: E402

Failure = ps.Failure
log = ps.log


def enter_world(window, session, game):
    """A double click on the shown character on the character screen enters its world."""
    session.wait(r"auto-login done: character selection reached", 60, game)
    w, h = window.width, window.height
    for fraction in ((0.63, 0.4), (0.63, 0.55), (0.6, 0.35), (0.66, 0.45), (0.5, 0.5), (0.55, 0.45)) * 2:
        session.refresh()
        mark = len(session.text)
        ps.xdo("mousemove", "--window", window.id, int(w * fraction[0]), int(h * fraction[1]))
        ps.xdo("click", "--repeat", "2", "--delay", "80", "1")
        try:
            session.wait(r"screen: enter world, slot 0", 3, game, start=mark)
            break
        except Failure:
            continue
    else:
        raise Failure("a double click on the shown character did not enter the world:\n" + session.tail())
    session.wait(r"screen: world entered", 90, game)
    # The map board takes the map, and with it the dungeon list the map-name banner reads.
    log(session.wait(r"world: map board holds map \d+ \(size \d+, \d+ regions, 1 dungeon maps\)", 30, game, start=mark))
    log("in the world")


def bright_pixels(window, left, top, width, height, floor=ps.lifted(110)):
    """How many pixels of the window's rectangle have a channel of at least `floor`: the icons'
    colours against the dark cells of the interface."""
    rows = ps.window_pixels(window.id, max(left, 0), max(top, 0), width, height)
    return sum(1 for row in rows for (r, g, b) in row if max(r, g, b) >= floor)


def bag_steps(window, session, game):
    """I opens the bag: the gold the realm counts shows from the first status on, and the bag's
    items are drawn as icons in their cells."""
    session.refresh()
    mark = len(session.text)
    window.key("i")
    line = session.wait(r"items: bag window drawn \(bag 1\) at -?\d+,-?\d+ with \d+ gold", 10, game, start=mark)
    found = re.search(r"at (-?\d+),(-?\d+) with (\d+) gold", line)
    x, y, gold = int(found.group(1)), int(found.group(2)), int(found.group(3))
    if gold == 0:
        raise Failure(f"the bag shows no gold before anything was bought: {line}")
    log(f"the bag shows {gold} gold")
    # The cell grid: six columns of 58 pixels from (x + 53, y + 360), four rows (the picture
    # of the window at 1280 x 720). The demo's items fill a few cells: their icons are light
    # against the dark cells; the cells' marks alone are a few dozen pixels.
    count = 0
    for attempt in range(20):
        time.sleep(max(0.2, session.frame_seconds()))
        session.refresh()
        count = bright_pixels(window, x + 53, y + 360, 6 * 58, 4 * 58)
        if count > 1500:
            break
    else:
        raise Failure(f"the bag's cells show no item icons ({count} light pixels)")
    log(f"the bag's items are drawn as icons ({count} light pixels in the cells)")
    session.refresh()
    mark = len(session.text)
    window.key("i")
    session.wait(r"items: bag window closed", 10, game, start=mark)


def target_steps(window, session, game):
    """The monsters' target key (F) chooses the nearest monster; the target bar names it."""
    session.refresh()
    mark = len(session.text)
    window.key("f")
    session.wait(r"world: target chosen by target key 2, kind 1 id \d+", 10, game, start=mark)
    line = session.wait(r'hud: target bar drawn at -?\d+,-?\d+ \(\d+ effects\) naming "[^"]*"', 10, game, start=mark)
    name = re.search(r'naming "([^"]*)"', line).group(1)
    if not name.strip():
        raise Failure(f"the target bar names no monster: {line}")
    log(f"the target bar names the monster: {name}")
    play_hud.target_bar_level_step(line)


def shop_steps(window, session, game):
    """The merchant's Trade opens its shop; its wares are drawn as icons."""
    w, h = window.width, window.height
    ps.talk_to_npc(window, session, game, 8100, "Lake Keeper", top=0.1, right=0.5)
    session.refresh()
    mark = len(session.text)
    window.click(w // 2 - 125 + 85, h // 2 - 191 + 349)
    opened = session.wait(r"npc: shop opened with 3 items at -?\d+,-?\d+", 10, game, start=mark)
    shop_x, shop_y = (int(v) for v in opened.rsplit(" at ", 1)[1].split(","))
    session.wait(r"npc: shop window drawn with 3 wares on page 1 of 1", 10, game, start=mark)
    count = 0
    for attempt in range(20):
        time.sleep(max(0.2, session.frame_seconds()))
        session.refresh()
        count = bright_pixels(window, shop_x + 20, shop_y + 146, 3 * 39, 32)
        if count > 600:
            break
    else:
        raise Failure(f"the shop's wares show no icons ({count} light pixels)")
    log(f"the shop's three wares are drawn as icons ({count} light pixels)")
    play_hud.vendor_tooltip_steps(window, session, game, shop_x, shop_y)
    # The options menu's Escape presses close the shop and the dialog first.


def open_options_menu(window, session, game):
    """Escape closes what is open, then opens the options menu; its place."""
    for _ in range(8):
        session.refresh()
        mark = len(session.text)
        window.key("Escape")
        try:
            line = session.wait(r"options: window drawn \(Options\) at -?\d+,-?\d+|keys: Escape (closed|cleared)"
                                r"|items: popup menu closed by Escape|npc: dialog closed", 10, game, start=mark)
        except Failure:
            continue
        found = re.search(r"options: window drawn \(Options\) at (-?\d+),(-?\d+)", line)
        if found:
            return int(found.group(1)), int(found.group(2))
    raise Failure("Escape never opened the options menu")


def options_steps(window, session, game):
    """The options menu's graphics page: a checkbox and OK keep the window's size."""
    before = window.geometry()
    x, y = open_options_menu(window, session, game)
    session.refresh()
    mark = len(session.text)
    window.click(x + 16 + 134, y + 56 + 15)  # the first entry: the graphics page
    line = session.wait(r"options: window drawn \((?!Options\))[^)]*\) at -?\d+,-?\d+", 10, game, start=mark)
    found = re.search(r"at (-?\d+),(-?\d+)$", line)
    px, py = int(found.group(1)), int(found.group(2))
    log(f"the graphics page: {line}")
    # The first checkbox (its box at the row's left), then OK.
    window.click(px + 24 + 9, py + 336 + 9)
    time.sleep(max(0.3, 2 * session.frame_seconds()))
    session.refresh()
    mark = len(session.text)
    window.click(px + 328 + 48, py + 426 + 14)
    menu = session.wait(r"options: window drawn \(Options\) at -?\d+,-?\d+", 10, game, start=mark)
    x, y = (int(v) for v in re.search(r"at (-?\d+),(-?\d+)$", menu).groups())
    session.refresh()
    if "options: client size" in session.text[mark:]:
        raise Failure("the graphics page's OK resized the window though its resolution was not changed:\n"
                      + session.tail())
    after = window.geometry()
    if after[2:] != before[2:]:
        raise Failure(f"the window's size changed from {before[2:]} to {after[2:]}")
    log(f"the graphics page's OK kept the window at {after[2]} x {after[3]}")
    return x, y


def leave_steps(window, session, game, menu):
    """The options menu's character screen entry asks for the leave; the realm never answers
    the sit request: the box says the leave waits for the sit, then that no answer came; its
    Cancel stays in the world."""
    x, y = menu
    session.refresh()
    if session.text.rfind("options: window drawn (Options)") < 0:
        x, y = open_options_menu(window, session, game)
    # A view key held as the box opens and let go under it: the box gives its release back.
    session.refresh()
    mark = len(session.text)
    ps.xdo("keydown", "Prior")
    session.wait(r"keys: view key 0x21 held", 10, game, start=mark)
    session.refresh()
    mark = len(session.text)
    window.click(x + 16 + 134, y + 56 + 34 * 6 + 15)
    session.wait(r"world: leave asked", 10, game, start=mark)
    log(session.wait(r"world: leave waits for the character to sit", 10, game, start=mark))
    session.refresh()
    held = len(session.text)
    ps.xdo("keyup", "Prior")
    session.wait(r"keys: view key 0x21 let go", 10, game, start=held)
    log("a key let go under the box is let go in the world too")
    log(session.wait(r"world: no answer to the sit request after \d+ s", 30, game, start=mark))
    session.refresh()
    if "world: leave countdown shown" in session.text[mark:]:
        raise Failure("the countdown started though the character never sat")
    # The box's Cancel.
    left, top, cancel = ps.countdown_box(window.width, window.height)
    session.refresh()
    mark = len(session.text)
    window.click(*cancel)
    session.wait(r"world: leave cancelled", 10, game, start=mark)
    log("Cancel left the waiting leave; the character stays in the world")


def open_bag(window, session, game):
    """I opens the bag; its line (with its place)."""
    session.refresh()
    mark = len(session.text)
    window.key("i")
    line = session.wait(r"items: bag window drawn \(bag 1\) at -?\d+,-?\d+|items: bag window closed", 10, game,
                        start=mark)
    if "closed" in line:
        raise Failure("I closed the bag: it was open as the world began\n" + session.tail())
    return line


def leave_by_options_key(window, session, game):
    """O opens the options menu (Escape would close the world's windows first, and no window may
    be closed on the way out here); its character screen entry leaves for the character screen."""
    session.refresh()
    mark = len(session.text)
    line = session.after_toggle(lambda: window.key("o"), r"options: window drawn \(Options\) at -?\d+,-?\d+", 10, 3,
                                 game)
    x, y = (int(v) for v in re.search(r"at (-?\d+),(-?\d+)$", line).groups())
    window.click(x + 16 + 134, y + 56 + 34 * 6 + 15)
    session.wait(r"world: leave asked", 10, game, start=mark)
    session.wait(r"world: leave countdown shown", 20, game, start=mark)
    session.wait(r"screen: character selection \(back from the world\)", 40, game, start=mark)


def open_item_information(window, session, game, line):
    """A Ctrl right click on an item of the open bag (its line given; the item menu is off) opens
    the item's information window."""
    x, y = (int(v) for v in re.search(r"at (-?\d+),(-?\d+)", line).groups())
    for cell in range(6):
        session.refresh()
        mark = len(session.text)
        ps.xdo("keydown", "ctrl")
        try:
            window.click(x + 53 + 58 * cell + 29, y + 360 + 29, 3)
        finally:
            ps.xdo("keyup", "ctrl")
        try:
            return session.wait(r"items: information window drawn", 5, game, start=mark)
        except Failure:
            continue
    raise Failure("a Ctrl right click on the bag's first row opened no information window:\n" + session.tail())


def reentry_steps(args, work):
    """Back to the character screen and into the world again, twice: each world finds none of the
    windows the one before left open, the item information window among them (it once stood at
    the third entry)."""
    game_dir = os.path.join(work, "again")
    ps.prepare_folder(args, game_dir, args.address)
    # The item menu off, so that a Ctrl right click on an item shows its information at once.
    graphics = os.path.join(work, "xdg_data_home", "Quillmere", "graphics.toml")
    os.makedirs(os.path.dirname(graphics), exist_ok=True)
    lines = open(graphics).read().splitlines() if os.path.exists(graphics) else []
    lines = [line for line in lines if not line.startswith("ITEM_MENU")]
    if "[D3D12]" in lines:
        lines.insert(lines.index("[D3D12]") + 1, "ITEM_MENU = '0'")
    else:
        lines += ["[D3D12]", "ITEM_MENU = '0'"]
    with open(graphics, "w") as f:
        f.write("\n".join(lines) + "\n")
    realm = ps.start_realm(args.realm, args.address, work, output="realm-again.out")
    game = ps.start_game(game_dir, work, os.path.join(work, "again.json"))
    session = ps.SessionLog(game_dir)
    try:
        window = ps.Window(game)
        session.wait(r"auto-login done: character selection reached", 60, game)
        for entry in (1, 2, 3):
            session.refresh()
            mark = len(session.text)
            session.after_presses(lambda: window.key("Return"), r"screen: enter world, slot 0", 10, 3, game)
            session.wait(r"screen: world entered", 90, game, start=mark)
            ps.answer_guild_invitation(window, session, game)
            ps.close_announcement(window, session, game)
            # The bag drawn afresh shows frames of this world were drawn: the information window,
            # had it stayed open, was drawn by then (its first frame comes as the world is taken
            # over, before the entry's line).
            bag = open_bag(window, session, game)
            session.refresh()
            if "items: information window drawn" in session.text[mark:]:
                raise Failure(f"the item information window of the last world shows at entry {entry}:\n"
                              + session.tail())
            if entry > 1:
                log(f"entry {entry}: no window of the last world shows")
            if entry < 3:
                log(open_item_information(window, session, game, bag))
                leave_by_options_key(window, session, game)
                play_found.world_steps(session, game, mark)
    finally:
        ps.stop(game, 20)
        ps.stop(realm, 10)


def message_checks(session):
    """No message the game asked for was missing from the demo's table, and no chat line shows
    the lookup's error text or a name left empty."""
    session.refresh()
    missing = sorted(set(re.findall(r"messages: the message table has no text (\d+)", session.text)))
    if missing:
        raise Failure(f"the game asked the demo message table for ids it lacks: {', '.join(missing)}")
    errors = re.findall(r"chat: \[\d+\] .*GetMsg Error.*", session.text)
    if errors:
        raise Failure("chat lines show the lookup's error text:\n" + "\n".join(errors[:5]))
    empty = re.findall(r"chat: \[\d+\] .* defeated \.", session.text)
    if empty:
        raise Failure("kill lines name nobody:\n" + "\n".join(empty[:5]))
    log("no message id was missing from the demo table")


def road(args, work):
    game_dir = os.path.join(work, "game")
    ps.prepare_folder(args, game_dir, args.address)
    realm = ps.start_realm(args.realm, args.address, work, extra=("--world-sit-replies", "off", "--world-chat-burst",
                                                                 str(play_front.WORLD_CHAT_BURST),
                                                                 "--world-monster-blows", "4"))
    report_path = os.path.join(work, "faults.json")
    game = play_fx.start_game(game_dir, work, report_path)
    session = ps.SessionLog(game_dir)
    try:
        window = ps.Window(game)
        log(f"window {window.id}: {window.width} x {window.height}")
        # The window opens inside the screen it opens on, however small that screen is.
        left, top, width, height = window.opened_at
        if left < 0 or top < 0 or left + width > window.screen[0] or top + height > window.screen[1]:
            raise Failure(f"the window opened at {left},{top}, {width} x {height}: past the "
                          f"{window.screen[0]} x {window.screen[1]} screen")
        log(f"the window opened at {left},{top}, {width} x {height}, inside the "
            f"{window.screen[0]} x {window.screen[1]} screen")
        enter_world(window, session, game)
        play_front.world_burst_stays(session, game, work)
        play_world_view.view_steps(session, game)
        ps.answer_guild_invitation(window, session, game)
        ps.close_announcement(window, session, game)
        play_hud.hud_steps(window, session, game)
        bag_steps(window, session, game)
        play_front.own_model_steps(window, session, game, work)
        target_steps(window, session, game)
        play_chars.steps(window, session, game)
        play_fx.steps(window, session, game)
        shop_steps(window, session, game)
        menu = options_steps(window, session, game)
        leave_steps(window, session, game, menu)
        play_skills.steps(window, session, game, work)
        if args.pictures:
            ps.grab_window(window.id, os.path.join(args.pictures, "world-faults-end.png"))
        message_checks(session)
        # Destroyed by another client rather than closed: the game ends as after its close button,
        # its report written.
        ps.xdo("windowclose", window.id)
        session.wait(r"quit requested: WM_CLOSE", 20, game)
        game.wait(timeout=ps.bounded(60))
        if game.returncode != 0:
            raise Failure(f"the game ended with exit {game.returncode} after its window was destroyed")
        with open(report_path) as f:
            status = json.load(f)["status"]
        if status != "success":
            raise Failure(f"the report after the destroyed window says {status}")
        log("the destroyed window closed the game the normal way, its report written")
    finally:
        ps.stop(game, 20)
        ps.stop(realm, 10)
    reentry_steps(args, work)
