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
started=$SECONDS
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
    -DLUMARIS_PATCH_LIST_KEYS="$(sed -n 's/^public = //p' tools/test_site/test_patch_list_key.txt)" \
    -DLUMARIS_CHANNEL_KEY_HEX="$channel_key" -DKORVAN_RELEASE_KEY_HEX="$release_key" >/dev/null
# Only what the demo runs: the five programs and the test peers and fixture writers it uses
# (the tests and benchmarks are scripts/test.sh's).
demo_targets=(game LumarisLauncher LumarisSupervisor LumarisUpdateHelper LumarisBootstrap
    korvan-demo-folder korvan-world-writer korvan-world-compiler korvan-test-realm korvan-realm-sign-in
    lumaris-test-update-server lumaris-test-site)
# What the run leaves besides the pictures: the build's output, the session log, the programs'
# error output (the sound library's complaints about a machine without a sound card land there).
logs="$build/demo-logs"
rm -rf "$logs" && mkdir -p "$logs"
echo "== building the five programs and the demo's tools (${#demo_targets[@]} targets; the first build takes a while)"
build_started=$SECONDS
if ! cmake --build "$build" -j"$(nproc)" --target "${demo_targets[@]}" > "$logs/build.txt" 2>&1; then
    tail -n 40 "$logs/build.txt"
    echo "the build failed; its whole output is in $logs/build.txt" >&2
    exit 1
fi
build_seconds=$((SECONDS - build_started))
echo "  built in ${build_seconds} s ($(grep -c 'warning:' "$logs/build.txt" || true) compiler warnings; output in $logs/build.txt)"
top=$(pwd)
logs="$top/$logs"

demo=$(mktemp -d)
trap 'kill ${realm_pid:-} ${world_realm_pid:-} ${update_pid:-} ${helper_pid:-} ${window_game_pid:-} ${window_realm_pid:-} 2>/dev/null || true; rm -rf "$demo"' EXIT
export XDG_DATA_HOME="$demo/user/data" XDG_CONFIG_HOME="$demo/user/config" XDG_RUNTIME_DIR="$demo/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
display=${DISPLAY:-}
unset DISPLAY WAYLAND_DISPLAY # notices go to the console and the session log

step() { printf '\n== %s\n' "$*"; }
# Each program's main job prints its own lines; its one-line result follows them and is kept
# for the summary at the end.
results="$logs/results.txt"
: > "$results"
result() {
    printf '  => %s\n' "$*"
    printf '%s\n' "$*" >> "$results"
}
# A game run in the current folder; its error output goes to game-stderr.txt, and the lines
# that are not the sound library's are shown.
game_stderr="$logs/game-stderr.txt"
: > "$game_stderr"
run_game() {
    local before code=0
    before=$(wc -l < "$game_stderr")
    ./game "$@" 2>> "$game_stderr" || code=$?
    # An error line without its line break still ends this run's share.
    if [ -s "$game_stderr" ] && [ -n "$(tail -c 1 "$game_stderr")" ]; then echo >> "$game_stderr"; fi
    tail -n +"$((before + 1))" "$game_stderr" | grep -av '^ALSA lib ' | sed 's/^/  /' || true
    return "$code"
}
# "status=... key=value ..." of a run report: its status, error and the named facts found at any
# depth.
report_line() {
    python3 - "$@" <<'PY'
import json, sys
def find(d, key):
    if isinstance(d, dict):
        for k, v in d.items():
            found = v if k == key else find(v, key)
            if found is not None:
                return found
    return None
try:
    r = json.load(open(sys.argv[1]))
except (OSError, ValueError) as e:
    print(f"no report ({e})")
    sys.exit(0)
line = [f"status={r.get('status')}"]
for key in sys.argv[2:]:
    value = find(r, key)
    if isinstance(value, dict) and "width" in value:
        value = f"{value['width']}x{value['height']}"
    if value not in (None, ""):
        line.append(f"{key}={value}")
if r.get("error"):
    line.append(f"error={r.get('error')!r}")
print(" ".join(line))
PY
}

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

