#!/usr/bin/env python3
"""Checks the display library's floor plan from its includes.

engines/dc/RIP (pixels) is the ground floor: besides its own headers it includes only the
plain records and abstract interfaces that the object model hands it, never the session state
and never SDL. SDL headers appear under engines/dc/SDL only, the presentation layer, and no
production code outside it includes its headers (dc/SDL/...): the display component reaches it
through the device registered at program start. Only the program itself (app/macos), which
registers them and runs the SDL event loop, includes them.
"""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from floor_plan import SOURCES, includes, report  # noqa: E402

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
# Production code besides the program, which may not include the presentation layer's headers.
PRODUCTION = ("engines", "Components", "Utils", "platform", "common")


def display_faults(dc):
    faults = []
    for path in sorted(dc.rglob("*")):
        if path.suffix not in SOURCES:
            continue
        part = path.relative_to(dc).parts[0]
        for kind, name in includes(path):
            if name.startswith("SDL") and part != "SDL":
                faults.append(f"{path}: SDL header {name} outside engines/dc/SDL")
            if part == "RIP" and kind == '"' and not name.startswith("dc/RIP/") and name not in RIP_MAY_INCLUDE:
                faults.append(f"{path}: the rasteriser includes {name}")
    return faults


def presentation_faults(root):
    faults = []
    presentation = root / "engines" / "dc" / "SDL"
    for folder in PRODUCTION:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SOURCES or presentation in path.parents:
                continue
            for kind, name in includes(path):
                if kind == '"' and name.startswith("dc/SDL/"):
                    faults.append(f"{path}: includes the presentation layer's {name}")
    return faults


def main(root):
    root = pathlib.Path(root)
    return report(display_faults(root / "engines" / "dc") + presentation_faults(root))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
