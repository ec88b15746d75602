#!/usr/bin/env python3
"""Checks the display library's floor plan from its includes.

engines/dc/RIP (pixels) is the ground floor: besides its own headers it includes only the
plain records and abstract interfaces that the object model hands it, never the session state
and never SDL. SDL headers appear under engines/dc/SDL only, the presentation layer.
"""
import pathlib
import re
import sys

# The object model's abstractions that the rasteriser works through.
RIP_MAY_INCLUDE = {
    "dc/AbstractDCCaret.h",
    "dc/AbstractDCObjectModel.h",
    "dc/AbstractWindow.h",
    "dc/AbstractgfxFontClient.h",
    "dc/AbstractgfxBackingStore.h",
    "dc/AbstractgfxGraphics.h",
    "dc/AbstractgfxSurface.h",
    "dc/DCCursor.h",
    "dc/DCObjectFactory.h",
    "dc/DCTypes.h",
}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def includes(path):
    return INCLUDE.findall(path.read_text(encoding="utf-8"))


def main(root):
    dc = pathlib.Path(root) / "engines" / "dc"
    faults = []
    for path in sorted(dc.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        part = path.relative_to(dc).parts[0]
        for kind, name in includes(path):
            if name.startswith("SDL") and part != "SDL":
                faults.append(f"{path}: SDL header {name} outside engines/dc/SDL")
            if part == "RIP" and kind == '"' and not name.startswith("dc/RIP/") and name not in RIP_MAY_INCLUDE:
                faults.append(f"{path}: the rasteriser includes {name}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
