#!/usr/bin/env python3
"""Writes client/app/game_startup_order.txt: the game's functions that a start runs, and the
constant blocks it copies, in the order the linker is asked to put them at the front of the code
and of the constant data (see client/app/CMakeLists.txt).

    scripts/startup-order.py BUILD_FOLDER

Runs the built game on a demo folder (offscreen, the software adapter, five frames: the start-up
benchmark's run) once under valgrind's callgrind, listing by their linker names the game's
functions that had any cost, and once under gdb, listing the constant byte blocks a start copies
into byte vectors (the carried shader blobs). Needs valgrind, gdb and binutils (nm). A name the
list holds that a later build no longer has is skipped by the linker; one a later start uses that
the list lacks stays where it was, so the list only needs writing again when the start's code or
the set of carried shaders changes.
"""
import collections
import os
import re
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.abspath(sys.argv[1]) if len(sys.argv) == 2 else sys.exit(__doc__)
game = os.path.join(build, "client/app/game")
demo = os.path.join(build, "tools/fixtures/korvan-demo-folder")
output = os.path.join(here, "client/app/game_startup_order.txt")


def game_folder(root):
    """A game folder with the demo data under root, and the environment a run there takes: no
    display (the run is offscreen), and folders of its own for what the game keeps per user."""
    folder = os.path.join(root, "game")
    os.makedirs(folder)
    subprocess.run(["cp", game, os.path.join(folder, "game")], check=True)
    with open(os.path.join(folder, "game.ini"), "w") as ini:
        ini.write("[gsCommon]\nLogDefaultListener=1\nLogLevel=0\n[Text]\nCodePage=949\n")
    subprocess.run([demo, folder], check=True, stdout=subprocess.DEVNULL)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    for name in ("XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"):
        env[name] = os.path.join(root, name.lower())
        os.makedirs(env[name], mode=0o700, exist_ok=True)
    return folder, env


with tempfile.TemporaryDirectory(prefix="korvan-startup-order-") as root:
    folder, env = game_folder(root)
    profile = os.path.join(root, "callgrind.out")
    subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + profile, "--dump-instr=no",
                    "--separate-threads=no", "--demangle=no", "./game", "--warp", "--frames", "5",
                    "--report", "run.json"], cwd=folder, env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    # Under callgrind the rasteriser can take longer than the game waits for a frame's fence, and
    # the run then ends in error after its frames: the profile still holds what the start ran.
    if not os.path.exists(profile):
        sys.exit("callgrind wrote no profile")
    # Cost lines follow the fn= line of their function, under the ob= line of its object; names
    # are given once with their number and then by number alone.
    objects, functions, ran = {}, {}, collections.OrderedDict()
    current_object = current_function = None
    with open(profile, errors="replace") as lines:
        for line in lines:
            mark = re.match(r"^(c?ob|c?fn)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
            if mark:
                kind, number, name = mark.groups()
                table = objects if kind.endswith("ob") else functions
                if name:
                    table[number] = name
                if kind == "ob":
                    current_object = objects[number]
                elif kind == "fn":
                    current_function = functions[number]
                continue
            if line[:1].isdigit() and current_object and current_object.endswith("/game"):
                ran.setdefault(current_function, None)



def outside_archives():
    """The static libraries from outside the build that the game links (by path or as -lNAME
    without a shared one): they come without a section per function, so the linker moves the
    whole code of an object of theirs that defines a name it is given."""
    with open(os.path.join(build, "build.ninja")) as ninja:
        rule = re.search(r"^build client/app/game: .*?(?=^build |\Z)", ninja.read(), re.S | re.M)
    libraries = re.search(r"LINK_LIBRARIES = (.*)", rule.group(0)).group(1).split() if rule else []
    archives = []
    for library in libraries:
        if library.endswith(".a") and os.path.isabs(library) and not library.startswith(build):
            archives.append(library)
        elif library.startswith("-l"):
            found = lambda name: subprocess.run(["c++", "-print-file-name=" + name], capture_output=True,
                                                 text=True).stdout.strip()
            shared, static = found("lib%s.so" % library[2:]), found("lib%s.a" % library[2:])
            if not os.path.isabs(shared) and os.path.isabs(static):
                archives.append(static)
    return archives


# Only names the executable defines as code: not addresses of unnamed code, not library names,
# and not a name the executable defines more than once (the local copies the compiler makes of a
# template in many objects, "name.isra.0") when a library from outside the build defines it too:
# ordering it would bring that library's whole objects to the front with their copies.
defined, constants, copiers = collections.Counter(), [], []
for line in subprocess.run(["nm", "-S", "--defined-only", game], check=True, capture_output=True,
                           text=True).stdout.splitlines():
    fields = line.split(" ")
    if len(fields) == 4 and fields[2] in "tTwW":
        defined[fields[3]] += 1
        if fields[3].startswith("_ZNSt6vectorIhSaIhEE13_M_assign_auxIPKhEE"):
            copiers.append(fields[3])
    elif len(fields) == 4 and fields[2] in "rR":
        constants.append((int(fields[0], 16), int(fields[1], 16), fields[3]))
names = [name.split("'")[0] for name in ran]
outside = set()
for archive in outside_archives():
    for line in subprocess.run(["nm", "--defined-only", archive], capture_output=True,
                               text=True).stdout.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[1] in "tTwW":
            outside.add(fields[2])
names = list(dict.fromkeys(name for name in names
                           if defined[name] == 1 or (defined[name] > 1 and name not in outside)))

# The constant blocks: each copy's source address, taken where a byte vector is assigned from a
# range of pointers, against the executable's constants (where its first mapping starts).
with tempfile.TemporaryDirectory(prefix="korvan-startup-order-") as root:
    folder, env = game_folder(root)
    commands = ["set pagination off", "set breakpoint pending off", "break main", "commands", "silent",
                "info proc mappings", "continue", "end"]
    for copier in copiers:
        commands += [f"break *(&'{copier}')", "commands", "silent",
                     'printf "copy %lx %lx\\n", $rdi, $rsi', "continue", "end"]
    commands += ["run"]
    script = os.path.join(root, "commands.gdb")
    with open(script, "w") as out:
        out.write("\n".join(commands) + "\n")
    traced = subprocess.run(["gdb", "-q", "-batch", "-x", script, "--args", "./game", "--warp", "--frames", "5",
                             "--report", "run.json"], cwd=folder, env=env, capture_output=True, text=True).stdout
base = None
for line in traced.splitlines():
    fields = line.split()
    if base is None and len(fields) >= 5 and fields[-1].endswith("/game/game"):
        base = int(fields[0], 16)
copied = []
for line in traced.splitlines():
    if line.startswith("copy ") and base is not None:
        for pointer in line.split()[1:]:
            offset = int(pointer, 16) - base
            copied += [name for start, size, name in constants if start <= offset < start + size]
names += list(dict.fromkeys(copied))
with open(output, "w") as out:
    out.write("\n".join(names) + "\n")
print(f"{len(names)} names ({len(set(copied))} constant blocks) written to {output}")
