#!/usr/bin/env python3
"""Nearest-pixel stretching in 16.16 fixed-point steps (enlarging walks the destination, shrinking
walks the source and keeps the first row that lands on each destination row), the oracle of the
surface-drawing tests.

Writes (or with --check compares) one case per line: sw sh dw dh (signed), then for every pixel
of the |dw| x |dh| result, row by row, the source pixel it shows as y * 16 + x, or -1 where no
source pixel reaches it. Sizes stay below 16 so that y * 16 + x names a pixel.

  stretch_model.py <file>          write the cases
  stretch_model.py --check <file>  compare the file with the model
"""

import random
import sys


def stretch(sw, sh, dw, dh):
    mirror_x = sw * dw < 0
    mirror_y = sh * dh < 0
    sw, sh, dw, dh = abs(sw), abs(sh), abs(dw), abs(dh)
    out = [[-1] * dw for _ in range(dh)]

    def row(r):
        xs = list(range(sw))
        if mirror_x:
            xs.reverse()
        b, a = min(sw, dw), max(sw, dw)
        step = (b << 16) // a
        start = ((b << 16) - a * step) // 2
        line = [-1] * dw
        if sw < dw:
            for x in range(dw):
                line[x] = r * 16 + xs[(start + x * step) >> 16]
        else:
            for s in range(sw):
                line[(start + s * step) >> 16] = r * 16 + xs[s]
        return line

    if sh < dh:
        step = sh * 65536 // dh
        for r in range(dh):
            position = (dh - 1 - r) * step if mirror_y else r * step
            source = position >> 16
            if 0 <= source < sh:
                out[r] = row(source)
    else:
        step = dh * 65536 // sh
        start = (dh * 65536 - sh * step) // 2
        if mirror_y:
            start += (sh - 1) * step
            step = -step
        previous = None
        for r in range(sh):
            dest = (start + r * step) >> 16
            if 0 <= dest < dh and dest != previous:
                previous = dest
                out[dest] = row(r)
    return out


def cases():
    rng = random.Random(1605)
    fixed = [(1, 1, 4, 4), (4, 1, 2, 1), (-10, 1, 10, 1), (3, 5, 3, -5), (7, 2, -3, 6)]
    for _ in range(60):
        fixed.append(tuple(rng.choice([-1, 1]) * rng.randrange(1, 16) for _ in range(4)))
    return fixed


def lines():
    out = []
    for sw, sh, dw, dh in cases():
        pixels = [v for r in stretch(sw, sh, dw, dh) for v in r]
        out.append(" ".join(str(v) for v in (sw, sh, dw, dh, *pixels)))
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    if sys.argv[1] == "--check":
        sys.exit(0 if open(sys.argv[2]).read() == lines() else 1)
    open(sys.argv[1], "w").write(lines())
