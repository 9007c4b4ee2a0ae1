#!/usr/bin/env bash
# Installs the dependencies, builds the programs and runs their main job on built-in demo
# data against local test peers only (loopback addresses).
#
#   scripts/demo.sh            everything headless; pictures under <build>/demo-pictures
#   scripts/demo.sh --window   the same, then the game in a window on the display (DISPLAY),
#                              started as the launcher starts it (signed in to a test realm, on
#                              the character screen, Start enters the world); close it to end
set -euo pipefail
window=0
for argument in "$@"; do
    case "$argument" in
    --window) window=1 ;;
    *) echo "usage: scripts/demo.sh [--window]" >&2; exit 2 ;;
    esac
done
cd "$(dirname "$0")/.."
echo "== checking the build dependencies (scripts/install-deps.sh; installs what is missing with apt-get)"
bash scripts/install-deps.sh
build=${KORVAN_BUILD_DIR:-build}
# The demo build pins the digest of the test realm's made-up login key (tools/realm), so that
# it signs in to the realm; release builds are configured without it.
realm_key_digest=$(sed -n 's/^modulus-sha256 = //p' tools/realm/test_login_key.txt)
# Likewise the public halves of the demo update channel's made-up keys
# (tools/update_server/test_update_keys.txt), so that the supervisor and the update helper
# install from the test update server.
channel_key=$(sed -n 's/^channel-public = //p' tools/update_server/test_update_keys.txt)
release_key=$(sed -n 's/^release-public = //p' tools/update_server/test_update_keys.txt)
echo "== configuring $build/ (CMake, Ninja, Release)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVAN_LOGIN_KEY_DIGESTS="$realm_key_digest" \
    -DLUMARIS_CHANNEL_KEY_HEX="$channel_key" -DKORVAN_RELEASE_KEY_HEX="$release_key" >/dev/null
# Only what the demo runs: the five programs and the test peers and fixture writers it uses
# (the tests and benchmarks are scripts/test.sh's).
demo_targets=(game LumarisLauncher LumarisSupervisor LumarisUpdateHelper LumarisBootstrap
    korvan-demo-folder korvan-world-writer korvan-world-compiler korvan-test-realm korvan-realm-sign-in
    lumaris-test-update-server)
echo "== building the five programs and the demo's tools (${#demo_targets[@]} targets; the first build takes a while)"
cmake --build "$build" -j"$(nproc)" --target "${demo_targets[@]}"
top=$(pwd)

demo=$(mktemp -d)
trap 'kill ${realm_pid:-} ${world_realm_pid:-} ${update_pid:-} ${helper_pid:-} ${window_realm_pid:-} 2>/dev/null || true; rm -rf "$demo"' EXIT
export XDG_DATA_HOME="$demo/user/data" XDG_CONFIG_HOME="$demo/user/config" XDG_RUNTIME_DIR="$demo/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
display=${DISPLAY:-}
unset DISPLAY WAYLAND_DISPLAY # notices go to the console and the session log

# A game folder as a development build has it: the program, game.ini and a loose data folder
# written from nothing by korvan-demo-folder (the login and character-selection worlds, a field
# map with its timeline, a dungeon, the sky, textures in each format, the message table, the
# screens' artwork, the playable characters' models and animations, monster and NPC models, the
# data tables, and map 7 also compiled into content/Worlds with its registry).
game_dir="$demo/game"
mkdir -p "$game_dir"
cp "$top/$build/client/app/game" "$game_dir/game"
printf '[gsCommon]\nLogDefaultListener=1\nLogLevel=0\n[Text]\nCodePage=949\n' > "$game_dir/game.ini"
"$top/$build/tools/fixtures/korvan-demo-folder" "$game_dir" --shoulder-owl
# The pictures the demo draws outlive its temporary folder.
pictures="$top/$build/demo-pictures"
rm -rf "$pictures" && mkdir -p "$pictures"
cd "$game_dir"

step() { printf '\n== %s\n' "$*"; }

