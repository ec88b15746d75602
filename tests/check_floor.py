#!/usr/bin/env python3
"""Checks the house's floor plan from its includes.

The libraries are stacked in the order that the top CMakeLists.txt lists them, lowest first;
a library includes only its own headers and those of the libraries below it. A library that
names FLOORS in its CMakeLists.txt (its subfolders, lowest first) is stacked the same way inside:
every source lies in one floor, and a floor includes only itself and the floors below it. The components
(the folders under Components/) are peers that do not know each other. Production code (every
library folder) never includes the tests, the benchmarks or the fuzz targets.
"""
import pathlib
import re
import sys

from floor_plan import SOURCES, includes, report

LIBRARY_LIST = re.compile(r"set\(\s*CORVANE_LIBRARY_FOLDERS\s+([^)]*)\)")
FLOOR_LIST = re.compile(r"corvane_folder_library\([^)]*?\bFLOORS\s+([^)]*?)\s*(?:\b[A-Z_]+_DEPS\b[^)]*)?\)")
# The shared headers under common/include belong to the library (and floor) of the same name.
SHARED_HEADERS = {"common/include/cs": "engines/cs/runtime", "common/include/jutl": "engines/jutl"}
NOT_PRODUCTION = ("tests", "bench", "fuzz")
PEERS = "Components/"


def library_order(root):
    text = (root / "CMakeLists.txt").read_text(encoding="utf-8")
    found = LIBRARY_LIST.search(text)
    if not found:
        raise SystemExit("CMakeLists.txt: no CORVANE_LIBRARY_FOLDERS list")
    return [line.split("#")[0].strip() for line in found.group(1).splitlines() if line.split("#")[0].strip()]


def library_floors(root, folders):
    """Each library folder's floors, lowest first, as its CMakeLists.txt names them (none: empty)."""
    floors = {}
    for folder in folders:
        lists = root / folder / "CMakeLists.txt"
        found = FLOOR_LIST.search(lists.read_text(encoding="utf-8")) if lists.is_file() else None
        floors[folder] = found.group(1).split() if found else []
    return floors


def place(relative):
    """The file's path as the floor plan reads it: a shared header stands in its library's folder."""
    text = relative.as_posix()
    for shared, folder in SHARED_HEADERS.items():
        if text.startswith(shared + "/"):
            return folder + text[len(shared):]
    return text


def owner(relative, folders):
    """The library folder that a file of the tree belongs to, or None."""
    text = place(relative)
    for folder in folders:
        if text.startswith(folder + "/"):
            return folder
    return None


def floor_of(relative, folder, floors):
    """The floor of its library that the file lies on (an index), None outside every floor."""
    inside = place(relative)[len(folder) + 1:]
    first = inside.split("/")[0]
    return floors[folder].index(first) if first in floors[folder] else None


def resolve(root, source, name):
    """The file an include names, searched as the compiler does: beside the source, then the roots."""
    for base in (source.parent, root / "engines", root / "common" / "include", root):
        candidate = base / name
        if candidate.is_file():
            return candidate.resolve().relative_to(root)
    return None


def inner_fault(relative, target, folder, floors):
    """The fault of an include within one library whose target lies on a higher floor."""
    if not floors[folder]:
        return []
    here, there = floor_of(relative, folder, floors), floor_of(target, folder, floors)
    if here is None or there is None or there <= here:
        return []
    return [f"{relative}: {folder}/{floors[folder][here]} includes {target} of the higher {floors[folder][there]}"]


def main(root):
    root = pathlib.Path(root).resolve()
    folders = library_order(root)
    floor = {folder: level for level, folder in enumerate(folders)}
    floors = library_floors(root, folders)
    faults = []
    for path in sorted(root.rglob("*")):
        relative = path.relative_to(root)
        if path.suffix not in SOURCES or relative.parts[0] == "build" or not path.is_file():
            continue
        includer = owner(relative, folders)
        if includer is None:
            continue
        if floors[includer] and floor_of(relative, includer, floors) is None:
            faults.append(f"{relative}: lies on none of the floors of {includer} ({', '.join(floors[includer])})")
        for kind, name in includes(path):
            if kind != '"':
                continue
            target = resolve(root, path, name)
            if target is None:
                continue
            if target.parts[0] in NOT_PRODUCTION:
                faults.append(f"{relative}: production code includes {target}")
                continue
            included = owner(target, folders)
            if included is None:
                continue
            if included == includer:
                faults.extend(inner_fault(relative, target, includer, floors))
                continue
            if floor[included] > floor[includer]:
                faults.append(f"{relative}: {includer} includes {target} of the higher {included}")
            elif included.startswith(PEERS) and includer.startswith(PEERS):
                faults.append(f"{relative}: the component {includer} includes {target} of {included}")
    return report(faults)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
