"""Steps of the front end and the world session that run inside the front and world roads, each
waiting on the game's session log, a realm record or the game's report:
- world_burst_stays (world road): thousands of chat lines inside the world's first write leave
  the world up (the road goes on in it) and nothing is rejected;
- own_model_steps (world road): the worn helm taken off into the bag and put on again: each
  change of the worn items builds the own character's model again from the world's equipment,
  the second one with the helm's part;
- road (front road): a stranger in view who invites the player is named in the question; a
  scripted run whose world is lost after entry ends failed; a server list
  cut short by the close is logged and ends the scripted run failed at once; in the newer
  artwork a click on a server row's band chooses that row's server.
"""

import json
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import play_suite as ps  # noqa: E402

log = ps.log
Failure = ps.Failure

# Chat lines the world road's realm sends inside its first write: more than a queue bounded by
# count (1,024 entries) held, which ended the world.
WORLD_CHAT_BURST = 3000


def world_burst_stays(session, game, work):
    """After the entry: the realm sent its burst with the chat lines in one write, and the world
    rejected no frame over it (the rest of the road plays in that same world)."""
    line = ps.realm_event(os.path.join(work, "realm.out"), r"world-burst \d+", 30)
    sent = int(line.rsplit(" ", 1)[1])
    if sent < WORLD_CHAT_BURST:
        raise Failure(f"the realm's first write held {sent} frames, fewer than its {WORLD_CHAT_BURST} chat lines")
    # A few frames for the queues to be read.
    time.sleep(max(0.5, 5 * session.frame_seconds()))
    session.refresh()
    if game.poll() is not None or re.search(r"World frame 0x[0-9A-F]+ rejected", session.text):
        raise Failure("the world did not stay through a burst of frames it understands:\n" + session.tail())
    log(f"the world stays through a burst of {sent} frames in one write")


