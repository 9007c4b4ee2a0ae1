"""The play suite's road `front` (play_suite.py --road front): the front end as a new player
meets it, the real `game` in a 1280 x 720 window on an X display, signed in to the test realm
with the demo folder (the older login look), driven only through the window system's input. Every step waits on the game's session log or on the window's
pixels, each wait with a bound.

Its first part meets a realm that offers no creation mode: Create is refused with a message and
the character screen stays; Delete asks in words and Cancel keeps the character, then the
character is deleted and restored and the second one renamed, every box in words; Escape leads
back to the login screen, where the account signs in again and the server list stands on its
own panel under the title with captioned buttons.
The second part's roster holds a record no figure can be made from beside a good one: the good
one keeps its figure. Create opens the creation screen drawn from the older artwork, where a
class card, the name panel (the typed name shows there), Check name, Next, the basic mode card
and Create answer where they are drawn, and the new character joins the roster.
The third part is the modern look's character screen with its options window up, its selected
character's blade drawn with its sparks: Enter is the window's OK and Escape closes it, neither
reaches the roster; closed, Enter is the roster's again.
"""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import play_suite as ps  # noqa: E402
import play_found  # noqa: E402


def bright(pixel, floor=ps.lifted(200)):
    return min(pixel) >= floor


def gold_frame(pixel, red=ps.lifted(150), green=ps.lifted(110)):
    """The front end's gold frame lines."""
    return pixel[0] >= red and pixel[1] >= green and pixel[2] <= green and pixel[0] > pixel[2] + 60


def wait_pixels(window, session, game, what, left, top, width, height, test, seconds):
    """Waits until a pixel of the window's rectangle passes the test; the count of those pixels."""
    deadline = time.monotonic() + ps.bounded(seconds)
    while True:
        rows = ps.window_pixels(window.id, left, top, width, height)
        found = sum(1 for row in rows for p in row if test(p))
        if found:
            return found
        if game.poll() is not None:
            raise ps.Failure(f"the game ended (exit {game.returncode}) before {what}\n{session.tail()}")
        if time.monotonic() > deadline:
            picture = os.path.join(session.folder, "failed-step.png")
            ps.grab_window(window.id, picture)
            raise ps.Failure(f"no {what} within {seconds} s (the window: {picture})")
        time.sleep(0.2)


def start(args, work, name, characters, extra, modern=False, screen=None):
    """A folder, a realm and the game signed in up to the character screen (in the modern look,
    and with the screen the scripted sign-in opens there, when asked)."""
    folder = os.path.join(work, name)
    address = ps.free_login_address(ps.ROAD_ADDRESS_BLOCKS["front"])
    ps.prepare_folder(args, folder, address)
    if modern:
        with open(os.path.join(folder, "client.toml"), "a") as f:
            f.write('[Interface]\nLook = "Modern"\n')
    realm = ps.start_realm(args.realm, address, work, characters, f"realm-{name}.out", extra=extra)
    report = os.path.join(work, f"{name}.json")
    if screen:
        os.environ["KORVAN_TEST_SCREEN"] = screen
    try:
        game = ps.start_game(folder, work, report)
    finally:
        os.environ.pop("KORVAN_TEST_SCREEN", None)
    session = ps.SessionLog(folder)
    try:
        window = ps.Window(game)
        session.wait(r"auto-login done: character selection reached", 90, game)
    except BaseException:
        ps.stop(game, 30)
        ps.stop(realm, 10)
        raise
    return realm, game, session, window