step "game --help"
./game --help
step "game (without the launcher)"
./game || true
step "game --frames 0 (refused)"
./game --frames 0 || echo "exit $?"
step "game --warp --frames 60 --report run.json (bounded run on the software adapter, offscreen)"
./game --warp --frames 60 --report run.json
python3 - <<'PY'
import json
r = json.load(open("run.json"))
for key in ("status", "presented_frames", "adapter", "resolution", "login_scene", "authenticated_pack_entries"):
    print(f"  {key}: {r.get(key)}")
PY

step "game --warp --verify-preview --capture (the login scene drawn on the software adapter)"
./game --warp --frames 30 --verify-preview --capture "$pictures/login.bmp" --report picture.json
python3 - <<'PY'
import json
r = json.load(open("picture.json"))
for key in ("status", "login_source_parts", "login_source_textures", "login_depth_verified_geometry_pixels",
            "login_diagnostics"):
    print(f"  {key}: {r.get(key)}")
PY
echo "  login scene picture: $pictures/login.bmp"

step "game --server-preview and --loading-preview 3 (the newer login artwork's server list and loading screen)"
# A copy of the folder with the newer original artwork of the login screens, which these
# previews draw; the folder above keeps the older look, which the sign-in below goes through.
ostrel_dir="$demo/game-ostrel"
cp -r "$game_dir" "$ostrel_dir"
"$top/$build/tools/fixtures/korvan-demo-folder" "$ostrel_dir" --ostrel-artwork
(
    cd "$ostrel_dir"
    ./game --warp --frames 20 --verify-preview --server-preview --capture "$pictures/server.bmp" \
        --report server.json
    ./game --warp --frames 20 --verify-preview --loading-preview 3 --capture "$pictures/loading.bmp" \
        --report loading.json
    python3 - <<'PY'
import json
for name in ("server.json", "loading.json"):
    r = json.load(open(name))
    print(f"  {name}: status={r.get('status')} error={r.get('error')!r}")
PY
)
echo "  server list picture: $pictures/server.bmp"
echo "  loading screen picture: $pictures/loading.bmp"

step "game --probe-only --report probe-world.json (decodes the login world without a window)"
./game --probe-only --report probe-world.json
python3 - <<'PY'
import json
r = json.load(open("probe-world.json"))
for key in ("status", "login_unparsed_world_bytes", "login_diagnostics"):
    print(f"  {key}: {r.get(key)}")
PY

step "test realm on 127.0.0.2 (its made-up key, pinned by this build) and game --probe-login 127.0.0.2"
"$top/$build/tools/realm/korvan-test-realm" --address 127.0.0.2 --port 30800 --lifetime-ms 30000 \
    --account demo:demo-password --server 1:0:Lakeside:127.0.0.2 \
    --character 0:101:Aria:0:2:7 --character 1:102:Bren:1:1:3 --faction 1 > realm.out 2>&1 &
realm_pid=$!
for _ in $(seq 1 100); do grep -q listening realm.out 2>/dev/null && break; sleep 0.1; done
cat realm.out
./game --probe-login 127.0.0.2 --report probe.json || true
python3 - <<'PY'
import json
r = json.load(open("probe.json"))
for key in ("status", "login_greeting_received", "error"):
    print(f"  {key}: {r.get(key)}")
PY

step "the whole sign-in against the realm with the pinned key: login, server list, admission, roster"
KORVAN_TEST_USER=demo KORVAN_TEST_PASSWORD=demo-password "$top/$build/tools/realm/korvan-realm-sign-in" 127.0.0.2

step "game --auto-login --auto-roster against the realm: the same sign-in through the game's own screens"
# The realm as the login server of this folder; KORVAN_TEST_CAPTURE has the scripted run write
# its last frame, the character screen, as a picture.
printf '[Network]\nLoginAddress = "127.0.0.2"\n' > client.toml
KORVAN_TEST_CAPTURE="$pictures/character.bmp" KORVAN_TEST_USER=demo KORVAN_TEST_PASSWORD=demo-password \
    ./game --warp --auto-login --auto-roster --seconds 10 --report auto-login.json
grep -E 'auto-login|screen:' session-*.log | tail -n 6
python3 - <<'PY'
import json
r = json.load(open("auto-login.json"))
for key in ("status", "character_roster_received", "occupied_character_slots", "character_background_rendered",
            "error"):
    print(f"  {key}: {r.get(key)}")
