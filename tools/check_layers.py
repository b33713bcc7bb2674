#!/usr/bin/env python3
"""Checks that every #include in the sources points down the rooms' layers, never up or sideways.

    check_layers.py [SOURCE_DIR] [--layers FILE]

The rooms and their layers are read from FILE (default SOURCE_DIR/cmake/Layers.txt), the list the
build reads too. A file may include headers of its own room and of rooms on lower layers only;
tests/<room> stands on the layer of <room>. An include is resolved as the compiler resolves it:
beside the including file first (so "../Unit1.h" counts too), then by its room-qualified name. The
rooms marked qt-free include no Qt header.

Every source file of the tree must lie in a room's own folder (or tests/<room>): a source in a
folder the list does not name is an error, not skipped. Build trees (a folder holding
CMakeCache.txt), hidden folders and the list's "outside" folders are not part of the sources.
Exits with 1 and one line per offending include or file, 0 when all is well.
"""
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER = re.compile(r"^Q[A-Za-z0-9]*(/|$)")
LAYER_LINE = re.compile(r"^(\d+)\s+(\S+)(?:\s+(qt-free))?\s*$")
OUTSIDE_LINE = re.compile(r"^outside\s+(\S+)\s*$")


class Layers:
    """The rooms read from a layer file: layer of each room, the qt-free ones, the outside folders."""

    def __init__(self, path):
        self.path = path
        self.layer = {}
        self.qt_free = set()
        self.outside = set()
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                text = line.strip()
                if not text or text.startswith("#"):
                    continue
                room = LAYER_LINE.match(text)
                outside = OUTSIDE_LINE.match(text)
                if room:
                    self.layer[room.group(2)] = int(room.group(1))
                    if room.group(3):
                        self.qt_free.add(room.group(2))
                elif outside:
                    self.outside.add(outside.group(1))
                else:
                    raise ValueError(f"{path}:{number}: not '<layer> <room> [qt-free]' nor 'outside <folder>'")

    def room_of(self, path):
        """The room of a file relative to the source folder ("tests/ui/X.cpp" -> "ui"), or None
        when its folder is not a room's own folder."""
        folder = os.path.dirname(path)
        if folder in self.layer:
            return folder
        if folder.startswith("tests/") and folder[len("tests/"):] in self.layer:
            return folder[len("tests/"):]
        return None


def is_test(path):
    return path.startswith("tests/")


def source_files(source_dir, layers):
    """Every source file of the tree, relative to it, outside build trees and outside folders."""
    for folder, subfolders, files in os.walk(source_dir):
        rel_folder = os.path.relpath(folder, source_dir)
        keep = []
        for sub in sorted(subfolders):
            rel = os.path.normpath(os.path.join(rel_folder, sub))
            full = os.path.join(folder, sub)
            if sub.startswith(".") or rel in layers.outside or os.path.exists(os.path.join(full, "CMakeCache.txt")):
                continue
            keep.append(sub)
        subfolders[:] = keep
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.normpath(os.path.join(rel_folder, name))


def check(source_dir, layers):
    problems = []
    for rel in source_files(source_dir, layers):
        room = layers.room_of(rel)
        if room is None:
            problems.append(f"{rel}: its folder is no room of {os.path.basename(layers.path)}: add the room "
                            f"with its layer there")
            continue
        problems += check_file(source_dir, layers, rel, room)
    return problems


def check_file(source_dir, layers, rel, room):
    problems = []
    with open(os.path.join(source_dir, rel), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            bracket, name = match.groups()
            where = f"{rel}:{number}: {match.group(0).strip()}"
            if bracket == "<":
                if room in layers.qt_free and QT_HEADER.match(name):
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
            target_room = layers.room_of(target)
            if target_room is None:
                problems.append(f"{where}: {target} is in no room")
            elif is_test(target) and not is_test(rel):
                problems.append(f"{where}: a program's source includes a test's header")
            elif target_room != room and layers.layer[target_room] >= layers.layer[room]:
                problems.append(f"{where}: {room}/ (layer {layers.layer[room]}) reaches {target_room}/ "
                                f"(layer {layers.layer[target_room]})")
    return problems


def main(argv):
    args = list(argv[1:])
    layer_file = None
    if "--layers" in args:
        at = args.index("--layers")
        if at + 1 >= len(args):
            print("check_layers.py: --layers needs a file", file=sys.stderr)
            return 2
        layer_file = args[at + 1]
        del args[at:at + 2]
    if len(args) > 1:
        print("usage: check_layers.py [SOURCE_DIR] [--layers FILE]", file=sys.stderr)
        return 2
    source_dir = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    layers = Layers(layer_file or os.path.join(source_dir, "cmake", "Layers.txt"))
    problems = check(source_dir, layers)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} problem(s) with the layers")
        return 1
    print("every include points down the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
