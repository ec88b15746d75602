#!/usr/bin/env python3
"""Writes the UTF-8 cases that the jutl tests check against, as Python's strict codec sees them.

Each line is "ok <hex bytes> <code points>" or "bad <hex bytes>". Run with --check FILE to compare
with a stored copy (exit status 1 when they differ).
"""
import random
import sys

BOUNDARIES = [0x01, 0x41, 0x7F, 0x80, 0xE9, 0x7FF, 0x800, 0xFFF, 0x1000, 0xD7FF, 0xE000, 0xFFFD,
              0xFFFF, 0x10000, 0x1D11E, 0x1F600, 0xFFFFF, 0x100000, 0x10FFFF, 0x20AC]
SECOND = [0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF]


def cases():
    rng = random.Random(20260101)
    texts = [chr(cp) for cp in BOUNDARIES]
    scalars = [cp for cp in range(1, 0x110000) if not 0xD800 <= cp <= 0xDFFF]
    for _ in range(200):
        texts.append(''.join(chr(rng.choice(scalars)) for _ in range(rng.randint(1, 6))))
    for text in texts:
        yield text.encode('utf-8')
    # Byte sequences around every lead byte; the codec decides which are valid.
    for lead in range(0x80, 0x100):
        for second in SECOND:
            yield bytes([lead, second])
            yield bytes([lead, second, 0x80])
            yield bytes([lead, second, 0x41])
            yield bytes([lead, second, 0x80, 0x80])
            yield bytes([lead, second, 0xBF, 0xC0])
    for _ in range(300):
        yield bytes(rng.randrange(1, 256) for _ in range(rng.randint(1, 8)))


def lines():
    seen = set()
    for data in cases():
        if data in seen or 0 in data:
            continue
        seen.add(data)
        try:
            text = data.decode('utf-8')
        except UnicodeDecodeError:
            yield 'bad ' + data.hex()
            continue
        yield 'ok ' + data.hex() + ' ' + ','.join('%x' % ord(c) for c in text)


def main():
    out = '\n'.join(lines()) + '\n'
    if len(sys.argv) == 3 and sys.argv[1] == '--check':
        with open(sys.argv[2]) as stored:
            if stored.read() != out:
                print('stored UTF-8 cases differ from the codec; regenerate them with ' + sys.argv[0])
                return 1
        return 0
    sys.stdout.write(out)
    return 0


if __name__ == '__main__':
    sys.exit(main())