PY
rm client.toml
echo "  character screen picture: $pictures/character.bmp"

step "game --auto-login into the world: Enter World loads the character's map"
# A realm of its own on 127.0.0.3 whose world service keeps the character on map 7 (the field
# map: terrain, sky, water) among a few monsters, NPCs and other players that walk, take damage
# and die, a few steps ahead of the spawn so that the picture shows them, with a guild, friends,
# the game clock and a warehouse for the report (its guild invitation left out, so no prompt
# stands over the picture), and two players by the spawn, one of them under his stall's sign;
# it outlives the run,
# so the run ends by its own clock with its last frame in the world.
"$top/$build/tools/realm/korvan-test-realm" --address 127.0.0.3 --port 30800 --lifetime-ms 40000 \
    --account demo:demo-password --server 1:0:Lakeside:127.0.0.3 --character 0:101:Aria:0:2:7 \
    --faction 1 --world-leave-replies on --world-actors 6 --world-actor-hits 200 --world-actors-near-spawn on --world-effect-scene on --world-chat-showcase on --world-inventory on --world-drops on --world-own-mount 14 --world-companions on \
    --world-guild-scene on --world-guild-invitation off --world-party-standing on --world-neighbours on > world-realm.out 2>&1 &
world_realm_pid=$!
for _ in $(seq 1 100); do grep -q listening world-realm.out 2>/dev/null && break; sleep 0.1; done
printf '[Network]\nLoginAddress = "127.0.0.3"\n' > client.toml
# The run's report says how it ended; a world frame the capture refuses ends it with an error.
# It ends twelve seconds after entering the world (the time limit only bounds a run that never
# gets there), so that the picture shows the same moment however long the sign-in took.
# KORVAN_TEST_SCREENSHOT presses the screenshot key once the world has settled: the frame goes
# to SCREENSHOT/Korvan0000.JPG beside the game (the chat names it). KORVAN_TEST_STAT_WINDOW opens
# the stat window once the world has settled, so the picture shows it beside the status window.
KORVAN_TEST_CAPTURE="$demo/last-frame.bmp" KORVAN_TEST_USER=demo KORVAN_TEST_PASSWORD=demo-password \
    KORVAN_TEST_SETTLE_SECONDS=12 KORVAN_TEST_SCREENSHOT=1 KORVAN_TEST_STAT_WINDOW=1 ./game --warp --auto-login --seconds 60 --report world.json || echo "  the world run exited with $?"