step "game --help"
run_game --help > "$logs/game-help.txt"
head -n 6 "$logs/game-help.txt"
result "game --help: $(wc -l < "$logs/game-help.txt") lines of usage ($logs/game-help.txt)"
step "game (without the launcher)"
result "game alone: $(run_game || true)"
step "game --frames 0 (refused)"
if refusal=$(run_game --frames 0 2>&1); then
    result "game --frames 0: accepted (not expected)"
else
    result "game --frames 0: refused ($(tail -n 1 "$game_stderr"))"
fi

step "game --warp --frames 60 --report run.json (bounded run on the software adapter, offscreen)"
run_game --warp --frames 60 --report run.json || true
result "game bounded run: $(report_line run.json presented_frames adapter resolution login_scene)"

step "game --warp --verify-preview --capture (the login scene drawn on the software adapter)"
run_game --warp --frames 30 --verify-preview --capture "$pictures/login.bmp" --report picture.json || true
result "game login scene picture: $(report_line picture.json login_source_parts login_source_textures)"

step "game --probe-only --report probe-world.json (decodes the login world without a window)"
run_game --probe-only --report probe-world.json || true
result "game --probe-only: $(report_line probe-world.json login_unparsed_world_bytes)"

step "test realm on 127.0.0.2 (its made-up key, pinned by this build) and game --probe-login 127.0.0.2"
# The demo realm's servers, as a player of the game sees them in the server list: a few named
# worlds, one of them full and one down for maintenance.
realm_servers=(--server 1:0:Lakeside:ADDRESS --server 2:0:Stonebridge:ADDRESS --server 3:0:Emberfall:ADDRESS
    --server 4:1:Highmoor:ADDRESS --server 5:2:Silverreach:ADDRESS)
servers_at() { printf '%s\n' "${realm_servers[@]//ADDRESS/$1}"; }
mapfile -t servers2 < <(servers_at 127.0.0.2)
"$top/$build/tools/realm/korvan-test-realm" --address 127.0.0.2 --port 30800 --lifetime-ms 180000 \
    --account demo:demo-password "${servers2[@]}" \
    --character 0:101:Aria:0:2:7 --character 1:102:Bren:1:1:3 --faction 1 > realm.out 2>&1 &
realm_pid=$!
for _ in $(seq 1 100); do grep -q listening realm.out 2>/dev/null && break; sleep 0.1; done
cat realm.out
run_game --probe-login 127.0.0.2 --report probe.json || true
result "game --probe-login: $(report_line probe.json login_greeting_received)"

step "the whole sign-in against the realm with the pinned key: login, server list, admission, roster"
if KORVAN_TEST_USER=demo KORVAN_TEST_PASSWORD=demo-password "$top/$build/tools/realm/korvan-realm-sign-in" 127.0.0.2 \
    > sign-in.out 2>&1; then
    tail -n 4 sign-in.out
    result "korvan-realm-sign-in: $(tail -n 1 sign-in.out)"
else
    cat sign-in.out
    result "korvan-realm-sign-in: failed (above)"
fi

step "game --auto-login --auto-roster against the realm: the same sign-in through the game's own screens"
# The realm as the login server of this folder; KORVAN_TEST_CAPTURE has the scripted run write
# its last frame, the character screen, as a picture.
printf '[Network]\nLoginAddress = "127.0.0.2"\n' > client.toml
# The run ends three seconds after the character screen was reached (the time limit only bounds
# one that never gets there), however long the sign-in took on this machine.
KORVAN_TEST_CAPTURE="$pictures/character.bmp" KORVAN_TEST_USER=demo KORVAN_TEST_PASSWORD=demo-password \
    KORVAN_TEST_SETTLE_SECONDS=3 run_game --warp --auto-login --auto-roster --seconds 60 --report auto-login.json ||
    true
grep -hE 'auto-login|screen:' session-*.log | tail -n 6
result "game sign-in to the character screen: $(report_line auto-login.json auto_login_stage character_roster_received occupied_character_slots)"
rm client.toml

