#!/usr/bin/env python3
"""Makes the image fixtures of the display tests.

ImageMagick's convert makes the BMP files (1, 4, 8, 24 and 32 bits per pixel, and RLE8); the RLE4
file is re-encoded here from convert's 4-bit file, since convert does not write RLE4. Every
picture's expected pixels are convert's own decoding ("<name>.rgba", convert <file> -depth 8
rgba:-). The LZW fixtures are this script's encoding of the protocol's LZW variant
("<name>.lzw") with the bytes they stand for ("<name>.raw").

  make_images.py <directory>          write the fixtures
  make_images.py --check <directory>  decode the BMP files with convert and encode the LZW samples
                                      again, and compare with the stored results
  make_images.py --bench <directory>  write the decoding benchmark's screen-like 1920 x 1080 8-bit
                                      picture: its palette ("screen.pal", 256 x 0x00BBGGRR), its
                                      rows run-length coded ("screen.rle8") and LZW-coded ("screen.lzw")
"""

import os
import struct
import subprocess
import sys


def convert(*args):
    subprocess.run(["convert", *args], check=True)


def rgba(path):
    return subprocess.run(["convert", path, "-depth", "8", "rgba:-"], check=True, capture_output=True).stdout


def header(path):
    data = open(path, "rb").read()
    offset, = struct.unpack_from("<I", data, 10)
    size, width, height, planes, bpp, compression = struct.unpack_from("<IiiHHI", data, 14)
    return data, offset, size, width, height, bpp, compression


def rle_rows(rows, bits):
    """Run-length codes of rows of indexes (bottom row first) at 4 or 8 bits: runs of one index,
    absolute runs of three or more mixed pixels (padded to 16 bits), end of line, end of picture."""
    out = bytearray()

    def pack(literal):
        if bits == 8:
            return bytes(literal)
        padded = list(literal) + [0] * (len(literal) % 2)
        return bytes(padded[i] << 4 | padded[i + 1] for i in range(0, len(padded), 2))

    for row in rows:
        x = 0
        while x < len(row):
            run = 1
            while x + run < len(row) and run < 255 and row[x + run] == row[x]:
                run += 1
            if run >= 3 or len(row) - x < 3:
                out += bytes([run, row[x] if bits == 8 else row[x] << 4 | row[x]])
                x += run
                continue
            end = x
            while end < len(row) and end - x < 255:
                if end + 2 < len(row) and row[end] == row[end + 1] == row[end + 2]:
                    break
                end += 1
            literal = row[x:end]
            if len(literal) < 3:
                for v in literal:
                    out += bytes([1, v if bits == 8 else v << 4])
            else:
                out += bytes([0, len(literal)]) + pack(literal)
                if len(out) % 2:
                    out.append(0)
            x = end
        out += b"\x00\x00"
    out[-2:] = b"\x00\x01"
    return bytes(out)