def refusals_boxes_and_servers(args, work):
    realm, game, session, window = start(args, work, "refusals", ["0:101:Aria:0:2:7", "1:102:Bram:0:1:7:r"],
                                         ["--max-mode", "1"])
    w, h = window.width, window.height
    try:
        # Create on a realm without a creation mode: a message, and the character screen stays.
        session.after_presses(lambda: window.click(*ps.ostrel_button(19, w, h)),
                              r"creation refused: Character admission has no original Ostrel faction", 10, 3, game)
        ps.log(session.wait(r"screen: box 6 open: This server offers no way to create a character", 10, game))
        window.key("Return")
        session.wait(r"screen: box closed", 10, game)
        if game.poll() is not None:
            raise ps.Failure(f"the game ended after Create (exit {game.returncode})")
        ps.log("Create refused on the character screen; the game goes on")

        # Delete asks in words, drawn in the box; Cancel keeps the character.
        window.click(*ps.ostrel_button(16, w, h))
        ps.log(session.wait(r"screen: box 1 open: Delete this character\? It can be restored later\.", 10, game))
        px, py = w // 2 - 128, h // 2 - 128
        # The delete question is written in yellow on the dark panel.
        words = wait_pixels(window, session, game, "the delete box's words", px + 25, py + 53, 216, 50,
                            lambda p: p[0] >= ps.lifted(200) and p[1] >= ps.lifted(200), 20)
        ps.log(f"the delete box shows its words ({words} bright pixels)")
        window.click(*ps.box_button(18, w, h))
        session.wait(r"screen: box closed", 10, game)

        # Deleted and restored: each box of the way says what it asks or tells.
        window.click(*ps.ostrel_button(16, w, h))
        session.wait(r"screen: box 1 open: Delete this character\?", 10, game)
        window.click(*ps.box_button(17, w, h))
        ps.log(session.wait(r"screen: box 3 open: The character was deleted\.", 20, game))
        window.key("Return")
        session.wait(r"screen: box closed", 10, game)
        window.key("1")
        ps.log(session.wait(r"screen: box 2 open: Restore this character\?", 10, game))
        wait_pixels(window, session, game, "the restore box's words", px + 25, py + 53, 216, 50, bright, 20)
        window.click(*ps.box_button(17, w, h))
        ps.log(session.wait(r"screen: box 4 open: The character was restored\.", 20, game))
        window.key("Return")
        session.wait(r"screen: box closed", 10, game)

        # The second character must be renamed: its box asks for the name, then asks again with it.
        window.key("2")
        ps.log(session.wait(r"screen: box 20 open: Enter a new name for this character\.", 10, game))
        wait_pixels(window, session, game, "the rename box's words", px + 25, py + 53, 216, 30, bright, 20)
        window.type("Brand")
        window.click(*ps.box_button(17, w, h))
        ps.log(session.wait(r"screen: box 21 open: Rename the character to Brand\?", 10, game))
        wait_pixels(window, session, game, "the rename question's words", px + 25, py + 53, 216, 50, bright, 20)
        window.click(*ps.box_button(17, w, h))
        session.wait(r"screen: slot 1 renamed", 20, game)
        ps.log("deleted, restored and renamed through boxes that say what they ask")
        # The rename builds the character screen again, which takes no keys until it stands.
        ps.log(session.wait(r"character screen: the options window's \d+ pictures come from the selection scene",
                            60, game))

        # Back to the login screen and in again: the server list in the older look.
        session.after_presses(lambda: window.key("Escape"), r"screen: character screen left for login",
                              20, 3, game)
        panel_x, panel_y = w // 2 - 111, h - h // 32 - 276
        # The form takes letters once it is drawn: its gold frame shows.
        wait_pixels(window, session, game, "the login panel", panel_x, panel_y + 60, 3, 60,
                    gold_frame, 20)
        window.click(panel_x + 81 + 60, panel_y + 53 + 7)
        window.type(ps.ACCOUNT)
        window.key("Tab")
        window.type(ps.PASSWORD)
        window.key("Return")
        session.wait(r"screen: server list shown", 30, game)
        sx, sy = w // 2 - 156, h - h // 20 - 450
        # The panel's board ends above the screen's bottom: its gold frame's bottom line shows.
        wait_pixels(window, session, game, "the server panel's bottom edge", sx + 40, sy + 432, 200, 4,
                    gold_frame, 20)
        # The title's subtitle stays in sight above the panel.
        wait_pixels(window, session, game, "the title's subtitle", w // 2 - 60, h // 16 + 175, 120, 30, bright, 20)
        # Both buttons carry captions: light letters on their faces (Choose once a row is marked).
        window.key("Down")
        for name, bx in (("Choose", sx + 67), ("Back", sx + 180)):
            count = wait_pixels(window, session, game, f"the {name} button's caption", bx + 6, sy + 397 + 4, 53, 17,
                                lambda p: bright(p, ps.lifted(225)), 20)
            ps.log(f"the server list's {name} button has its caption ({count} light pixels)")
        window.key("Return")
        session.wait(r"screen: server 1 chosen", 10, game)
        session.wait(r"screen: character selection", 60, game)
        ps.log("signed in again through the server list")
    finally:
        ps.stop(game, 30)
        ps.stop(realm, 10)


def spared_roster_and_creation(args, work):
    # A race no figure exists for stands in the second slot.
    realm, game, session, window = start(args, work, "creation", ["0:101:Aria:0:2:7", "1:102:Oddity:6:0"],
                                         ["--max-mode", "3"])
    w, h = window.width, window.height
    try:
        ps.log(session.wait(r"character screen: slot 1 stands as a plain figure: Unsupported roster", 30, game,
                            start=0))
        ps.log(session.wait(r"character screen: 1 roster characters drawn assembled", 30, game, start=0))

        session.after_presses(lambda: window.click(*ps.ostrel_button(19, w, h)),
                              r"screen: character creation for slot 2", 20, 3, game)
        # The creation screens' pictures are decoded as the screen first shows, not with the roster.
        ps.log(session.wait(r"front-end artwork: [1-9]\d* pictures of the creation screens decoded as they first show",
                            20, game, start=0))
        # The third class card, where it is drawn.
        ps.choose_creation_class(window, session, game, w, h, 2)
        # The name panel: the name typed there is written there.
        session.after_presses(lambda: window.click(*ps.creation_control("name", w, h)), r"creation: name field focused",
                              10, 3, game)
        window.type("Newcomer")
        name_x, name_y = w // 2 + 226, h - 222
        count = wait_pixels(window, session, game, "the typed name in the name panel", name_x + 20, name_y + 35, 137,
                            20, bright, 20)
        ps.log(f"the typed name shows in the name panel ({count} bright pixels)")
        window.click(*ps.creation_control("check", w, h))
        session.wait(r"creation message 5580", 20, game)
        window.key("Return")
        session.wait(r"screen: box closed", 10, game)
        session.after_presses(lambda: window.click(*ps.creation_control("continue", w, h)), r"creation: mode page shown",
                              10, 3, game)
        session.after_presses(lambda: window.click(*ps.creation_control("basic", w, h)), r"creation: mode 2 chosen", 10,
                              3, game)
        session.after_presses(lambda: window.click(*ps.creation_control("create", w, h)), r"screen: character created",
                              30, 3, game)
        ps.log("created a character through the creation screen's drawn controls")
    finally:
        ps.stop(game, 30)
        ps.stop(realm, 10)


def options_window_keys(args, work):
    """The character screen's options window, opened as the sign-in reaches the roster, takes
    the keys while it is up: Enter is a page's OK and never the roster's Start, Escape closes
    the window rather than leaving for the login screen; closed, the roster has its keys back."""
    realm, game, session, window = start(args, work, "options", ["0:101:Aria:0:2:7:e", "1:102:Bram:0:0:7"], [],
                                         modern=True, screen="options")
    try:
        # The selected character's blade sparks with its item effect, drawn with the scene.
        ps.log(session.wait(r"character screen: slot 0 character's effects drawn \([1-9]\d* batches\)", 30, game,
                            start=0))
        # The character beside the selected one stands in a clip of its own.
        ps.log(session.wait(r"character screen: side character in slot 1 stands in motion \d+", 30, game, start=0))
        # The modern roster's class fact shows the class icon from the character screen's strip.
        ps.log(session.wait(r"character screen: the selected character's class icon drawn \(cell [0-5] of the strip\)",
                            10, game, start=0))
        # The world's view distance follows the saved VIDEO RANGE (MIDDLE when none is saved).
        ps.log(session.wait(r"options: view distance level [012]", 30, game, start=0))
        line = session.wait(r"options: window drawn \(Options\) at -?\d+,-?\d+", 30, game, start=0)
        x, y = (int(v) for v in re.search(r"at (-?\d+),(-?\d+)$", line).groups())
        ps.log(f"the options window stands on the character screen: {line}")
        ps.log(session.wait(r"front-end artwork: 46 pictures of the options window decoded as they first show", 10,
                            game, start=0))
        # The second menu entry, the sound page (the menu's frame closes round its entries, which
        # lie 16 in from its left and 52 + 32 i below its top).
        session.after_presses(lambda: window.click(x + 16 + 72, y + 52 + 32 + 13),
                              r"options: window drawn \((?!Options\))[^)]*\)", 10, 3, game)
        session.refresh()
        begin = mark = len(session.text)
        window.key("Return")
        ps.log(session.wait(r"options: OK by Enter on page 2", 10, game, start=mark))
        session.wait(r"options: window drawn \(Options\)", 10, game, start=mark)
        session.refresh()
        mark = len(session.text)
        window.key("Escape")
        ps.log(session.wait(r"options: window closed by Escape", 10, game, start=mark))
        # A frame or two for anything the keys might still have set off behind the window.
        time.sleep(max(0.3, 3 * session.frame_seconds()))
        session.refresh()
        for behind in ("screen: Start pressed", "screen: enter world", "character screen left for login"):
            if behind in session.text[begin:]:
                raise ps.Failure(f"a key meant for the options window reached the roster ({behind}):\n"
                                 + session.tail())
        ps.log("Enter and Escape went to the options window, not to the roster")
        # Closed, Enter starts the world again.
        session.after_presses(lambda: window.key("Return"), r"screen: Start pressed for slot 0", 10, 3, game)
        ps.log("with the window closed Enter reaches the roster")
    finally:
        ps.stop(game, 30)
        ps.stop(realm, 10)


def road(args, work):
    refusals_boxes_and_servers(args, work)
    spared_roster_and_creation(args, work)
    options_window_keys(args, work)
    play_found.renderer_page_by_alt_space(args, work, start)
    __import__("play_front").road(args, work)
