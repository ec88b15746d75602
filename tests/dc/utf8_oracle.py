#!/usr/bin/env python3
"""Window-title cases for wchar_to_UTF8, with Python's codecs as the oracle.

Each line of the case file is a run of 16-bit units (hex), then ':' and the UTF-8 bytes (hex) that
Python's UTF-16 decoder (lone surrogates replaced by U+FFFD) and UTF-8 encoder give for them.
  utf8_oracle.py --write FILE   writes the cases
  utf8_oracle.py --check FILE   fails unless FILE holds exactly what Python gives
"""
import random
import struct
import sys

import case_file

FIXED = [
    [0x41],
    [0x7F, 0x80, 0x7FF, 0x800, 0xFFFF],
    [0xD83D, 0xDE00],            # a pair: U+1F600
    [0xD800],                    # lone high at the end
    [0xDC00, 0x41],              # lone low first
    [0xD800, 0xD800, 0xDC00],    # high, then a pair
    [0xD800, 0x41],              # high followed by a letter
    [0xDBFF, 0xDFFF],            # U+10FFFF
    [0xE9, 0x20AC, 0xFFFD],
]


def expected(units):
    raw = struct.pack("<%dH" % len(units), *units)
    return raw.decode("utf-16-le", errors="replace").encode("utf-8")


def cases():
    rng = random.Random(19)
    out = list(FIXED)
    pool = [0x20, 0x7A, 0x100, 0x7FF, 0x900, 0xD7FF, 0xD800, 0xDABC, 0xDBFF, 0xDC00, 0xDE01, 0xDFFF, 0xE000, 0xFFFE]
    for _ in range(200):
        out.append([rng.choice(pool) if rng.random() < 0.7 else rng.randrange(1, 0x10000)
                    for _ in range(rng.randrange(1, 9))])
    return out


def text():
    return "".join(" ".join("%04x" % u for u in units) + ":" + expected(units).hex() + "\n" for units in cases())


if __name__ == "__main__":
    sys.exit(case_file.run(sys.argv, text, "Python's codecs give"))