def make_rle(source, target, bits):
    """Re-encodes convert's uncompressed indexed file as a run-length file of the same picture."""
    data, offset, size, width, height, bpp, compression = header(source)
    assert bpp == bits and compression == 0, (bpp, compression)
    stride = (width * bits + 31) // 32 * 4
    rows = []
    for r in range(height):
        line = data[offset + r * stride: offset + r * stride + stride]
        if bits == 8:
            rows.append(list(line[:width]))
        else:
            rows.append([(line[x // 2] >> 4) if x % 2 == 0 else (line[x // 2] & 15) for x in range(width)])
    pixels = rle_rows(rows, bits)
    palette = data[14 + size:offset]
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 2 if bits == 4 else 1, len(pixels), 2835,
                       2835, len(palette) // 4, 0)
    body = info + palette + pixels
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(body), 0, 0, 14 + len(info) + len(palette))
    open(target, "wb").write(file_header + body)


def lzw_encode(data, reset_when_full=True):
    """Codes LSB first from 9 bits; 256 widens the codes by one bit before a code that needs it,
    257 resets a full table, 258 ends. The decoder adds one entry for every code after the
    first, so the encoder's table runs one entry ahead of it."""
    bits = []
    width = 9

    def put(code):
        nonlocal width
        while code >= (1 << width):
            bits.append((256, width))
            width += 1
        bits.append((code, width))

    table = {bytes([i]): i for i in range(256)}
    next_code = 259
    w = b""
    for byte in data:
        wc = w + bytes([byte])
        if wc in table:
            w = wc
            continue
        put(table[w])
        if next_code < 4096:
            table[wc] = next_code
            next_code += 1
        elif reset_when_full:
            put(257)
            width = 9
            table = {bytes([i]): i for i in range(256)}
            next_code = 259
        w = bytes([byte])
    if w:
        put(table[w])
    put(258)
    value = 0
    count = 0
    for code, w_ in bits:
        value |= code << count
        count += w_
    return value.to_bytes((count + 7) // 8, "little")


IMAGES = [
    # name, convert arguments after the input, expected bits per pixel, expected compression
    ("bits1", ["-seed", "1", "-size", "19x7", "plasma:", "-monochrome", "-compress", "None"], 1, 0),
    ("bits4", ["-seed", "4", "-size", "13x7", "plasma:", "-colors", "12", "+dither", "-type", "palette", "-compress", "None"], 4, 0),
    ("bits8", ["-seed", "8", "-size", "13x7", "plasma:", "-colors", "60", "+dither", "-type", "palette", "-compress", "None"], 8, 0),
    ("bits24", ["-seed", "24", "-size", "13x7", "plasma:", "-type", "truecolor"], 24, 0),
    ("bits32", ["-seed", "32", "-size", "11x5", "plasma:", "-type", "truecolor", "-alpha", "set", "-define", "bmp3:alpha=true"], 32, 0),
    ("rle8", ["-seed", "88", "-size", "37x9", "plasma:", "-colors", "5", "+dither", "-type", "palette",
              "-compress", "RLE"], 8, 1),
]


def make(directory):
    for name, args, bpp, compression in IMAGES:
        path = os.path.join(directory, name + ".bmp")
        convert(*args, "BMP3:" + path)
        got = header(path)
        assert (got[5], got[6]) == (bpp, compression), (name, got[5], got[6])
        open(os.path.join(directory, name + ".rgba"), "wb").write(rgba(path))
    for name, bits, colors in (("rle4", 4, "9"), ("rle8-absolute", 8, "40")):
        source = os.path.join(directory, name + "-source.bmp")
        convert("-seed", str(bits), "-size", "23x5", "plasma:", "-colors", colors, "+dither", "-type", "palette",
                "-compress", "None", "BMP3:" + source)
        make_rle(source, os.path.join(directory, name + ".bmp"), bits)
        os.remove(source)
        open(os.path.join(directory, name + ".rgba"), "wb").write(rgba(os.path.join(directory, name + ".bmp")))

    text = b"TOBEORNOTTOBEORTOBEORNOT#" * 3 + bytes(range(256)) + b"abababababababab" + b"\x00" * 300
    samples = {
        "lzw-text": (text, True),
        "lzw-kwkwk": (b"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", True),
        # Enough varied data to widen the codes to 12 bits and fill the table twice.
        "lzw-reset": (bytes((i * 7919 + (i >> 5) * 31) % 251 for i in range(30000)), True),
        "lzw-full": (bytes((i * 7919 + (i >> 5) * 31) % 251 for i in range(20000)), False),
    }
    for name, (raw, reset) in samples.items():
        open(os.path.join(directory, name + ".raw"), "wb").write(raw)
        open(os.path.join(directory, name + ".lzw"), "wb").write(lzw_encode(raw, reset))


def check(directory):
    names = [n for n, *_ in IMAGES] + ["rle4", "rle8-absolute"]
    failed = [n for n in names
              if rgba(os.path.join(directory, n + ".bmp")) != open(os.path.join(directory, n + ".rgba"), "rb").read()]
    for n in failed:
        print("convert decodes %s.bmp differently from the stored %s.rgba" % (n, n))
    for name in sorted(f[:-4] for f in os.listdir(directory) if f.endswith(".lzw")):
        raw = open(os.path.join(directory, name + ".raw"), "rb").read()
        if lzw_encode(raw, name != "lzw-full") != open(os.path.join(directory, name + ".lzw"), "rb").read():
            print("the encoder no longer gives the stored %s.lzw" % name)
            failed.append(name)
    return 1 if failed else 0


def screen_rows(width, height):
    """A desktop: a plain background, overlapping windows with title bars and lines of glyph-like
    marks, and one photo-like area; rows top first."""
    import random
    rng = random.Random(1920)
    rows = [bytearray([1]) * width for _ in range(height)]

    def fill(left, top, right, bottom, index):
        for y in range(max(top, 0), min(bottom, height)):
            rows[y][max(left, 0):min(right, width)] = bytes([index]) * (min(right, width) - max(left, 0))

    for w in range(9):
        left, top = rng.randrange(0, width - 400), rng.randrange(0, height - 300)
        right, bottom = left + rng.randrange(300, 900), top + rng.randrange(200, 600)
        fill(left, top, right, bottom, 2 + w % 3)
        fill(left, top, right, top + 24, 8 + w % 4)
        for line in range(top + 32, bottom - 16, 18):
            x = left + 8
            while x < right - 60:
                word = rng.randrange(3, 9)
                for g in range(word):
                    glyph = rng.getrandbits(64)
                    for gy in range(8):
                        row = rows[min(line + gy * 2, height - 1)]
                        for gx in range(7):
                            if glyph >> (gy * 8 + gx) & 1 and x + gx < min(right, width):
                                row[x + gx] = 16 + w % 4
                    x += 8
                x += 8
    px, py = rng.randrange(0, width - 500), rng.randrange(0, height - 300)
    for y in range(py, py + 300):
        for x in range(px, px + 500):
            rows[y][x] = 32 + ((x * 3 + y * 5 + rng.randrange(4)) >> 3) % 200
    return rows


def make_bench(directory):
    width, height = 1920, 1080
    rows = screen_rows(width, height)
    stored = rows[::-1]  # a positive height stores the bottom row first
    palette = b"".join(struct.pack("<I", (i * 0x9E3779B1) & 0xFFFFFF) for i in range(256))
    open(os.path.join(directory, "screen.pal"), "wb").write(palette)
    open(os.path.join(directory, "screen.rle8"), "wb").write(rle_rows([list(r) for r in stored], 8))
    open(os.path.join(directory, "screen.lzw"), "wb").write(lzw_encode(b"".join(bytes(r) for r in stored)))


if __name__ == "__main__":
    if sys.argv[1] == "--bench":
        make_bench(sys.argv[2])
        sys.exit(0)
    if sys.argv[1] == "--check":
        sys.exit(check(sys.argv[2]))
    make(sys.argv[1])