step "the server list and the loading screen as the sign-in meets them"
# KORVAN_TEST_SCREEN stops the scripted sign-in where the picture is: "servers" on the server
# list once the realm's rows are in (its named servers, their load and the two closed ones),
# "loading" on the loading screen that Enter World brings up (the run does not take up the loaded
# map, so however fast it loads the screen stays); each run ends a little later with that frame
# as its picture.
printf '[Network]\nLoginAddress = "127.0.0.2"\n' > client.toml
signed_in() {
    KORVAN_TEST_USER=demo KORVAN_TEST_PASSWORD=demo-password KORVAN_TEST_SCREEN=$1 KORVAN_TEST_SETTLE_SECONDS=$2 \
        KORVAN_TEST_CAPTURE="$pictures/$3.bmp" run_game --warp --auto-login "${@:4}" --report "$3.json" || true
}
signed_in servers 2 server --auto-roster --seconds 60
result "game server list: $(report_line server.json auto_login_detail server_count)"
signed_in loading 1.5 loading --seconds 90
result "game loading screen: $(report_line loading.json auto_login_detail world_loading_image world_entered)"
rm client.toml

step "the newer login artwork (korvan-demo-folder <folder> --ostrel-artwork): its login screen, the diagnostic previews and its loading screen"
# A copy of the folder with the newer original artwork of the login screens. The server list
# and loading previews draw offline stand-ins (fixture rows, simulated stages) and say so on
# screen; they are checked here, while the pictures above show the screens the sign-in meets.
ostrel_dir="$demo/game-ostrel"
cp -r "$game_dir" "$ostrel_dir"
"$top/$build/tools/fixtures/korvan-demo-folder" "$ostrel_dir" --ostrel-artwork
(
    cd "$ostrel_dir"
    run_game --warp --frames 30 --verify-preview --capture "$pictures/login-newer.bmp" --report login-newer.json ||
        true
    result "game login screen, newer artwork: $(report_line login-newer.json)"
    run_game --warp --frames 20 --verify-preview --server-preview --report server-preview.json || true
    result "game --server-preview: $(report_line server-preview.json server_count)"
    run_game --warp --frames 20 --verify-preview --loading-preview 3 --report loading-preview.json || true
    result "game --loading-preview 3: $(report_line loading-preview.json world_loading_image)"
    # The loading screen that Enter World brings up in the newer look: the map's own loading
    # picture (one of the nine random ones) behind the loading bar.
    printf '[Network]\nLoginAddress = "127.0.0.2"\n' > client.toml
    signed_in loading 1.5 loading-newer --seconds 90
    result "game loading screen, newer artwork: $(report_line loading-newer.json auto_login_detail world_loading_image)"
    rm client.toml
)

step "game --auto-login --auto-roster, Create: the creation screen with its texts"
# A realm of its own that offers every creation mode; KORVAN_TEST_SCREEN=creation has the
# scripted sign-in press Create on the roster, and the run's last frame is the creation screen:
# the class cards with their names, the name panel, Check name, the sex choice, Back and Next.
kill "$realm_pid" 2>/dev/null || true
wait "$realm_pid" 2>/dev/null || true
"$top/$build/tools/realm/korvan-test-realm" --address 127.0.0.2 --port 30800 --lifetime-ms 120000 \
    --account demo:demo-password "${servers2[@]}" \
    --character 0:101:Aria:0:2:7 --faction 1 --max-mode 3 > creation-realm.out 2>&1 &
realm_pid=$!
for _ in $(seq 1 100); do grep -q listening creation-realm.out 2>/dev/null && break; sleep 0.1; done
printf '[Network]\nLoginAddress = "127.0.0.2"\n' > client.toml
signed_in creation 4 creation --auto-roster --seconds 60
result "game creation screen: $(report_line creation.json auto_login_detail)"
rm client.toml
kill "$realm_pid" 2>/dev/null || true

