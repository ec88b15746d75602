#!/usr/bin/env python3
"""Well-formed UTF-8 cases for the input handler's UTF8_to_wchar, with Python's decoder as the oracle.

Each line of the case file is the UTF-8 bytes (hex), then ':' and the code points (hex, space
separated) that Python's UTF-8 decoder gives for them.
  utf8_decode_oracle.py --write FILE   writes the cases
  utf8_decode_oracle.py --check FILE   fails unless FILE holds exactly what Python gives
"""
import random
import sys

import case_file

FIXED = [
    "a",
    "ac",
    "\u00e5",
    "\u20ac",
    "\U0001F600",
    "\U0010FFFF",
    "\u007f\u0080\u07ff\u0800\uffff\U00010000",
    "k\u00f6nig \u65e5\u672c\u8a9e",
]


def cases():
    rng = random.Random(20)
    out = [s.encode("utf-8") for s in FIXED]
    ranges = [(0x01, 0x7F), (0x80, 0x7FF), (0x800, 0xD7FF), (0xE000, 0xFFFF), (0x10000, 0x10FFFF)]
    for _ in range(200):
        chars = []
        for _ in range(rng.randrange(1, 9)):
            low, high = rng.choice(ranges)
            chars.append(chr(rng.randint(low, high)))
        out.append("".join(chars).encode("utf-8"))
    return out


def text():
    return "".join(raw.hex() + ":" + " ".join("%x" % ord(c) for c in raw.decode("utf-8")) + "\n" for raw in cases())


if __name__ == "__main__":
    sys.exit(case_file.run(sys.argv, text, "Python's decoder gives"))
