"""Steps of the dialog windows and the HUD that run inside another road, each waiting on the
game's session log or a realm record:
- expel_with_prompt: the community window's "Expel from guild" on the chosen member asks first;
  the box's Yes sends the expulsion (0x0D0A), which the realm records;
- accept_applicant: on the Applicants page the realm's applicant chosen and Accept pressed: the
  chat names the accepted applicant (message 448) and the answer (0x0D08) reaches the realm;
- equip_swap_refused: the worn helm carried onto the bag's other helm, which the character's
  class may not wear, stays on: the refusal is told and nothing goes to the realm;
- target_bar_staff_label: a staff account's target bar names a monster with its id.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import play_suite as ps  # noqa: E402

log = ps.log


def expel_with_prompt(window, session, game, work, social_x, social_y, w, h, name="Brin"):
    """With the community window open on the guild's members and `name` chosen: Expel opens the
    confirm prompt naming the member, nothing goes to the realm until Yes, then 0x0D0A does."""
    session.refresh()
    mark = len(session.text)
    window.click(social_x + 554 + 104, social_y + 280 + 15)
    log(session.wait(rf"community: expel of {name} asked", 10, game, start=mark))
    log(session.wait(rf"screen: box 17 open: Expel {name} from the guild\?", 10, game, start=mark))
    realm_out = os.path.join(work, "realm.out")
    with open(realm_out, encoding="utf-8", errors="replace") as f:
        if "request 0D0A" in f.read():
            raise ps.Failure("the expulsion reached the realm before the prompt was answered")
    window.click(*ps.box_button(17, w, h))
    log(session.wait(r"world: confirm prompt 5 answered yes", 10, game, start=mark))
    log(ps.realm_event(realm_out, r"request 0D0A", 10))


def accept_applicant(window, session, game, work, social_x, social_y, name="Dara"):
    """With the community window open on the guild's members, the master opens the Applicants
    page, chooses the applicant and accepts: the chat says whom, then 0x0D08 goes to the realm."""
    session.refresh()
    mark = len(session.text)
    window.click(social_x + 60, social_y + 288 + 12)
    log(session.wait(r"community: page 1 shown", 10, game, start=mark))
    window.click(social_x + 250, social_y + 130 + 19)
    log(session.wait(rf"community: {name} chosen", 10, game, start=mark))
    window.click(social_x + 554 + 50, social_y + 244 + 15)
    log(session.wait(rf"chat: \[22\] {name} was accepted into the guild\.", 10, game, start=mark))
    log(ps.realm_event(os.path.join(work, "realm.out"), r"request 0D08", 10))


def equip_swap_refused(window, session, game, work, carry, bag_x, bag_y, bag_cell):
    """With the bags open on bag 1: the helm of equipment slot 0 carried onto bag cell 1 (the
    realm's second helm, for no class) is refused and no move is asked."""
    session.refresh()
    mark = len(session.text)
    carry((bag_x + 16 + 20, bag_y + 52 + 20), bag_cell(1))
    log(session.wait(r"items: picked up 0 0", 10, game, start=mark))
    log(session.wait(r"items: equip swap refused \(reason [2-6]\)", 10, game, start=mark))
    log(session.wait(r"chat: \[31\] Dark \w+ cannot be worn\.", 10, game, start=mark))
    with open(os.path.join(work, "realm.out"), encoding="utf-8", errors="replace") as f:
        if "inventory-move 0 0 1 1" in f.read():
            raise ps.Failure("the refused swap reached the realm")


def target_bar_staff_label(session, game, monster):
    """On a staff account (privilege 10 or less) the target bar names the chosen monster with
    its id after the name."""
    line = session.wait(rf'hud: target bar drawn at -?\d+,-?\d+ \(\d+ effects\) naming "[^"]*\(ID : {monster}\)"',
                        10, game, start=0)
    log(line)