step "game --auto-login into the world: Enter World loads the character's map"
# A realm of its own on 127.0.0.3 whose world service keeps the character on map 7 (the field
# map: terrain, sky, water) among a few monsters, NPCs and other players that walk, take damage
# and die, a few steps ahead of the spawn so that the picture shows them, with a guild, friends,
# the game clock and a warehouse for the report (its guild invitation left out, so no prompt
# stands over the picture), and two players by the spawn, one of them under his stall's sign;
# it outlives the run,
# so the run ends by its own clock with its last frame in the world.
mapfile -t servers3 < <(servers_at 127.0.0.3)
"$top/$build/tools/realm/korvan-test-realm" --address 127.0.0.3 --port 30800 --lifetime-ms 120000 \
    --account demo:demo-password "${servers3[@]}" --character 0:101:Aria:0:2:7 \
    --faction 1 --world-leave-replies on --world-actors 6 --world-actor-hits 200 --world-actors-near-spawn on \
    --world-chat-showcase on --world-inventory on --world-drops on --world-own-mount 14 \
    --world-guild-scene on --world-guild-invitation off --world-party-standing on --world-neighbours on > world-realm.out 2>&1 &
world_realm_pid=$!
for _ in $(seq 1 100); do grep -q listening world-realm.out 2>/dev/null && break; sleep 0.1; done
printf '[Network]\nLoginAddress = "127.0.0.3"\n' > client.toml
# The player settings of one who ticked the world-entry announcement's "will not open from next
# time": the picture shows the world, not the announcement over its middle.
settings_folder="$XDG_DATA_HOME/Quillmere"
mkdir -p "$settings_folder"
printf "[INTERFACE]\nSHOW_MESSAGE_NOTICE = 'FALSE'\n" > "$settings_folder/game.toml"
# The run's report says how it ended; a world frame the capture refuses ends it with an error.
# It ends twelve seconds after entering the world (the time limit only bounds a run that never
# gets there), so that the picture shows the same moment however long the sign-in took.
# KORVAN_TEST_SCREENSHOT presses the screenshot key once the world has settled: the frame goes
# to SCREENSHOT/Korvan0000.JPG beside the game (the chat names it).
KORVAN_TEST_CAPTURE="$demo/last-frame.bmp" KORVAN_TEST_USER=demo KORVAN_TEST_PASSWORD=demo-password \
    KORVAN_TEST_SETTLE_SECONDS=12 KORVAN_TEST_SCREENSHOT=1 \
    run_game --warp --auto-login --seconds 60 --report world.json || echo "  the world run exited with $?"