def own_model_steps(window, session, game, work):
    """The bag opened: the helm of equipment place 0 carried onto an empty bag cell comes off,
    then carried back it is worn again; each change the realm answers builds the own model again,
    the second one wearing the helm's part (place 0)."""
    realm_out = os.path.join(work, "realm.out")
    session.refresh()
    mark = len(session.text)
    window.key("i")
    line = session.wait(r"items: bag window drawn \(bag 1\) at -?\d+,-?\d+", 10, game, start=mark)
    x, y = (int(v) for v in re.search(r"at (-?\d+),(-?\d+)", line).groups())
    helm = (x + 16 + 20, y + 52 + 20)
    empty_cell = 11
    cell = (x + 55 + 58 * (empty_cell % 6) + 20, y + 360 + 58 * (empty_cell // 6) + 20)

    def carry(source, target):
        ps.xdo("mousemove", "--window", window.id, *source)
        ps.xdo("mousedown", "1")
        ps.xdo("mousemove", "--window", window.id, (source[0] + target[0]) // 2, (source[1] + target[1]) // 2)
        ps.xdo("mousemove", "--window", window.id, *target)
        ps.xdo("mouseup", "1")

    time.sleep(max(0.3, 3 * session.frame_seconds()))
    carry(helm, cell)
    log(ps.realm_event(realm_out, rf"inventory-move 0 0 1 {empty_cell}", 10))
    off = session.wait(r"world: own model rebuilt for revision \d+, .*", 60, game, start=mark)
    if "place 0 item" in off:
        raise Failure(f"the helm taken off is still on the rebuilt model: {off}")
    log(off)
    session.refresh()
    mark = len(session.text)
    time.sleep(max(0.3, 3 * session.frame_seconds()))
    carry(cell, helm)
    log(ps.realm_event(realm_out, rf"inventory-move 1 {empty_cell} 0 0", 10))
    log(session.wait(r"world: own model asked again for revision \d+, wearing place 0 item", 10, game, start=mark))
    on = session.wait(r"world: own model rebuilt for revision \d+, .*", 60, game, start=mark)
    if "place 0 item" not in on:
        raise Failure(f"the helm put on has no part on the rebuilt model: {on}")
    log(on)
    session.refresh()
    mark = len(session.text)
    window.key("i")
    session.wait(r"items: bag window closed", 10, game, start=mark)


def start_scripted(args, work, name, extra, game_arguments, characters=("0:101:Aria:0:2:7",), ostrel=False,
                   screen=None):
    """A folder, a realm (with `extra`, "{address}" in it standing for the realm's) and the game
    started with `game_arguments` and a report; the realm, the game, its session log and the
    report's path."""
    folder = os.path.join(work, name)
    address = ps.free_login_address(ps.ROAD_ADDRESS_BLOCKS["front"])
    ps.prepare_folder(args, folder, address, ostrel=ostrel)
    extra = [argument.replace("{address}", address) for argument in extra]
    realm = ps.start_realm(args.realm, address, work, characters, f"realm-{name}.out", extra=extra)
    report = os.path.join(work, f"{name}.json")
    environment = dict(os.environ)
    for variable in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"):
        environment[variable] = os.path.join(work, name, variable.lower())
        os.makedirs(environment[variable], mode=0o700, exist_ok=True)
    environment["KORVAN_TEST_USER"] = ps.ACCOUNT
    environment["KORVAN_TEST_PASSWORD"] = ps.PASSWORD
    if screen:
        environment["KORVAN_TEST_SCREEN"] = screen
    output_path = os.path.join(work, f"{name}.out")
    with open(output_path, "a") as output:
        game = subprocess.Popen([os.path.join(folder, "game"), "--warp", *game_arguments, "--report", report],
                                cwd=folder, env=environment, stdout=output, stderr=subprocess.STDOUT)
    game.output_path = output_path
    return realm, game, ps.SessionLog(folder), report


def ended_failed(game, session, report, what):
    """Waits for the game to end on its own; its report must not say success."""
    try:
        game.wait(timeout=ps.bounded(120))
    except subprocess.TimeoutExpired:
        raise Failure(f"the game did not end after {what}:\n{session.tail()}")
    with open(report) as f:
        facts = json.load(f)
    if facts["status"] == "success":
        raise Failure(f"the run ended as a success after {what} (exit {game.returncode})")
    return facts


def lost_world_fails_the_run(args, work):
    """A scripted sign-in that entered the world and lost it (the realm closes the connection
    after the first write) ends failed, not waiting at the login screen as a success."""
    realm, game, session, report = start_scripted(args, work, "lost-world", ["--fault", "world:close"],
                                                  ["--auto-login"])
    try:
        session.wait(r"screen: world entered", 120, game)
        # The realm closes right after the world's first write: when the loss comes before the
        # sign-in's next step has seen the world up, it ends as a failed entry instead; both
        # end the run failed, which is what is checked below.
        log(session.wait(r"auto-login failed: (the world was lost after entry|Enter World refused or failed)", 60,
                         game))
        facts = ended_failed(game, session, report, "losing the world")
        log(f"the lost world ended the run with exit {game.returncode}, status {facts['status']}")
    finally:
        ps.stop(game, 30)
        ps.stop(realm, 10)


def truncated_server_list_logged(args, work):
    """The realm sends half of the server list and closes: the loss is in the session log with its
    reason, and the scripted run ends failed."""
    realm, game, session, report = start_scripted(args, work, "cut-list", ["--fault", "servers:close-mid-frame"],
                                                  ["--auto-login"])
    try:
        log(session.wait(r"screen: server list connection lost: Truncated login stream frame", 60, game))
        # The scripted sign-in does not wait for a list that can no longer come.
        log(session.wait(r"auto-login failed: the server list connection was lost", 20, game))
        ended_failed(game, session, report, "the cut-off server list")
    finally:
        ps.stop(game, 30)
        ps.stop(realm, 10)


def ostrel_server_row_chosen(args, work):
    """The newer artwork's server list with three servers, where the scripted sign-in leaves it:
    a click in the second row's band (197 x 20 from the middle less 130, 434 above the bottom,
    22 a row) marks that row, and Enter chooses its server."""
    servers = ["--server", "2:0:Hillside:{address}", "--server", "3:0:Moorland:{address}"]
    realm, game, session, report = start_scripted(args, work, "ostrel-rows", servers,
                                                  ["--auto-login", "--auto-roster"], ostrel=True, screen="servers")
    try:
        window = ps.Window(game)
        session.wait(r"screen: server list shown, 3 servers", 60, game)
        session.wait(r"auto-login done: server list reached", 60, game)
        w, h = window.width, window.height
        # The middle of row 1's band (the second server), right of the first row's text column.
        x, y = w // 2 - 130 + 98, h - 434 + 22 + 10
        session.refresh()
        mark = len(session.text)
        window.click(x, y)
        time.sleep(max(0.3, 3 * session.frame_seconds()))
        window.key("Return")
        log(session.wait(r"screen: server 2 chosen", 10, game, start=mark))
    finally:
        ps.stop(game, 30)
        ps.stop(realm, 10)


def stranger_invitation_named(args, work):
    """In the realm's union scene a stranger comes into view and invites the player to a party;
    the invitation carries only the stranger's id, and the question names the stranger."""
    realm, game, session, report = start_scripted(args, work, "stranger", ["--world-union-scene", "on"],
                                                  ["--auto-login"])
    try:
        session.wait(r"screen: world entered", 120, game)
        window = ps.Window(game)
        ps.answer_guild_invitation(window, session, game)
        log(session.wait(r"party: invitation 1 from 9401 \(Tova\) prompted", 30, game))
    finally:
        ps.stop(game, 30)
        ps.stop(realm, 10)


def road(args, work):
    stranger_invitation_named(args, work)
    lost_world_fails_the_run(args, work)
    truncated_server_list_logged(args, work)
    ostrel_server_row_chosen(args, work)
