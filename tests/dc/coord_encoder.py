#!/usr/bin/env python3
"""An encoder of the display's compact point and size code, written from the code's description.

It keeps its own history of recent values per kind (a list, newest first: the decoder's ring
must answer the same), picks a target value, and encodes it in a form chosen at random among
those that can carry it: two-, three- or four-byte absolute, a recent value plus a table step,
a bare repeat of a recent value, or the long form. Lines printed:
    P CODE X Y                  a point
    S CODE W H                  a size (compact forms read back unsigned, the long form signed)
    R CODE CODE X Y W H         a rectangle: a point, then a size
    W CODE CODE X Y W H         a window's bounds as the window-bounds request sends them: the
                                rect code of (X, Y) and the size (W - X, H - Y), read back as the
                                rectangle's right and bottom in 32 bits
CODE is the code's bytes in hex, or L:A:B for the long form (0x70, then two wire integers).
"""
import random
import sys

ABSOLUTE = [  # (tag, tag bits, x bits, y bits)
    (0x00, 2, 7, 7),
    (0x40, 3, 11, 10),
    (0x60, 4, 14, 14),
]


def s32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v & 0x80000000 else v


def step_index_xy(d):  # table 0 entry component: -16..-1 -> 0..15, 1..16 -> 16..31
    return d + 16 if d < 0 else d + 15


def step_index_line(d):  # tables 1 and 2: -512..-1 -> 0..511, 1..512 -> 512..1023
    return d + 512 if d < 0 else d + 511


class Encoder:
    def __init__(self, rng):
        self.rng = rng
        self.recent = [(0, 0)] * 16

    def push(self, value):
        self.recent = [value] + self.recent[:15]

    def forms(self, x, y):
        """Every (code, pushes) that decodes to (x, y) against the current history."""
        out = []
        for n, (tag, tag_bits, nx, ny) in enumerate(ABSOLUTE, start=2):
            if -(1 << (nx - 1)) <= x < (1 << (nx - 1)) and -(1 << (ny - 1)) <= y < (1 << (ny - 1)):
                v = ((x + (1 << (nx - 1))) << ny) | (y + (1 << (ny - 1)))
                out.append((tag << (8 * (n - 1)) | v).to_bytes(n, "big"))
        for r in range(8):
            bx, by = self.recent[r]
            dx, dy = s32(x - bx), s32(y - by)
            ks = []
            if 1 <= abs(dx) <= 16 and 1 <= abs(dy) <= 16:
                ks.append((0, step_index_xy(dx) << 5 | step_index_xy(dy)))
            if dy == 0 and 1 <= abs(dx) <= 512:
                ks.append((1, step_index_line(dx)))
            if dx == 0 and 1 <= abs(dy) <= 512:
                ks.append((2, step_index_line(dy)))
            for table, k in ks:
                out.append(bytes([0x80 | table << 5 | r << 2 | k >> 8, k & 0xFF]))
        for r in range(16):
            if self.recent[r] == (x, y):
                out.append(bytes([0xE0 | r]))
        return out

    def target(self):
        rng = self.rng
        pick = rng.random()
        if pick < 0.3:  # near a recent value
            bx, by = self.recent[rng.randrange(8)]
            return s32(bx + rng.randint(-20, 20)), s32(by + rng.choice([0, rng.randint(-600, 600)]))
        if pick < 0.4:
            return self.recent[rng.randrange(16)]
        bits = rng.choice([6, 9, 13, 20, 31])
        return rng.randint(-(1 << bits), (1 << bits) - 1), rng.randint(-(1 << bits), (1 << bits) - 1)

    def encode(self, x, y):
        """The code text for (x, y); updates the history as the decoder will."""
        codes = self.forms(x, y)
        if not codes or self.rng.random() < 0.1:
            self.push((x, y))
            return f"L:{x}:{y}", False
        code = self.rng.choice(codes)
        if code[0] < 0xE0:
            self.push((x, y))
        return code.hex(), True


def size_text(value, compact):
    return str(value & 0xFFFFFFFF) if compact else str(value)


def main():
    seed = int(sys.argv[1]) if len(sys.argv) > 1 else 1
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 3000
    rng = random.Random(seed)
    points, sizes = Encoder(rng), Encoder(rng)

    # Windows whose x exceeds their width and whose y exceeds their height, in the compact and
    # the long form: their sizes go as negative differences.
    for long_form in (False, True):
        x, y, width, height = 500, 400, 300, 200
        difference = (width - x, height - y)
        if long_form:
            pc, sc = f"L:{x}:{y}", f"L:{difference[0]}:{difference[1]}"
        else:
            pc = points.forms(x, y)[0].hex()
            sc = sizes.forms(*difference)[0].hex()
        points.push((x, y))
        sizes.push(difference)
        print("W", pc, sc, x, y, width, height)

    for _ in range(count):
        kind = rng.choice("PPSRW")
        if kind in "PRW":
            x, y = points.target()
            pc, _ = points.encode(x, y)
        if kind == "W":
            width, height = sizes.target()
            sc, _ = sizes.encode(s32(width - x), s32(height - y))
            print("W", pc, sc, x, y, s32(width), s32(height))
            continue
        if kind in "SR":
            w, h = sizes.target()
            sc, compact = sizes.encode(w, h)
            sw, sh = size_text(w, compact), size_text(h, compact)
        if kind == "P":
            print("P", pc, x, y)
        elif kind == "S":
            print("S", sc, sw, sh)
        else:
            print("R", pc, sc, x, y, sw, sh)


if __name__ == "__main__":
    main()