grep -hE 'screen: (enter|world|map)|screenshot: ' session-*.log | tail -n 5
if [ -d SCREENSHOT ] && ls SCREENSHOT/*.JPG > /dev/null 2>&1; then
    cp SCREENSHOT/Korvan0000.JPG "$pictures/world-screenshot.jpg"
    echo "  screenshot: $pictures/world-screenshot.jpg"
else
    echo "  no screenshot was written (above)"
fi
result "game world entry: $(report_line world.json world_entered world_map world_source world_final_position world_error)"
# The world's state at the end of the stay is no key of the report: the run leaves it in the
# session log.
world_facts=$(grep -h 'run facts world: ' session-*.log | tail -n 1 | sed 's/^.*run facts world: //' || true)
if [ -n "$world_facts" ]; then
    result "game world facts (session log): $(python3 -c 'import json, sys
f = json.loads(sys.argv[1])
print(" ".join(f"{k}={f.get(k)}" for k in ("world_guild_name", "world_friends", "world_game_clock_seconds", "world_warehouse_items")))' "$world_facts")"
fi
rm client.toml
kill "$world_realm_pid" 2>/dev/null || true
# The last frame is a world frame only when the run is still in the world at its end.
if [ -f "$demo/last-frame.bmp" ] &&
    python3 -c 'import json,sys; sys.exit(0 if json.load(open("world.json")).get("world_entered") else 1)'; then
    mv "$demo/last-frame.bmp" "$pictures/world.bmp"
else
    echo "  no world picture: the run did not stay in the world or its frame was refused (above)"
fi

step "the same world with the modern lighting (LIGHTING 1 in the player settings' graphics.toml)"
# The relit world: sun shadows from four cascades, sky light, haze and the filmic tone curve.
"$top/$build/tools/realm/korvan-test-realm" --address 127.0.0.3 --port 30800 --lifetime-ms 120000 \
    --account demo:demo-password "${servers3[@]}" --character 0:101:Aria:0:2:7 \
    --faction 1 --world-leave-replies on --world-actors 6 --world-actor-hits 200 --world-actors-near-spawn on --world-inventory on --world-drops on --world-own-mount 14 \
    --world-guild-scene on --world-guild-invitation off > modern-realm.out 2>&1 &
world_realm_pid=$!
for _ in $(seq 1 100); do grep -q listening modern-realm.out 2>/dev/null && break; sleep 0.1; done
printf '[Network]\nLoginAddress = "127.0.0.3"\n' > client.toml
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
    KORVAN_TEST_SETTLE_SECONDS=12 run_game --warp --auto-login --seconds 60 --report modern-world.json ||
    echo "  the modern world run exited with $?"
rm -rf data/Worlds
printf '%s\n' "$graphics_before" > "$settings_folder/graphics.toml"
rm client.toml
kill "$world_realm_pid" 2>/dev/null || true
grep -h 'lighting:' session-*.log | tail -n 1
grep -h 'modern terrain: first drawn\|modern objects: first drawn' session-*.log | tail -n 2
result "game world with the modern lighting: $(report_line modern-world.json world_entered world_map world_source world_error)"
if [ -f "$demo/modern-frame.bmp" ] &&
    python3 -c 'import json,sys; sys.exit(0 if json.load(open("modern-world.json")).get("world_entered") else 1)'; then
    mv "$demo/modern-frame.bmp" "$pictures/world-modern.bmp"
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
if "$top/$build/launcher/LumarisLauncher" --selftest > "$logs/launcher-selftest.txt" 2>&1; then
    tail -n 3 "$logs/launcher-selftest.txt"
    result "launcher --selftest: $(tail -n 1 "$logs/launcher-selftest.txt")"
else
    tail -n 10 "$logs/launcher-selftest.txt"
    result "launcher --selftest: failed ($logs/launcher-selftest.txt)"
fi

step "LumarisLauncher in its window against lumaris-test-site: sign in, the update check, Play"
# On a private Xvfb (scripts/install-deps.sh installs it with xdotool): the launcher in its
# window signs in at the test site with the account, its password and the two-factor code typed
# into its page, and Play starts the game in the launcher's folder, here a stand-in that records
# how it was started. The site publishes a signed patch list of the launcher's folder (the build
# carries the list's key), so the launcher's update check reads it and checks the folder against it.
if ! command -v Xvfb > /dev/null || ! command -v xdotool > /dev/null; then
    result "launcher window: skipped (Xvfb or xdotool is not installed)"
else
    launcher_dir="$demo/launcher"
    mkdir -p "$launcher_dir"
    cp "$top/$build/launcher/LumarisLauncher" "$launcher_dir/"
    # The game's stand-in: its command line and which of the launcher's variables it was given
    # (their names only; the account and the one-time code stay out of the file).
    cat > "$launcher_dir/game" <<'SH'
#!/bin/sh
{ echo "started: $*"; env | sed -n 's/^\(KORVAN_[A-Z_]*\)=.*/given: \1/p' | sort; } > "$(dirname "$0")/stand-in.txt"
SH
    chmod +x "$launcher_dir/game"
    if python3 - "$top/client/app" "$top/$build/tools/test_site/lumaris-test-site" "$launcher_dir" \
        "$pictures/launcher.png" "$logs/launcher.txt" <<'PY'; then
import os, subprocess, sys, time
sys.path.insert(0, sys.argv[1])
import play_suite as ps
site_program, folder, picture, said = sys.argv[2:6]
code = "246810"
display = ps.start_display("1408x900x24")
site_out = open(os.path.join(folder, "site.out"), "w+")
site = subprocess.Popen([site_program, "--lifetime", "120000", "--request-log", "--user",
                         f"{ps.ACCOUNT}:{ps.PASSWORD}:{code}", "--patch-folder", folder],
                        stdout=site_out, stderr=subprocess.STDOUT)
