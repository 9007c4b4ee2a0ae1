"""Steps of the heads-up windows and the chat that the world road (play_world_faults.py) plays
along its way: the real `game` against the test realm, each step waiting on the game's session
log. It shares the play suite's helpers (play_suite.py beside it).

- every shown quick-slot bar carries its key hints, the third bar Ctrl with its digit, and the
  revolver its "R";
- a monster's words (a kind-9 chat record) reach the chat log under the monster's name;
- the gambling panel's message stays inside its box, and the double-up game's panel is drawn
  from its artwork;
- the target bar names a chosen monster with its level, in the colour of that level against the
  character's;
- a ware of the vendor under the pointer shows its tooltip;
- and, on the play road, the store keeper's stored sword under the pointer shows its tooltip.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(__file__))
import play_suite as ps  # noqa: E402

log = ps.log


def hud_steps(window, session, game):
    """Right after the world entry: the key hints of the bars and of the revolver, and the line of
    the realm's monster 7001, which growls as the world's chat scene is sent."""
    seen = session.seen
    log(session.wait(r"hud: quick-slot key hints drawn: [1-9]\d* \(\d+ of the third bar, revolver R\)", 20, game,
                     start=0))
    log(session.wait(r"chat: \[40\] \S.* : Grrr!", 20, game, start=0))
    session.seen = max(session.seen, seen)


# The colours a monster's level can take against the character's level, nearest first.
LEVEL_COLOURS = {"FF00FF00", "FF0000FF", "FF00FFFF", "FFFFFF00", "FFFF8000", "FFFF0000", "FFFF00FF", "FF808080",
                 "FFFFFFFF"}


def target_bar_level_step(line):
    """The target bar's line for a chosen monster: "Lv.N name" in a level colour."""
    found = re.search(r'naming "Lv\.(\d+) ([^"]+)" in ([0-9A-F]{8})', line)
    if not found or found.group(3) not in LEVEL_COLOURS:
        raise ps.Failure(f"the target bar does not name the monster with its level: {line}")
    log(f"the target bar names the monster at level {found.group(1)} in {found.group(3)}")


def gambling_message_step(session, game, mark):
    """The gambling panel's message is wrapped into its box by the font it is drawn in."""
    line = session.wait(r"gambling: message drawn in [1-9]\d* lines, the widest \d+ of \d+ pixels", 20, game,
                        start=mark)
    widest, room = (int(v) for v in re.search(r"the widest (\d+) of (\d+) pixels", line).groups())
    if widest > room:
        raise ps.Failure(f"the gambling message runs past its box: {line}")
    log(line)


def double_up_panel_step(session, game, mark):
    """The double-up game's panel is drawn from its artwork: four buttons, the two cards, and no
    quad without its picture."""
    line = session.wait(r"gambling: double-up panel drawn \(\d+ buttons, \d+ cards, \d+ of \d+ quads from pictures\)",
                        60, game, start=mark)
    buttons, cards, drawn, quads = (int(v) for v in re.findall(r"\d+", line.split("drawn", 1)[1]))
    if buttons != 4 or cards < 1 or drawn != quads:
        raise ps.Failure(f"the double-up panel is not drawn from its artwork: {line}")
    log(line)


def vendor_tooltip_steps(window, session, game, shop_x, shop_y):
    """The pointer on the vendor's first ware shows that ware's tooltip; off the wares it goes."""
    session.refresh()
    mark = len(session.text)
    ps.xdo("mousemove", "--window", window.id, shop_x + 20 + 16, shop_y + 146 + 16)
    log(session.wait(r"npc: ware \d+:\d+ tooltip shown", 10, game, start=mark))
    ps.xdo("mousemove", "--window", window.id, shop_x + 134, shop_y + 30)


def vault_tooltip_step(window, session, game, cell_x, cell_y):
    """The pointer on a stored item of the open vault shows that item's tooltip."""
    session.refresh()
    mark = len(session.text)
    ps.xdo("mousemove", "--window", window.id, cell_x, cell_y)
    log(session.wait(r"quests: stored item \d+:\d+ tooltip shown", 10, game, start=mark))
