#!/usr/bin/env python3
"""Records the display replay benchmark's stream with the request encoder: a session start and
its set-up (a graphics context, 96 glyphs of 8 x 16, a colour map, an offscreen picture and a
pattern), then frames of 1920 x 1080, each one batch that damages the whole screen: a full-screen
fill and four filled rectangles, 2000 glyphs in 25 lines of text, a source copy of a quarter of the
screen from the offscreen picture, a pattern copy, a scroll of 16 rows, and an LZW and an RLE
8-bit picture of 320 x 240 defined, copied to the screen and destroyed.
    replay_stream.py DIR           writes DIR/replay-1080p-setup.bin and DIR/replay-1080p-frames.bin
    replay_stream.py --check DIR   fails unless the stored streams are what it writes
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_images import lzw_encode, rle_rows  # noqa: E402
from request_encoder import Stream  # noqa: E402

SESSION = 1
WIDTH, HEIGHT = 1920, 1080
FRAMES = 10
GC, OFFSCREEN, PATTERN, COLOURS = 1, 10, 11, 3
LZW_PICTURE, RLE_PICTURE = 20, 21
PICTURE_W, PICTURE_H = 320, 240


def setup():
    s = Stream().i(-11, SESSION, 0, 0, 0, 0, 0)
    s.i(-55, GC, -23, GC, -22, 0)
    # 96 glyphs (32 to 127) of 8 x 16: a 24-byte record and 16 rows padded to 4 bytes each.
    s.i(-17).p64(96).p64(96 * (24 + 16 * 4))
    for index in range(32, 128):
        s.p64(index).p64(8).p64(16).i(0, 0, 8)
        s.b(*[(index * 37 + row * 11) & 0xFF for row in range(16)])
    s.i(-58, COLOURS).i(-25).p64(256).i(*[(i * 0x010203) & 0xFFFFFF for i in range(256)])
    # The offscreen picture and the 8 x 8 pattern, filled; then the screen is current again.
    s.i(-54, OFFSCREEN).p64(WIDTH).p64(HEIGHT).i(32).i(-22, OFFSCREEN, -16, 0x204080).i(-41).rect(0, 0, WIDTH, HEIGHT)
    s.i(-16, 0xC0A080).i(-40).p64(2).rect(0, 0, WIDTH // 2, HEIGHT // 2).rect(WIDTH // 2, HEIGHT // 2, WIDTH // 2, HEIGHT // 2)
    s.i(-54, PATTERN).p64(8).p64(8).i(32).i(-22, PATTERN, -16, 0x00FF00).i(-41).rect(0, 0, 4, 8)
    s.i(-22, 0)
    return s


def picture_rows(frame):
    """Rows of colour indexes, bottom row first: bands and blocks that change with the frame."""
    return [[((x // 8 + y // 8 + frame) % 16) * 16 + (x * y + frame) % 3 for x in range(PICTURE_W)]
            for y in reversed(range(PICTURE_H))]


def text_line(s, frame, line):
    glyphs = [32 + (frame * 7 + line * 13 + i) % 96 for i in range(80)]
    # F = 0x0D: no clips, one horizontal and one vertical position; the indexes delta-coded.
    s.i(-45).b(0x0D).p64(len(glyphs)).i(glyphs[0] - 64)
    for before, glyph in zip(glyphs, glyphs[1:]):
        s.i(glyph - before)
    x, y = 40 + (line % 2) * 640, 40 + line * 40
    return s.p64(x).p64(y).rect(x, y, 640, 16)


def copy(s, width, height, x, y, source):
    # F = 0x9D: the source at (0, 0) with the size sent, the destination at (x, y) with the same
    # size, no clips, no conversion colour, the source copy code.
    return s.i(-46).b(0x9D).i(width, height).point(x, y).i(0, source)


def frame(n):
    s = Stream().i(-43, n * 16)
    s.i(-16, 0x102030 + n).i(-41).rect(0, 0, WIDTH, HEIGHT)
    s.i(-16, 0x405060 + n).i(-40).p64(4)
    for i in range(4):
        s.rect(100 + i * 400, 700, 300, 200)
    s.i(-16, 0xFFFFFF, -32, 0x000000)
    for line in range(25):
        text_line(s, n, line)
    copy(s, WIDTH // 2, HEIGHT // 2, WIDTH // 2, 0, OFFSCREEN)
    # The pattern over a band: F = 0x8D, the code sent (pattern copy); the fills stay solid.
    s.i(-15, PATTERN).i(-46).b(0x8D).i(WIDTH, 64).point(0, HEIGHT - 64).i(0, 0, 0xF00021).i(-15, 0)
    # A scroll of 16 rows: F = 0x9C, the source point and the offset sent.
    s.i(-46).b(0x9C).point(0, 16).i(WIDTH, HEIGHT - 16).point(0, -16).i(0, 0)
    rows = picture_rows(n)
    raw = b"".join(bytes(row) for row in rows)
    lzw = lzw_encode(raw)
    rle = rle_rows(rows, 8)
    # 8 bits (2); LZW by F & 0x08, RLE8 (2) as the int that F & 0x18 announces.
    s.i(-56, LZW_PICTURE).b(0x0A).p64(PICTURE_W).i(PICTURE_H).p64(len(lzw))
    s.out += lzw
    s.i(-56, RLE_PICTURE).b(0x1A).p64(PICTURE_W).i(PICTURE_H).p64(len(rle)).i(2)
    s.out += rle
    # A defined surface becomes the current one: the screen is current again.
    s.i(-22, 0)
    copy(s, PICTURE_W, PICTURE_H, 1200, 300, LZW_PICTURE)
    copy(s, PICTURE_W, PICTURE_H, 1560, 300, RLE_PICTURE)
    s.i(-48, LZW_PICTURE, -48, RLE_PICTURE)
    return s.i(-44)


def streams():
    frames = bytearray()
    for n in range(FRAMES):
        frames += frame(n).out
    return {"replay-1080p-setup.bin": bytes(setup().out), "replay-1080p-frames.bin": bytes(frames)}


def main():
    check = sys.argv[1] == "--check"
    out = sys.argv[-1]
    for name, data in streams().items():
        path = os.path.join(out, name)
        if check:
            with open(path, "rb") as f:
                if f.read() != data:
                    sys.exit("%s differs from the recorder's output" % path)
        else:
            with open(path, "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