requests = ps.SiteLog(site_out, site)
launcher = None
try:
    url = requests.wait(r"^site (\S+)", 20).split()[1]
    launcher = subprocess.Popen([os.path.join(folder, "LumarisLauncher"), f"--site={url}"],
                                cwd=folder, stdout=open(said, "w"), stderr=subprocess.STDOUT)
    window = ps.LauncherWindow(launcher)
    w, h = window.width, window.height
    requests.wait(r"^request GET /api/launcher/feed", 30, launcher)
    window.wait_pixels("the username field's focus ring", w - 220, 212, lambda p: p[1] > 150 and p[2] > 130)
    ps.xdo("windowfocus", "--sync", window.id)
    window.click(w - 220, 232)
    window.type(ps.ACCOUNT)
    window.click(w - 220, 308)
    window.type(ps.PASSWORD)
    window.key("Return")
    requests.wait(r"^request POST /api/launcher/login$", 20, launcher)
    window.wait_pixels("the Verify code button", w - 380, 452, ps.is_gold)
    window.click(w - 220, 300)
    window.type(code)
    window.key("Return")
    requests.wait(r"^request POST /api/launcher/login/two-factor$", 20, launcher)
    requests.wait(r"^request GET /api/launcher/me$", 20, launcher)
    print(f"  signed in as {ps.ACCOUNT} with the password and the two-factor code")
    # The play bar says the client is ready (its bar full and green), and Play shows.
    # The line under the bar that tells what the update check did moves the bar up a little, so
    # the bar is looked for along a short column.
    deadline = time.monotonic() + 30
    while not any(p[1] > 170 and p[1] > p[0] + 40
                  for p in (row[0] for row in ps.window_pixels(window.id, w // 2, h - 60, 1, 30))):
        if launcher.poll() is not None or time.monotonic() > deadline:
            raise ps.Failure("the play bar's ready bar did not show within 30 s")
        time.sleep(0.05)
    window.wait_pixels("the Play button", w - 250, h - 48, ps.is_gold)
    requests.wait(r"^request GET /launcher/manifest\.sig$", 5, launcher)
    with open(os.path.join(folder, "launcher-installed.txt"), encoding="utf-8", errors="replace") as f:
        listed = [line for line in f if line.strip()]
    print(f"  the update check read the signed patch list and recorded {len(listed)} installed lines")
    ps.grab_window(window.id, picture)
    print(f"  the launcher's window: {picture}")
    window.click(w - 145, h - 56)
    requests.wait(r"^request POST /api/launcher/play$", 20, launcher)
    stand_in = os.path.join(folder, "stand-in.txt")
    deadline = time.monotonic() + 30
    while not os.path.exists(stand_in) and time.monotonic() < deadline:
        time.sleep(0.1)
    if not os.path.exists(stand_in):
        raise ps.Failure("Play asked the site, but the game was not started within 30 s")
    print("  Play started the game's stand-in:")
    print("".join("    " + line for line in open(stand_in)), end="")
except ps.Failure as error:
    print(f"  {error}"[:3000])
    sys.exit(1)
finally:
    if launcher is not None:
        ps.stop(launcher, 20)
    ps.stop(site, 10)
    display.terminate()
    display.wait()
PY
        result "launcher window: signed in at the test site (password and two-factor code), the update check against the site's signed patch list, Play started the game's stand-in ($(head -n 1 "$launcher_dir/stand-in.txt"))"
    else
        result "launcher window: failed (above; its output in $logs/launcher.txt)"
    fi
fi

step "a compiled world: the demo folder's map 7 from its NWORLD file, loaded through the world registry"
compiled() {
    "$top/$build/tools/fixtures/korvan-world-compiler" "$@" > "$demo/compiler.out" 2>&1
    local code=$?
    cat "$demo/compiler.out"
    return "$code"
}
if compiled load "$game_dir/data" "$game_dir/content" 7; then
    result "world compiler: map 7 loaded through the registry ($(head -n 1 "$demo/compiler.out"))"
else
    result "world compiler: map 7 did not load (above)"
fi
maps="$demo/maps"
"$top/$build/tools/fixtures/korvan-world-writer" scene field "$maps/data" world/3.wld >/dev/null
"$top/$build/tools/fixtures/korvan-world-compiler" field 3 "$maps/content"
(cd "$maps/content" && find . -type f | sort)
compiled load "$maps/data" "$maps/content" 3 || true
# A damaged file registered with the fallback flag: the map loads its original world instead.
"$top/$build/tools/fixtures/korvan-world-compiler" field 3 "$maps/content" fallback
truncate -s 4096 "$maps/content/Worlds/Map03.nworld"
if compiled load "$maps/data" "$maps/content" 3; then
    result "world compiler: a damaged map 3 fell back to its original world ($(sed -n 2p "$demo/compiler.out" | sed 's/^ *//'))"
else
    result "world compiler: the damaged map 3 did not fall back (above)"
fi

# The session log of every game run above, kept beside the other logs.
cat session-*.log > "$logs/session.log"

summary() {
    step "summary"
    echo "results:"
    sed 's/^/  /' "$results"
    echo "pictures ($pictures):"
    local picture
    for picture in login login-newer server character creation loading loading-newer world world-screenshot world-modern launcher; do
        local file
        file=$(ls "$pictures/$picture".* 2>/dev/null | head -n 1 || true)
        if [ -n "$file" ]; then
            printf '  %-17s %s\n' "$picture" "$file"
        else
            printf '  %-17s not written (see its step above)\n' "$picture"
        fi
    done
    echo "logs ($logs):"
    printf '  %-17s %s\n' build "$logs/build.txt" "session log" "$logs/session.log" \
        "game errors" "$game_stderr ($(grep -c '^ALSA lib ' "$game_stderr" || true) lines of the sound library)"
    local total=$((SECONDS - started))
    printf 'time: %d min %02d s (the build %d s)\n' $((total / 60)) $((total % 60)) "$build_seconds"
}

summary
if (( window )); then
    step "the game in a window: sign-in, character screen and world against a test realm"
    if [ -z "$display" ]; then
        echo "  --window needs a display: DISPLAY is not set"
    else
        cd "$game_dir"
        # Its world has monsters, NPCs and another player ahead of the spawn, and answers a sit
        # and Escape's leave countdown as the world service does.
        mapfile -t servers4 < <(servers_at 127.0.0.4)
        "$top/$build/tools/realm/korvan-test-realm" --address 127.0.0.4 --port 30800 --lifetime-ms 600000 \
            --account demo:demo-password "${servers4[@]}" --character 0:101:Aria:0:2:7 \
            --faction 1 --world-actors 6 --world-actor-hits 200 --world-actors-near-spawn on --world-sit-replies on --world-inventory on \
            --world-leave-replies on --world-leave-delay-ms 3000 --world-companions on > window-realm.out 2>&1 &
        window_realm_pid=$!
        for _ in $(seq 1 100); do grep -q listening window-realm.out 2>/dev/null && break; sleep 0.1; done
        printf '[Network]\nLoginAddress = "127.0.0.4"\n' > client.toml
        # Its report and its session log are kept with the other logs.
        window_report="$logs/window.json"
        rm -f "$window_report"
        DISPLAY="$display" KORVAN_TEST_USER=demo KORVAN_TEST_PASSWORD=demo-password \
            ./game --warp --auto-login --auto-roster --report "$window_report" 2>> "$game_stderr" &
        window_game_pid=$!
        # The session log says when the window is shown; the game may end before that.
        while kill -0 "$window_game_pid" 2>/dev/null; do
            if grep -qs "\[$window_game_pid\] startup: window shown" session-*.log; then
                echo "  the game's window is open on display $display: it signs in and stops on the character"
                echo "  screen (Start enters the world); close the window to end the demo"
                break
            fi
            sleep 0.2
        done
        window_code=0
        wait "$window_game_pid" || window_code=$?
        grep -hs "\[$window_game_pid\]" session-*.log > "$logs/window-session.log" || true
        echo "  the game's window closed (exit $window_code): $(report_line "$window_report" auto_login_stage)"
        echo "  its report: $window_report; its session log: $logs/window-session.log"
        rm client.toml
    fi
fi
