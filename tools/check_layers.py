#!/usr/bin/env python3
"""Checks that every #include in the sources points down the rooms' layers, never up or sideways.

    check_layers.py [SOURCE_DIR]

The rooms and their layers, lowest first: calc; resultfile and fit (standard C++ only); analysis
(standard C++, on fit); ui/chart and
ui/memo (Qt); ui/fitchart (a fit drawn on the chart); ui (the window); app, bench and tests/fuzz
(programs). A file may include headers of
its own room and of rooms on lower layers only; tests/<room> stands on the layer of <room>. An
include is resolved as the compiler resolves it: beside the including file first (so "../Unit1.h"
counts too), then by its room-qualified name. The standard-C++ rooms include no Qt header.
Exits with 1 and one line per offending include, 0 when all is well.
"""
import os
import re
import sys

LAYERS = {
    "calc": 0,
    "resultfile": 1,
    "fit": 1,
    "analysis": 1.5,
    "ui/chart": 2,
    "ui/memo": 2,
    "ui/fitchart": 2.5,
    "ui": 3,
    "app": 4,
    "bench": 4,
    "tests/fuzz": 4,
}
QT_FREE = {"calc", "resultfile", "fit", "analysis"}
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER = re.compile(r"^Q[A-Za-z0-9]*(/|$)")


def room_of(path):
    """The room of a path relative to the source folder ("tests/ui/X.cpp" -> "ui"), or None."""
    parts = path.split("/")
    if parts[0] == "tests" and len(parts) > 2 and "/".join(parts[:2]) not in LAYERS:
        parts = parts[1:]
    for n in range(len(parts) - 1, 0, -1):
        candidate = "/".join(parts[:n])
        if candidate in LAYERS:
            return candidate
    return None


def is_test(path):
    return path.startswith("tests/")


def check(source_dir):
    problems = []
    for top in ("calc", "resultfile", "fit", "analysis", "ui", "app", "bench", "tests"):
        for folder, _, files in os.walk(os.path.join(source_dir, top)):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                full = os.path.join(folder, name)
                rel = os.path.relpath(full, source_dir)
                problems += check_file(source_dir, rel, full)
    return problems


def check_file(source_dir, rel, full):
    problems = []
    room = room_of(rel)
    if room is None:
        return problems
    with open(full, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            bracket, name = match.groups()
            where = f"{rel}:{number}: {match.group(0).strip()}"
            if bracket == "<":
                if room in QT_FREE and QT_HEADER.match(name):
                    problems.append(f"{where}: Qt in {room}/, a room of standard C++ only")
                continue
            beside = os.path.normpath(os.path.join(os.path.dirname(rel), name))
            if os.path.exists(os.path.join(source_dir, beside)):
                target = beside
            elif os.path.exists(os.path.join(source_dir, name)):
                target = os.path.normpath(name)
            else:
                continue  # generated (moc) or outside the tree
            if target.startswith(".."):
                problems.append(f"{where}: outside the source tree")
                continue
            target_room = room_of(target)
            if target_room is None:
                problems.append(f"{where}: {target} is in no room")
            elif is_test(target) and not is_test(rel):
                problems.append(f"{where}: a program's source includes a test's header")
            elif target_room != room and LAYERS[target_room] >= LAYERS[room]:
                problems.append(f"{where}: {room}/ (layer {LAYERS[room]}) reaches {target_room}/ "
                                f"(layer {LAYERS[target_room]})")
    return problems


def main():
    source_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    problems = check(os.path.abspath(source_dir))
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) across the layers")
        return 1
    print("every include points down the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