grep -E 'screen: (enter|world|map)|screenshot: ' session-*.log | tail -n 5
if [ -d SCREENSHOT ] && ls SCREENSHOT/*.JPG > /dev/null 2>&1; then
    ls -l SCREENSHOT
    cp SCREENSHOT/Korvan0000.JPG "$pictures/world-screenshot.jpg"
    echo "  screenshot: $pictures/world-screenshot.jpg"
else
    echo "  no screenshot was written (above)"
fi
python3 - <<'PY'
import json
def find(d, key):
    if isinstance(d, dict):
        for k, v in d.items():
            found = v if k == key else find(v, key)
            if found is not None:
                return found
    return None
r = json.load(open("world.json"))
for key in ("status", "world_entered", "world_map", "world_source", "world_final_position", "world_error"):
    print(f"  {key}: {find(r, key)}")
# The world's state at the end of the stay is no key of the report: the run leaves it in the
# session log.
import glob
lines = [line for name in sorted(glob.glob("session-*.log"))
         for line in open(name, encoding="utf-8", errors="replace") if "run facts world: " in line]
if lines:
    facts = json.loads(lines[-1].split("run facts world: ", 1)[1])
    for key in ("world_guild_name", "world_friends", "world_game_clock_seconds", "world_warehouse_items"):
        print(f"  {key}: {facts.get(key)}")
PY
rm client.toml
kill "$world_realm_pid" 2>/dev/null || true
# The last frame is a world frame only when the run is still in the world at its end.
if [ -f "$demo/last-frame.bmp" ] &&
    python3 -c 'import json,sys; sys.exit(0 if json.load(open("world.json")).get("world_entered") else 1)'; then
    mv "$demo/last-frame.bmp" "$pictures/world.bmp"
    echo "  world picture: $pictures/world.bmp"
else
    echo "  no world picture: the run did not stay in the world or its frame was refused (above)"
fi

step "the same world with the modern lighting (LIGHTING 1 in the player settings' graphics.toml)"
# The relit world: sun shadows from four cascades, sky light, haze and the filmic tone curve.
"$top/$build/tools/realm/korvan-test-realm" --address 127.0.0.3 --port 30800 --lifetime-ms 40000 \
    --account demo:demo-password --server 1:0:Lakeside:127.0.0.3 --character 0:101:Aria:0:2:7 \
    --faction 1 --world-leave-replies on --world-actors 6 --world-actor-hits 200 --world-actors-near-spawn on --world-effect-scene on --world-inventory on --world-drops on --world-own-mount 14 \
    --world-guild-scene on --world-guild-invitation off > modern-realm.out 2>&1 &
world_realm_pid=$!
for _ in $(seq 1 100); do grep -q listening modern-realm.out 2>/dev/null && break; sleep 0.1; done
printf '[Network]\nLoginAddress = "127.0.0.3"\n' > client.toml
settings_folder="$XDG_DATA_HOME/Quillmere"
mkdir -p "$settings_folder"
graphics_before=$(cat "$settings_folder/graphics.toml" 2>/dev/null || true)
if grep -q '^\[D3D12\]' <<<"$graphics_before"; then
    sed "/^\[D3D12\]/a LIGHTING = '1'" <<<"$graphics_before" > "$settings_folder/graphics.toml"
else
    printf "%s\n[D3D12]\nLIGHTING = '1'\n" "$graphics_before" > "$settings_folder/graphics.toml"
fi
# The field map comes from its compiled twin this time (its registry in the game data), whose
# modern ground, grass and objects the modern lighting draws.
cp -r content/Worlds data/Worlds
KORVAN_TEST_CAPTURE="$demo/modern-frame.bmp" KORVAN_TEST_USER=demo KORVAN_TEST_PASSWORD=demo-password \
    KORVAN_TEST_SETTLE_SECONDS=12 ./game --warp --auto-login --seconds 60 --report modern-world.json || echo "  the modern world run exited with $?"
rm -rf data/Worlds
printf '%s\n' "$graphics_before" > "$settings_folder/graphics.toml"
rm client.toml
kill "$world_realm_pid" 2>/dev/null || true
grep -h 'lighting:' session-*.log | tail -n 1
grep -h 'modern terrain: first drawn\|modern objects: first drawn' session-*.log | tail -n 2
if [ -f "$demo/modern-frame.bmp" ] &&
    python3 -c 'import json,sys; sys.exit(0 if json.load(open("modern-world.json")).get("world_entered") else 1)'; then
    mv "$demo/modern-frame.bmp" "$pictures/world-modern.bmp"
    echo "  modern world picture: $pictures/world-modern.bmp"
else
    echo "  no modern world picture: the run did not stay in the world or its frame was refused (above)"
fi

step "test update server on 127.0.0.1: a demo channel with two releases and a transfer plan"
# Signed with the made-up keys of tools/update_server/test_update_keys.txt, whose public halves
# this build carries (configured above), so that the supervisor and the helper install from it.
"$top/$build/tools/update_server/lumaris-test-update-server" --demo "$demo/update-site" --mirrors 2 \
    --keys "$top/tools/update_server/test_update_keys.txt" --lifetime-ms 60000 > update.out 2>&1 &
update_pid=$!
for _ in $(seq 1 100); do grep -q '^ready' update.out 2>/dev/null && break; sleep 0.1; done
cat update.out
(cd "$demo/update-site" && find . -type f | sort)
channel_url=$(sed -n 's/^mirror 0 //p' update.out)
python3 - "$channel_url" <<'PY'
import sys, urllib.request
print("  channel.body:", urllib.request.urlopen(sys.argv[1] + "channel.body").read().decode())
PY

# Each program's main job prints its own lines; the one-line result follows them.
result() { printf '  => %s\n' "$*"; }
install_root="$demo/Lumaris"
mkdir -p "$install_root/Game" "$install_root/Launcher" "$demo/supervised/Game"

step "LumarisSupervisor: fetch, update, verify and start an install from the test update server"
supervisor="$top/$build/updater/LumarisSupervisor"
supervised="$demo/supervised/Game"
store="$demo/supervised/Store"
if "$supervisor" "$store" fetch "$channel_url" --install "$supervised" | tail -n 4 &&
    "$supervisor" "$supervised" update "$channel_url" &&
    "$supervisor" "$supervised" verify &&
    "$supervisor" "$supervised" start; then
    result "supervisor: fetched the demo channel, installed and verified its release, ready to start"
else
    result "supervisor: failed (exit $?; its error line is above)"
fi

step "LumarisUpdateHelper --serve: an install from the local store through the update pipe"
# The pipe lives in a folder of the demo's own (LUMARIS_SERVICE_DIR); the request is what the
# launcher sends: the verb, a tab and the store folder, which the helper gets opened as the
# caller opened it.
export LUMARIS_SERVICE_DIR="$demo/service"
mkdir -p "$LUMARIS_SERVICE_DIR"
"$top/$build/updater/LumarisUpdateHelper" --serve "$install_root" > helper.out 2>&1 &
helper_pid=$!
for _ in $(seq 1 100); do [ -S "$LUMARIS_SERVICE_DIR/LumarisUpdate.sock" ] && break; sleep 0.1; done
pipe_request() {
    python3 - "$LUMARIS_SERVICE_DIR/LumarisUpdate.sock" "$1" <<'PY'
import socket, sys
with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as pipe:
    pipe.settimeout(60)
    pipe.connect(sys.argv[1])
    pipe.sendall(sys.argv[2].encode())
    pipe.shutdown(socket.SHUT_WR)
    answer = b""
    while chunk := pipe.recv(65536):
        answer += chunk
code, _, output = answer.decode().partition("\n")
sys.stdout.write(output)
sys.exit(int(code) if code.lstrip("-").isdigit() else 1)
PY
}
if pipe_request "install	$store" && pipe_request verify; then
    result "update helper: installed the release from the local store and verified it, through its pipe"
else
    result "update helper: failed (exit $?; its answer is above)"
fi
kill "$helper_pid" 2>/dev/null || true
unset LUMARIS_SERVICE_DIR

step "LumarisBootstrap: the launcher from slot A, then a damaged candidate in slot B"
# An installed layout: the bootstrap in its own folder beside Launcher/, slot A holding the
# launcher with its recorded SHA-256 (the launcher answers --version, which the bootstrap hands on).
mkdir -p "$install_root/Bootstrap" "$install_root/Launcher/A" "$install_root/Launcher/B" \
    "$install_root/Launcher/State"
cp "$top/$build/bootstrap/LumarisBootstrap" "$install_root/Bootstrap/"
cp "$top/$build/launcher/LumarisLauncher" "$install_root/Launcher/A/"
launcher_sha=$(sha256sum "$install_root/Launcher/A/LumarisLauncher" | cut -d' ' -f1)
write_slots() {
    printf 'generation=1\nactive=A\nactiveSha256=%s\ncandidate=%s\ncandidateGeneration=%s\ncandidateSha256=%s\nattempts=0\n' \
        "$launcher_sha" "$1" "$2" "$3" > "$install_root/Launcher/State/slots"
}
# Waits (bounded) until the started launcher has printed its version line.
launched() { for _ in $(seq 1 100); do grep -q '^LumarisLauncher ' "$1" 2>/dev/null && return 0; sleep 0.1; done; return 1; }
write_slots - 0 ""
"$install_root/Bootstrap/LumarisBootstrap" --version > bootstrap-a.out 2>&1 || true
if launched bootstrap-a.out; then
    cat bootstrap-a.out
    result "bootstrap: started the known-good launcher from slot A ($(tail -n 1 "$install_root/Launcher/State/journal.log"))"
else
    result "bootstrap: slot A did not start (journal: $(tail -n 1 "$install_root/Launcher/State/journal.log" 2>/dev/null))"
fi
# A candidate in slot B whose bytes were damaged after its digest was recorded.
cp "$install_root/Launcher/A/LumarisLauncher" "$install_root/Launcher/B/"
write_slots B 2 "$launcher_sha"
printf 'damage' >> "$install_root/Launcher/B/LumarisLauncher"
"$install_root/Bootstrap/LumarisBootstrap" --version > bootstrap-b.out 2>&1 || true
if launched bootstrap-b.out; then
    sed 's/^/  journal: /' "$install_root/Launcher/State/journal.log" | tail -n 4
    result "bootstrap: refused the damaged candidate in slot B and fell back to slot A"
else
    result "bootstrap: no launcher started after the damaged candidate (journal above)"
fi

step "LumarisLauncher --selftest (the launcher's own checks over its units)"
"$top/$build/launcher/LumarisLauncher" --selftest | tail -n 3

step "a compiled world: the demo folder's map 7 from its NWORLD file, loaded through the world registry"
"$top/$build/tools/fixtures/korvan-world-compiler" load "$game_dir/data" "$game_dir/content" 7
maps="$demo/maps"
"$top/$build/tools/fixtures/korvan-world-writer" scene field "$maps/data" world/3.wld >/dev/null
"$top/$build/tools/fixtures/korvan-world-compiler" field 3 "$maps/content"
(cd "$maps/content" && find . -type f | sort)
"$top/$build/tools/fixtures/korvan-world-compiler" load "$maps/data" "$maps/content" 3
# A damaged file registered with the fallback flag: the map loads its original world instead.
"$top/$build/tools/fixtures/korvan-world-compiler" field 3 "$maps/content" fallback
truncate -s 4096 "$maps/content/Worlds/Map03.nworld"
"$top/$build/tools/fixtures/korvan-world-compiler" load "$maps/data" "$maps/content" 3

step "session log"
cat session-*.log

step "the pictures and the run reports"
for picture in login server loading character world world-modern; do
    if [ -f "$pictures/$picture.bmp" ]; then
        printf '  %-10s %s (%s bytes)\n' "$picture" "$pictures/$picture.bmp" "$(stat -c %s "$pictures/$picture.bmp")"
    else
        printf '  %-10s not written\n' "$picture"
    fi
done
python3 - run.json picture.json probe-world.json probe.json auto-login.json world.json <<'PY'
import json, sys
facts = ("presented_frames", "preview_nonbackground_pixels", "auto_login_stage", "character_roster_received",
         "world_entered", "world_map", "world_error", "error")
for name in sys.argv[1:]:
    r = json.load(open(name))
    shown = [f"{k}={r[k]}" for k in facts if r.get(k) not in (None, "", 0, False, [])]
    print(f"  {name:17} status={r.get('status')} " + " ".join(shown))
PY
# The sound of each run is no key of its report: each run left it in the session log.
grep -h 'run facts audio: ' session-*.log | sed 's/^.*run facts audio: /  sound: /' || true

if (( window )); then
    step "the game in a window: sign-in, character screen and world against a test realm"
    if [ -z "$display" ]; then
        echo "  --window needs a display: DISPLAY is not set"
    else
        cd "$game_dir"
        # Its world has monsters, NPCs and another player ahead of the spawn, and answers a sit
        # and Escape's leave countdown as the world service does.
        "$top/$build/tools/realm/korvan-test-realm" --address 127.0.0.4 --port 30800 --lifetime-ms 600000 \
            --account demo:demo-password --server 1:0:Lakeside:127.0.0.4 --character 0:101:Aria:0:2:7 \
            --faction 1 --world-actors 6 --world-actor-hits 200 --world-actors-near-spawn on --world-sit-replies on --world-inventory on \
            --world-leave-replies on --world-leave-delay-ms 3000 --world-companions on > window-realm.out 2>&1 &
        window_realm_pid=$!
        for _ in $(seq 1 100); do grep -q listening window-realm.out 2>/dev/null && break; sleep 0.1; done
        printf '[Network]\nLoginAddress = "127.0.0.4"\n' > client.toml
        DISPLAY="$display" KORVAN_TEST_USER=demo KORVAN_TEST_PASSWORD=demo-password \
            ./game --warp --auto-login --auto-roster --report window.json || echo "  the window run exited with $?"
        rm client.toml
    fi
fi
